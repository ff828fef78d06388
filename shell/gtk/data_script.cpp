/*
 * Turns the pacer's compact messages into calls of the page's f function, splitting each into its
 * JSON items, copied as they are, and its raw bytes, encoded as base64.
 */
#include "shell/gtk/data_script.h"

#include <cstdint>

#include "core/common/base64.h"

namespace tidewire::shell {

app::WireForm script_wire_form() {
    return {
        "",
        [](std::uint64_t) { return std::string(); },
        [](std::uint64_t bytes) { return R"(f("serial:overrun",{"bytes":)" + std::to_string(bytes) + "});"; },
        true,
    };
}

std::string data_script(std::string_view message) {
    constexpr std::string_view head = R"(f("serial:data",{"items":)";
    constexpr std::string_view middle = R"(,"bytes":")";
    constexpr std::string_view tail = R"("});)";
    std::size_t items_size = 0;
    // The length is little-endian: 2C 01 00 00 means 44 + 256 = 300 bytes of items. The loop stops
    // early on a message under 4 bytes, which is then rejected.
    for (int i = 0; i < 4 && static_cast<std::size_t>(i) < message.size(); ++i)
        items_size |= std::size_t{static_cast<unsigned char>(message[static_cast<std::size_t>(i)])} << (8 * i);
    // The pacer writes the length itself; a shorter message would be its fault.
    if (message.size() < 4 || items_size > message.size() - 4) return {};
    const std::string_view items = message.substr(4, items_size);
    const std::string_view bytes = message.substr(4 + items_size);

    std::string script;
    // Base64 rounds up to whole groups of three, so 4 bytes need (4 + 2) / 3 * 4 = 8 characters.
    script.reserve(head.size() + items.size() + middle.size() + (bytes.size() + 2) / 3 * 4 + tail.size());
    script += head;
    script += items;
    script += middle;
    append_base64(script, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    script += tail;
    return script;
}

}  // namespace tidewire::shell
