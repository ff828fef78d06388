#include "app/theme_store.h"

#include <cctype>
#include <filesystem>
#include <fstream>

#include "app/config_files.h"
#include "app/logging.h"

namespace tidewire::app {

namespace {

std::optional<std::string> over_limit(const char* field, const std::string& text, std::size_t limit) {
    if (text.size() <= limit) return std::nullopt;
    return std::string(field) + " is " + std::to_string(text.size()) + " bytes long; at most " + std::to_string(limit) +
           " are kept";
}

}  // namespace

Status theme_change(const std::string& name, const std::string& bg, const std::string& fg) {
    for (auto err : {over_limit("name", name, kThemeNameLimit), over_limit("bg", bg, kThemeColourLimit),
                     over_limit("fg", fg, kThemeColourLimit)}) {
        if (err) return CommandError("error.theme.record", *err);
    }
    auto path = config_path("theme.json");
    if (!path) return ok_status();
    std::error_code ec;
    std::filesystem::create_directories(path->parent_path(), ec);
    Json doc = Json::object();
    doc["theme"] = name;
    doc["bg"] = bg;
    doc["fg"] = fg;
    // The safe write keeps the old file if anything fails half-way; losing a
    // theme change is harmless either way, so failures are only logged.
    if (auto err = write_config_file("theme.json", doc.dump(-1, ' ', false, Json::error_handler_t::replace))) {
        logger()->warn("theme.json not written: {}", *err);
    }
    return ok_status();
}

bool is_hex_colour(const Json& value) {
    if (!value.is_string()) return false;
    const auto& s = value.get_ref<const std::string&>();
    if (s.size() != 7 || s[0] != '#') return false;
    for (std::size_t i = 1; i < 7; ++i) {
        if (!std::isxdigit(static_cast<unsigned char>(s[i]))) return false;
    }
    return true;
}

Json splash_colors() {
    Json doc;
    std::error_code ec;
    auto path = config_path("theme.json");
    const bool small = path && std::filesystem::file_size(*path, ec) <= kThemeFileLimit && !ec;
    if (small) {
        if (auto text = read_config_file("theme.json"); text && text->size() <= kThemeFileLimit)
            doc = Json::parse(*text, nullptr, false);
    }
    if (!doc.is_object()) doc = Json::object();
    auto pick = [&](const char* key, const char* fallback) -> Json {
        auto it = doc.find(key);
        if (it != doc.end() && is_hex_colour(*it)) return *it;
        return fallback;
    };
    Json out = Json::object();
    out["bg"] = pick("bg", kSplashDefaultBg);
    out["fg"] = pick("fg", kSplashDefaultFg);
    return out;
}

}  // namespace tidewire::app
