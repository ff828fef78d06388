/*
 * Turns message text into a call or a refusal. read_ipc_call parses through parse_depth_limited,
 * whose SAX handler forwards events to nlohmann's DOM builder while counting open containers. A
 * failed parse comes back as a discarded value, with a separate flag for depth so that this case
 * gets its own error text. The `id` is checked before `cmd`, because a refusal over `cmd` carries
 * the id already read.
 */
#include "shell/web/ipc_message.h"

namespace tidewire::web {

namespace {

// Builds the tree like nlohmann's own DOM parser, but stops at the first
// array or object deeper than the limit.
class DepthLimitedBuilder {
public:
    DepthLimitedBuilder(Json& root, std::size_t max_depth) : inner_(root, false), max_depth_(max_depth) {}

    bool null() { return inner_.null(); }
    bool boolean(bool v) { return inner_.boolean(v); }
    bool number_integer(Json::number_integer_t v) { return inner_.number_integer(v); }
    bool number_unsigned(Json::number_unsigned_t v) { return inner_.number_unsigned(v); }
    bool number_float(Json::number_float_t v, const Json::string_t& s) { return inner_.number_float(v, s); }
    bool string(Json::string_t& v) { return inner_.string(v); }
    bool binary(Json::binary_t& v) { return inner_.binary(v); }
    // enter() must run first: when it refuses, the inner builder never sees the container, and the
    // false result ends the parse.
    bool start_object(std::size_t n) { return enter() && inner_.start_object(n); }
    bool key(Json::string_t& v) { return inner_.key(v); }
    bool end_object() {
        --depth_;
        return inner_.end_object();
    }
    bool start_array(std::size_t n) { return enter() && inner_.start_array(n); }
    bool end_array() {
        --depth_;
        return inner_.end_array();
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
        failed_ = true;
        return false;
    }

    bool too_deep() const { return too_deep_; }
    bool failed() const { return failed_ || too_deep_; }

private:
    bool enter() {
        // With a limit of 2, `[[1]]` passes, while the third bracket of `[[[1]]]` raises the depth
        // to 3 and stops the parse.
        if (++depth_ <= max_depth_) return true;
        too_deep_ = true;
        return false;
    }

    nlohmann::detail::json_sax_dom_parser<Json> inner_;
    std::size_t max_depth_;
    std::size_t depth_ = 0;
    bool too_deep_ = false;
    bool failed_ = false;
};

}  // namespace

Json parse_depth_limited(std::string_view text, std::size_t max_depth, bool& too_deep) {
    Json root;
    DepthLimitedBuilder builder(root, max_depth);
    const bool ok = Json::sax_parse(text, &builder);
    too_deep = builder.too_deep();
    // The partly built `root` is dropped here, so a caller never receives half a tree.
    if (!ok || builder.failed()) return Json(Json::value_t::discarded);
    return root;
}

std::variant<IpcCall, IpcRefusal> read_ipc_call(std::string_view text, std::size_t max_depth) {
    bool too_deep = false;
    Json msg = parse_depth_limited(text, max_depth, too_deep);
    if (too_deep)
        return IpcRefusal{nullptr, "invalid message: nested deeper than " + std::to_string(max_depth) + " levels"};
    if (msg.is_discarded() || !msg.is_object()) return IpcRefusal{nullptr, "invalid message: not a JSON object"};
    auto id = msg.find("id");
    // An id of 7 or -7 passes; 7.0 is parsed as a float and refused.
    if (id == msg.end() || !(id->is_number_integer() || id->is_number_unsigned()))
        return IpcRefusal{nullptr, "invalid message: `id` must be an integer"};
    auto cmd = msg.find("cmd");
    if (cmd == msg.end() || !cmd->is_string()) return IpcRefusal{*id, "invalid message: `cmd` must be a string"};
    // The command string, and below it the arguments, are moved out of `msg` to spare a copy of a
    // large message. The iterators stay valid because no member is added or removed.
    IpcCall call{*id, std::move(cmd->get_ref<std::string&>()), Json::object()};
    if (auto args = msg.find("args"); args != msg.end() && !args->is_null()) call.args = std::move(*args);
    return call;
}

}  // namespace tidewire::web
