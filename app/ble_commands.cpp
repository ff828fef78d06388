// ble_scan: lists nearby BLE devices for the connection panel.
#include "app/application.h"
#include "core/transport/ble.h"

namespace tidewire::app {

namespace {

Json to_json(const transport::BleDeviceRecord& r) {
    Json out = Json::object();
    // Name and rssi are null when the record lacks them, so every entry carries the same three
    // keys.
    out["name"] = r.name ? Json(*r.name) : Json(nullptr);
    out["address"] = r.address;
    out["rssi"] = r.rssi ? Json(*r.rssi) : Json(nullptr);
    return out;
}

}  // namespace

void register_ble_commands(Application& app) {
    app.commands.add("ble_scan", RunMode::Pooled, [](const Args& args) -> Reply {
        // A missing or negative ms throws ArgError here, before any scan starts.
        const auto ms = args.u64("ms");
        auto records = transport::ble_scan(ms);
        if (!records.ok()) return records.error();
        // Starting from an explicit array makes a scan without results answer [] instead of null.
        Json out = Json::array();
        for (const auto& r : records.value()) out.push_back(to_json(r));
        return out;
    });
}

}  // namespace tidewire::app
