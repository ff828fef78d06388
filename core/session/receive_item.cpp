/*
 * Turns receive items into JSON, either as a Json tree or directly as text. The two text writers
 * share append_item_tail and differ in how they carry the data: a list of decimal numbers inside
 * the JSON, or a size there and the raw bytes in a second buffer. Both clear their output buffers
 * first, so a caller can reuse them.
 */
#include "core/session/receive_item.h"

#include <charconv>
#include <cstring>

namespace tidewire::session {

// Keys and values must stay in step with append_item_tail, which writes the same fields by hand.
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

// "0," .. "255," for every byte value, padded to four bytes so each byte
// becomes one fixed-size copy and a pointer step.
struct ByteTexts {
    // No room for a terminator: "255," fills all four characters, so the length has to come from
    // size.
    char text[256][4];
    unsigned char size[256];  // digits plus the comma
    ByteTexts() {
        for (int v = 0; v < 256; ++v) {
            char* end = std::to_chars(text[v], text[v] + 4, v).ptr;
            *end++ = ',';
            size[v] = static_cast<unsigned char>(end - text[v]);
        }
    }
};

// Appends the bytes as "b0,b1,...,bn" (no trailing comma).
void append_byte_list(TextBuffer& out, const std::vector<std::uint8_t>& data, const ByteTexts& texts) {
    // With no bytes, the subtraction at the end would wrap below zero.
    if (data.empty()) return;
    // Worst case "255," per byte, plus slack for the last four-byte copy.
    char* const start = out.prepare(data.size() * 4 + 4);
    char* p = start;
    for (std::uint8_t v : data) {
        // Copies four characters whatever the length; the next copy overwrites the surplus. For 7
        // and 255, p advances by 2 and then 4, and committing 6 - 1 characters leaves "7,255".
        std::memcpy(p, texts.text[v], 4);
        p += texts.size[v];
    }
    out.commit(static_cast<std::size_t>(p - start) - 1);  // without the last comma
}

void append_unsigned(TextBuffer& out, std::uint64_t v) {
    // The largest 64-bit value has 20 digits, so the conversion cannot run out of room.
    char* at = out.prepare(20);
    out.commit(static_cast<std::size_t>(std::to_chars(at, at + 20, v).ptr - at));
}

// Everything of an item after its bytes: ,"frameId":..,...,"idle":..}
void append_item_tail(TextBuffer& out, const ReceiveItem& item) {
    out += ",\"frameId\":";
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

}  // namespace

std::size_t write_json_text(std::span<const ReceiveItem> items, TextBuffer& out) {
    // Built on the first call and shared by later ones.
    static const ByteTexts bytes;
    out.clear();
    std::size_t data_bytes = 0;
    out += '[';
    bool first_item = true;
    for (const auto& item : items) {
        if (!first_item) out += ',';
        first_item = false;
        out += "{\"data\":[";
        append_byte_list(out, item.data, bytes);
        data_bytes += item.data.size();
        out += ']';
        append_item_tail(out, item);
    }
    out += ']';
    return data_bytes;
}

// Items keep the same order in both buffers, so the sizes are enough to split the bytes: sizes 3,
// 0 and 2 go with five bytes, the last item starting at offset 3.
std::size_t write_compact(std::span<const ReceiveItem> items, TextBuffer& items_out, TextBuffer& bytes_out) {
    items_out.clear();
    bytes_out.clear();
    items_out += '[';
    bool first_item = true;
    for (const auto& item : items) {
        if (!first_item) items_out += ',';
        first_item = false;
        items_out += "{\"size\":";
        append_unsigned(items_out, item.data.size());
        append_item_tail(items_out, item);
        if (!item.data.empty()) bytes_out.append({reinterpret_cast<const char*>(item.data.data()), item.data.size()});
    }
    items_out += ']';
    return bytes_out.size();
}

std::string to_json_text(const ReceiveItems& items) {
    TextBuffer buffer;
    write_json_text(items, buffer);
    // Copies the text out, because the local buffer ends with this call.
    return std::string(buffer.view());
}

}  // namespace tidewire::session
