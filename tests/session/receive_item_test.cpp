// The text writer of `serial:data` payloads must give exactly the JSON the
// tree form gives: same keys, same order, same numbers. The compact form must
// carry the same items and bytes.
#include <gtest/gtest.h>

#include <limits>

#include "core/session/receive_item.h"

namespace tidewire::session {
namespace {

std::vector<std::uint8_t> every_byte() {
    std::vector<std::uint8_t> out(256);
    for (int i = 0; i < 256; ++i) out[i] = static_cast<std::uint8_t>(i);
    return out;
}

const ReceiveItems kCases[] = {
    {},
    {ReceiveItem{}},
    {ReceiveItem{every_byte(), 7, false, {}, 1, false}},
    {ReceiveItem{{1, 2, 3, 4}, 9, true, {2, 2}, 3, false}, ReceiveItem{{}, 10, true, {}, 3, true}},
    {ReceiveItem{{0, 255},
                 std::numeric_limits<std::uint64_t>::max(),
                 false,
                 {4294967295u},
                 std::numeric_limits<std::uint64_t>::max(),
                 true},
     ReceiveItem{every_byte(), 8, false, {128, 128}, 0, false}},
};

TEST(ReceiveItemText, MatchesTheJsonTree) {
    const auto& cases = kCases;
    for (const auto& items : cases) EXPECT_EQ(to_json_text(items), to_json(items).dump());

    // One buffer reused from a large text to smaller ones (as the reader does)
    // gives the same texts and counts every data byte.
    TextBuffer reused;
    ReceiveItems large{ReceiveItem{std::vector<std::uint8_t>(100000, 200), 1, false, {100000}, 0, false}};
    EXPECT_EQ(write_json_text(large, reused), 100000u);
    EXPECT_EQ(reused.view(), to_json(large).dump());
    for (const auto& items : cases) {
        std::size_t bytes = 0;
        for (const auto& item : items) bytes += item.data.size();
        EXPECT_EQ(write_json_text(items, reused), bytes);
        EXPECT_EQ(reused.view(), to_json(items).dump());
    }
}

// Reading the compact form back (items with "size", then the bytes in order)
// gives the default form's tree, for every byte value and for empty items.
TEST(ReceiveItemText, CompactFormCarriesTheSameItems) {
    TextBuffer items_text, bytes;
    for (const auto& items : kCases) {
        std::size_t expected_bytes = 0;
        for (const auto& item : items) expected_bytes += item.data.size();
        EXPECT_EQ(write_compact(items, items_text, bytes), expected_bytes);
        ASSERT_EQ(bytes.size(), expected_bytes);

        Json decoded = Json::array();
        std::size_t at = 0;
        for (const auto& compact : Json::parse(items_text.view())) {
            const auto size = compact["size"].get<std::size_t>();
            ASSERT_LE(at + size, bytes.size());
            Json item = Json::object();
            item["data"] = Json::array();
            for (std::size_t i = 0; i < size; ++i)
                item["data"].push_back(static_cast<std::uint8_t>(bytes.view()[at + i]));
            at += size;
            for (const auto& [key, value] : compact.items())
                if (key != "size") item[key] = value;
            decoded.push_back(std::move(item));
        }
        EXPECT_EQ(at, bytes.size());
        EXPECT_EQ(decoded, to_json(items));
    }
}

}  // namespace
}  // namespace tidewire::session
