/*
 * Stores a settings object as JSON and reads it back, answering null for anything unusable.
 */
#include "app/settings_backup.h"

#include "app/config_files.h"

namespace tidewire::app {

std::optional<std::string> settings_backup(const Json& data) {
    // Invalid UTF-8 is replaced with U+FFFD; the default handler would throw instead.
    return write_config_file("settings.json", data.dump(-1, ' ', false, Json::error_handler_t::replace));
}

Json parse_settings_backup(const std::string& text) {
    std::size_t i = text.find_first_not_of(" \t\n\r");
    if (i == std::string::npos || text[i] != '{') return nullptr;
    // The parser itself allows only white space after the value.
    Json doc = Json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return nullptr;
    // One value that is not a text rejects the whole backup: {"a":"1","b":2} gives null.
    for (const auto& [key, value] : doc.items()) {
        if (!value.is_string()) return nullptr;
    }
    return doc;
}

Json settings_restore() {
    auto text = read_config_file("settings.json");
    if (!text) return nullptr;
    return parse_settings_backup(*text);
}

}  // namespace tidewire::app
