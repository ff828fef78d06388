// The interface's files, packed gzip-compressed into the binary at build time.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tidewire::assets {

struct Asset {
    std::string_view gzip;  // the file, gzip-compressed
    std::string_view mime;  // content type by file ending
};

// Looks up an asset by its path below the bundle root ("/index.html").
std::optional<Asset> find(std::string_view path);
// Every packed path.
std::map<std::string, Asset, std::less<>> const& all();
// Uncompressed bytes of an asset (the desktop host serves plain data).
std::string inflate(const Asset& asset);
std::string_view mime_for(std::string_view path);

}  // namespace tidewire::assets
