// The text writer of `serial:data` payloads must give exactly the JSON the
// tree form gives: same keys, same order, same numbers.
#include <gtest/gtest.h>

#include <limits>

#include "core/session/receive_item.h"

namespace tidewire::session {
namespace {

TEST(ReceiveItemText, MatchesTheJsonTree) {
    std::vector<std::uint8_t> every_byte(256);
    for (int i = 0; i < 256; ++i) every_byte[i] = static_cast<std::uint8_t>(i);
    const ReceiveItems cases[] = {
        {},
        {ReceiveItem{}},
        {ReceiveItem{every_byte, 7, false, {}, 1, false}},
        {ReceiveItem{{1, 2, 3, 4}, 9, true, {2, 2}, 3, false}, ReceiveItem{{}, 10, true, {}, 3, true}},
        {ReceiveItem{{0, 255}, std::numeric_limits<std::uint64_t>::max(), false, {4294967295u}, std::numeric_limits<std::uint64_t>::max(), true}},
    };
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

}  // namespace
}  // namespace tidewire::session
