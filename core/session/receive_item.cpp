#include "core/session/receive_item.h"

#include <charconv>

namespace tidewire::session {

Json to_json(const ReceiveItem& item) {
    Json out = Json::object();
    out["data"] = item.data;
    out["frameId"] = item.frame_id;
    out["frameEnd"] = item.frame_end;
    out["frames"] = item.frames;
    out["generation"] = item.generation;
    out["idle"] = item.idle;
    return out;
}

Json to_json(const ReceiveItems& items) {
    Json out = Json::array();
    for (const auto& item : items) out.push_back(to_json(item));
    return out;
}

namespace {

// "0," .. "255," for every byte value, so each byte is one small copy.
struct ByteTexts {
    char text[256][4];
    unsigned char size[256];
    ByteTexts() {
        for (int v = 0; v < 256; ++v) {
            auto r = std::to_chars(text[v], text[v] + 4, v);
            size[v] = static_cast<unsigned char>(r.ptr - text[v]);
        }
    }
};

void append_unsigned(std::string& out, std::uint64_t v) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

}  // namespace

std::string to_json_text(const ReceiveItems& items) {
    static const ByteTexts bytes;
    std::size_t estimate = 2;
    for (const auto& item : items) estimate += item.data.size() * 4 + item.frames.size() * 6 + 96;
    std::string out;
    out.reserve(estimate);
    out += '[';
    bool first_item = true;
    for (const auto& item : items) {
        if (!first_item) out += ',';
        first_item = false;
        out += "{\"data\":[";
        for (std::size_t i = 0; i < item.data.size(); ++i) {
            if (i) out += ',';
            const auto v = item.data[i];
            out.append(bytes.text[v], bytes.size[v]);
        }
        out += "],\"frameId\":";
        append_unsigned(out, item.frame_id);
        out += item.frame_end ? ",\"frameEnd\":true,\"frames\":[" : ",\"frameEnd\":false,\"frames\":[";
        for (std::size_t i = 0; i < item.frames.size(); ++i) {
            if (i) out += ',';
            append_unsigned(out, item.frames[i]);
        }
        out += "],\"generation\":";
        append_unsigned(out, item.generation);
        out += item.idle ? ",\"idle\":true}" : ",\"idle\":false}";
    }
    out += ']';
    return out;
}

}  // namespace tidewire::session
