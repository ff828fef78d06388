// Port listing through libserialport (it reads sysfs for the USB details).
#include "core/transport/serial_list.h"

#include <libserialport.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>

namespace tidewire::transport {
namespace {

std::optional<std::string> text_or_null(const char* text) {
    // An empty string counts as absent too, so the JSON shows null rather than "".
    if (text == nullptr || *text == '\0') return std::nullopt;
    return std::string(text);
}

std::string last_error_text() {
    char* message = sp_last_error_message();
    std::string text = message ? message : "serial port enumeration failed";
    sp_free_error_message(message);
    return text;
}

PortRecord record_of(const sp_port* port) {
    PortRecord record;
    record.path = sp_get_port_name(port);
    // Other kinds of port keep only their path here; the USB fields stay unset and become null in
    // the JSON.
    if (sp_get_port_transport(port) != SP_TRANSPORT_USB) return record;
    record.manufacturer = text_or_null(sp_get_port_usb_manufacturer(port));
    record.friendly_name = text_or_null(sp_get_port_usb_product(port));
    int vid = 0;
    int pid = 0;
    // Both ids are filled in or neither is.
    if (sp_get_port_usb_vid_pid(port, &vid, &pid) == SP_OK) {
        record.vendor_id = usb_id_text(static_cast<unsigned>(vid));
        record.product_id = usb_id_text(static_cast<unsigned>(pid));
    }
    return record;
}

}  // namespace

std::string usb_id_text(unsigned id) {
    char text[8];
    // The mask keeps the text to four digits whatever the caller passes: 0x12345 gives "2345",
    // which with its terminator fits the eight bytes.
    std::snprintf(text, sizeof text, "%04X", id & 0xFFFFu);
    return text;
}

Json to_json(const PortRecord& record) {
    auto optional = [](const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); };
    Json out = Json::object();
    out["path"] = record.path;
    out["manufacturer"] = optional(record.manufacturer);
    out["friendlyName"] = optional(record.friendly_name);
    out["vendorId"] = optional(record.vendor_id);
    out["productId"] = optional(record.product_id);
    out["byId"] = optional(record.by_id);
    return out;
}

std::map<std::string, std::string> by_id_names(const std::string& dir) {
    namespace fs = std::filesystem;
    std::map<std::string, std::string> names;
    std::error_code ec;
    std::vector<fs::path> links;
    // The error_code forms report failures through `ec` instead of throwing. A missing directory
    // sets it at once, so the loop runs zero times and the map comes back empty.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) links.push_back(it->path());
    // Directory order is unspecified, and emplace below keeps the first entry for a key. Sorting
    // makes the winner predictable: links "a" and "b" to one device leave "a".
    std::sort(links.begin(), links.end());
    for (const fs::path& link : links) {
        fs::path target = fs::canonical(link, ec);
        if (ec) continue;  // a dangling link: its device is gone
        names.emplace(target.string(), link.string());
    }
    return names;
}

Result<std::vector<PortRecord>> list_serial_ports() {
    sp_port** ports = nullptr;
    if (sp_list_ports(&ports) != SP_OK) return CommandError("error.serial.io", last_error_text());
    // Frees the list on every way out, exceptions included. The records hold their own string
    // copies, so they outlive it.
    std::unique_ptr<sp_port*, decltype(&sp_free_port_list)> owner(ports, &sp_free_port_list);
    std::vector<PortRecord> records;
    const auto by_id = by_id_names();
    for (sp_port** p = ports; p != nullptr && *p != nullptr; ++p) {
        PortRecord record = record_of(*p);
        std::error_code ec;
        auto real = std::filesystem::canonical(record.path, ec);
        // The map's keys are resolved paths, so the port's path is resolved before the lookup;
        // otherwise a port listed through a symlink would miss its name. If resolving fails, the
        // path is tried as listed.
        if (auto found = by_id.find(ec ? record.path : real.string()); found != by_id.end())
            record.by_id = found->second;
        records.push_back(std::move(record));
    }
    return records;
}

}  // namespace tidewire::transport
