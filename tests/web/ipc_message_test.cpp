/*
 * Checks how the text of an IPC message becomes either a call or a refusal, and that the nesting
 * limit holds exactly at its boundary. The first test drives the depth-limited parser directly;
 * the second runs whole messages through read_ipc_call and compares the refusal text and id.
 */
#include <gtest/gtest.h>

#include "shell/web/ipc_message.h"

using namespace tidewire;
using namespace tidewire::web;

namespace {

// Builds valid JSON of exactly `depth` nested arrays: 2 gives [[]].
std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

}  // namespace

TEST(IpcMessage, DepthLimitIsExact) {
    bool too_deep = false;
    EXPECT_FALSE(parse_depth_limited(nested(kMaxMessageDepth), kMaxMessageDepth, too_deep).is_discarded());
    EXPECT_FALSE(too_deep);
    EXPECT_TRUE(parse_depth_limited(nested(kMaxMessageDepth + 1), kMaxMessageDepth, too_deep).is_discarded());
    EXPECT_TRUE(too_deep);
    // `too_deep` is still true from the call before, so this also checks that a plain syntax error
    // sets it back to false.
    EXPECT_TRUE(parse_depth_limited("[1,", kMaxMessageDepth, too_deep).is_discarded());
    EXPECT_FALSE(too_deep);
}

TEST(IpcMessage, CallsAndRefusals) {
    // A million levels: refused without recursion (this would overflow the stack otherwise).
    const std::string deep = R"({"id":3,"cmd":"wave_view","args":{"x":)" + nested(1'000'000) + "}}";
    // `id` is the one the answer must carry. It is null when no usable id was read, even for the
    // deep message, whose text does contain 3; a message lacking just its `cmd` keeps its id, 5.
    struct Case {
        std::string text;
        std::string refusal;  // empty: a call
        Json id;
    } cases[] = {
        {R"({"id":1,"cmd":"platform_info"})", "", 1},
        {R"({"id":2,"cmd":"x","args":null})", "", 2},
        {deep, "invalid message: nested deeper than 64 levels", nullptr},
        {"not json", "invalid message: not a JSON object", nullptr},
        {"[1]", "invalid message: not a JSON object", nullptr},
        {R"({"cmd":"x"})", "invalid message: `id` must be an integer", nullptr},
        {R"({"id":"1","cmd":"x"})", "invalid message: `id` must be an integer", nullptr},
        {R"({"id":5})", "invalid message: `cmd` must be a string", 5},
    };
    for (const auto& c : cases) {
        auto r = read_ipc_call(c.text);
        // The deep message is over two million characters long, so failure output shows just the
        // first 40.
        const std::string what = c.text.substr(0, 40);
        if (c.refusal.empty()) {
            // The fatal check comes first because std::get throws when the variant holds the other
            // type.
            ASSERT_TRUE(std::holds_alternative<IpcCall>(r)) << what;
            EXPECT_EQ(std::get<IpcCall>(r).id, c.id);
            // One accepted case leaves `args` out and the other sends null; both must arrive as an
            // object.
            EXPECT_TRUE(std::get<IpcCall>(r).args.is_object()) << what;
        } else {
            ASSERT_TRUE(std::holds_alternative<IpcRefusal>(r)) << what;
            EXPECT_EQ(std::get<IpcRefusal>(r).text, c.refusal) << what;
            EXPECT_EQ(std::get<IpcRefusal>(r).id, c.id) << what;
        }
    }
}
