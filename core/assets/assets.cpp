/*
 * Serves files from a block of bytes linked into the binary. The first call to all() walks that
 * block once and builds a table from path to asset; find() looks paths up in it. Entries hold
 * views into the linked bytes, so nothing compressed is copied and the views stay valid for the
 * whole run. inflate() unpacks an entry into a new string on every call.
 */
#include "core/assets/assets.h"

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>

extern "C" const unsigned char tidewire_assets_begin[];
extern "C" const unsigned char tidewire_assets_end[];

namespace tidewire::assets {

namespace {

// Reads little-endian byte by byte, so the address needs no alignment: 10 02 00 00 (hex) gives
// 0x210 = 528.
std::uint32_t get_u32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// After the 4-byte tag and a count, each entry is name length, name, data length, data. A wrong
// tag gives an empty table; an entry that runs past the end stops the walk and keeps those before
// it.
std::map<std::string, Asset, std::less<>> parse() {
    std::map<std::string, Asset, std::less<>> out;
    const unsigned char* p = tidewire_assets_begin;
    const unsigned char* end = tidewire_assets_end;
    if (end - p < 8 || std::memcmp(p, "TWA1", 4) != 0) return out;
    std::uint32_t count = get_u32(p + 4);
    p += 8;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (end - p < 4) break;
        std::uint32_t name_len = get_u32(p);
        p += 4;
        // The 4 covers the data length read next; ull makes the sum 64-bit, so a huge name_len
        // cannot wrap round and pass.
        if (static_cast<std::uint64_t>(end - p) < name_len + 4ull) break;
        std::string name(reinterpret_cast<const char*>(p), name_len);
        p += name_len;
        std::uint32_t gz_len = get_u32(p);
        p += 4;
        if (static_cast<std::uint64_t>(end - p) < gz_len) break;
        std::string_view gz(reinterpret_cast<const char*>(p), gz_len);
        p += gz_len;
        out.emplace(name, Asset{gz, mime_for(name)});
    }
    return out;
}

}  // namespace

// Endings are compared case-sensitively, so "/A.PNG" falls through to the octet-stream default.
std::string_view mime_for(std::string_view path) {
    auto ends = [&](std::string_view suffix) {
        return path.size() >= suffix.size() && path.substr(path.size() - suffix.size()) == suffix;
    };
    if (ends(".html")) return "text/html; charset=utf-8";
    if (ends(".js") || ends(".mjs")) return "text/javascript; charset=utf-8";
    if (ends(".css")) return "text/css; charset=utf-8";
    if (ends(".json")) return "application/json";
    if (ends(".svg")) return "image/svg+xml";
    if (ends(".png")) return "image/png";
    if (ends(".jpg") || ends(".jpeg")) return "image/jpeg";
    if (ends(".webp")) return "image/webp";
    if (ends(".ico")) return "image/x-icon";
    if (ends(".woff2")) return "font/woff2";
    if (ends(".woff")) return "font/woff";
    if (ends(".ttf")) return "font/ttf";
    if (ends(".md")) return "text/markdown; charset=utf-8";
    if (ends(".wasm")) return "application/wasm";
    if (ends(".txt")) return "text/plain; charset=utf-8";
    return "application/octet-stream";
}

const std::map<std::string, Asset, std::less<>>& all() {
    static const auto table = parse();
    return table;
}

std::optional<Asset> find(std::string_view path) {
    const auto& table = all();
    auto it = table.find(path);
    if (it == table.end()) return std::nullopt;
    return it->second;
}

std::string inflate(const Asset& asset) {
    z_stream zs{};
    // 15 is the largest window; adding 16 makes zlib expect a gzip header and trailer.
    if (inflateInit2(&zs, 15 + 16) != Z_OK) throw std::runtime_error("inflateInit2");
    std::string out;
    char buf[65536];
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(asset.gzip.data()));
    zs.avail_in = static_cast<uInt>(asset.gzip.size());
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        zs.next_out = reinterpret_cast<Bytef*>(buf);
        zs.avail_out = sizeof buf;
        rc = ::inflate(&zs, Z_NO_FLUSH);
        // Truncated or empty input ends here too: with no input left zlib returns Z_BUF_ERROR, so
        // the loop cannot spin.
        if (rc != Z_OK && rc != Z_STREAM_END) {
            inflateEnd(&zs);
            throw std::runtime_error("corrupt embedded asset");
        }
        out.append(buf, sizeof buf - zs.avail_out);
    }
    inflateEnd(&zs);
    return out;
}

}  // namespace tidewire::assets
