#include "app/update/manifest.h"

#include "core/common/json.h"

namespace tidewire::update {

namespace {

CommandError invalid(const std::string& why) { return CommandError("error.update", "invalid release JSON: " + why); }

// An optional text member: absent and null give "".
bool optional_text(const Json& object, const char* key, std::string& out) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return true;
    if (!it->is_string()) return false;
    out = it->get<std::string>();
    return true;
}

}  // namespace

Result<ReleaseManifest> parse_manifest(std::string_view text) {
    Json doc = Json::parse(text.begin(), text.end(), nullptr, false);
    if (doc.is_discarded()) return invalid("not a JSON document");
    if (!doc.is_object()) return invalid("the document is not an object");

    ReleaseManifest m;
    auto version = doc.find("version");
    if (version == doc.end() || !version->is_string()) return invalid("`version` is missing or not a text");
    std::string written = version->get<std::string>();
    auto parsed = parse_version(written);
    if (!parsed) return invalid("version \"" + written + "\" is not a version number");
    m.version = std::string(strip_v(written));
    m.parsed = std::move(*parsed);
    if (!optional_text(doc, "notes", m.notes)) return invalid("`notes` is not a text");
    if (!optional_text(doc, "pub_date", m.date)) return invalid("`pub_date` is not a text");

    auto platforms = doc.find("platforms");
    if (platforms == doc.end() || !platforms->is_object()) return invalid("`platforms` is missing or not an object");
    for (const auto& [key, entry] : platforms->items()) {
        if (!entry.is_object()) {
            m.broken_platforms[key] = "is not an object";
            continue;
        }
        auto url = entry.find("url");
        auto signature = entry.find("signature");
        if (url == entry.end() || !url->is_string() || url->get<std::string>().empty()) {
            m.broken_platforms[key] = "has no `url`";
        } else if (signature == entry.end() || !signature->is_string() || signature->get<std::string>().empty()) {
            m.broken_platforms[key] = "has no `signature`";
        } else {
            m.platforms[key] = {url->get<std::string>(), signature->get<std::string>()};
        }
    }
    return m;
}

Result<PlatformPackage> find_package(const ReleaseManifest& manifest, const std::vector<std::string>& keys) {
    for (const auto& key : keys) {
        if (auto it = manifest.platforms.find(key); it != manifest.platforms.end()) return it->second;
        if (auto it = manifest.broken_platforms.find(key); it != manifest.broken_platforms.end()) {
            return invalid("platform " + key + " " + it->second);
        }
    }
    std::string names;
    for (const auto& key : keys) names += (names.empty() ? "" : " or ") + key;
    return CommandError("error.update", "release JSON is missing platform " + names);
}

}  // namespace tidewire::update
