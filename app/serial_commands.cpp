// The connection commands: serial_open, serial_close, serial_write, serial_set,
// serial_get, serial_configure_framing, serial_auto_start, serial_auto_stop,
// serial_reconnect.
// Blocking work runs pooled; the framing command only writes the configuration
// and runs inline.
#include <cmath>
#include <limits>

#include "app/application.h"
#include "core/transport/modem_lines.h"
#include "core/transport/open.h"

namespace tidewire::app {

namespace {

using transport::SerialConfig;
using session::FrameRule;

// A JSON number holding a whole value within [min, max].
std::optional<std::int64_t> whole_in(const Json& v, std::int64_t min, std::int64_t max) {
    std::int64_t n = 0;
    // Unsigned has to be tested first, since is_number_integer is also true for unsigned values.
    // Those above the signed 64-bit maximum are refused before the cast could change them.
    if (v.is_number_unsigned()) {
        auto u = v.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        n = static_cast<std::int64_t>(u);
    } else if (v.is_number_integer()) {
        n = v.get<std::int64_t>();
    } else if (v.is_number_float()) {
        double d = v.get<double>();
        // Converting a double outside the target range is undefined, so the limits stay just
        // inside the signed 64-bit range of about 9.22e18. 115200.0 is accepted as 115200, while
        // 1.5, NaN and infinity are refused.
        if (!std::isfinite(d) || d != std::floor(d) || d < -9.2e18 || d > 9.2e18) return std::nullopt;
        n = static_cast<std::int64_t>(d);
    } else {
        return std::nullopt;
    }
    if (n < min || n > max) return std::nullopt;
    return n;
}

// Reads the fields of one object argument; failures name the argument.
class FieldReader {
public:
    // Keeps references rather than copies, so a reader must not outlive the Args it was built
    // from.
    FieldReader(const Args& args, const char* arg) : args_(args), arg_(arg), object_(args.object(arg)) {}

    // Relies on args_.fail not returning: otherwise the next line would dereference the end
    // iterator. The typed readers below depend on it in the same way after their own checks.
    const Json& field(const char* name) const {
        auto it = object_.find(name);
        if (it == object_.end()) args_.fail(arg_, std::string("missing field `") + name + "`");
        return *it;
    }
    // The limits do the checking; `type` only appears in the error text, so the two must be kept
    // in step by the caller.
    std::int64_t integer(const char* name, std::int64_t min, std::int64_t max, const char* type) const {
        const Json& v = field(name);
        auto n = whole_in(v, min, max);
        if (!n) args_.fail(arg_, "invalid value: " + describe_json(v) + ", expected " + type);
        return *n;
    }
    bool boolean(const char* name) const {
        const Json& v = field(name);
        if (!v.is_boolean()) args_.fail(arg_, "invalid type: " + describe_json(v) + ", expected a boolean");
        return v.get<bool>();
    }
    std::string text(const char* name) const {
        const Json& v = field(name);
        if (!v.is_string()) args_.fail(arg_, "invalid type: " + describe_json(v) + ", expected a string");
        return v.get<std::string>();
    }
    std::vector<std::uint8_t> bytes(const char* name) const {
        const Json& v = field(name);
        if (!v.is_array()) args_.fail(arg_, "invalid type: " + describe_json(v) + ", expected a sequence");
        std::vector<std::uint8_t> out;
        out.reserve(v.size());
        // One bad element fails the whole argument: [65, 10] gives two bytes, but [65, 256] gives
        // an error rather than a shortened list.
        for (const Json& e : v) {
            auto n = whole_in(e, 0, 255);
            if (!n) args_.fail(arg_, "invalid value: " + describe_json(e) + ", expected u8");
            out.push_back(static_cast<std::uint8_t>(*n));
        }
        return out;
    }

private:
    const Args& args_;
    const char* arg_;
    const Json& object_;
};

// `config` of serial_open. Values of the right type but outside what a port
// accepts (4 data bits, parity "ODD") are not argument errors: the open
// answers them with error.serial.config, so `parity_ok` carries that case.
struct OpenConfig {
    SerialConfig config;
    bool parity_ok = true;
};

OpenConfig read_serial_config(const Args& args) {
    FieldReader f(args, "config");
    OpenConfig out;
    // The limits are those of the destination types, so the narrowing casts here cannot lose
    // anything. Whether a port accepts the value is not decided here.
    out.config.baud_rate = static_cast<std::uint32_t>(f.integer("baudRate", 0, 0xFFFFFFFF, "u32"));
    out.config.data_bits = static_cast<std::uint8_t>(f.integer("dataBits", 0, 255, "u8"));
    out.config.stop_bits = static_cast<std::uint8_t>(f.integer("stopBits", 0, 255, "u8"));
    const std::string parity = f.text("parity");
    out.config.rtscts = f.boolean("rtscts");
    out.config.xonxoff = f.boolean("xonxoff");
    // Parity is translated after all the fields have been read, so a missing field or a wrong type
    // is reported ahead of an unknown parity name.
    if (auto p = transport::parity_from_text(parity)) out.config.parity = *p;
    else out.parity_ok = false;
    return out;
}

// Only the fields of the chosen kind are read, so extra fields belonging to another kind are
// ignored.
FrameRule read_frame_rule(const Args& args) {
    FieldReader f(args, "rule");
    const std::string kind = f.text("kind");
    if (kind == "timeout") return FrameRule::timeout();
    if (kind == "delimiter") {
        // The head is read in its own statement because C++ does not fix the order in which call
        // arguments are evaluated. With both reads inside the call, which of two bad fields gets
        // reported could vary between compilers.
        auto head = f.bytes("head");
        return FrameRule::delimiter(std::move(head), f.bytes("tail"));
    }
    if (kind == "fixed") return FrameRule::fixed(static_cast<std::uint32_t>(f.integer("length", 0, 0xFFFFFFFF, "u32")));
    if (kind == "length") {
        auto offset = static_cast<std::uint32_t>(f.integer("offset", 0, 0xFFFFFFFF, "u32"));
        auto width = static_cast<std::uint8_t>(f.integer("width", 0, 255, "u8"));
        bool big_endian = f.boolean("bigEndian");
        // The adjustment may be negative, hence the signed limits, unlike the offset and width
        // before it.
        auto adjust = static_cast<std::int32_t>(
            f.integer("adjust", std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(), "i32"));
        return FrameRule::length_field(offset, width, big_endian, adjust);
    }
    args.fail("rule", "unknown variant `" + kind + "`, expected one of `timeout`, `delimiter`, `fixed`, `length`");
}

}  // namespace

void register_serial_commands(Application& app) {
    // The handlers capture this session by reference, so it must outlive any call made through the
    // command table.
    session::Session& s = app.session;
    app.commands.add("serial_open", RunMode::Pooled, [&s](const Args& a) -> Reply {
        std::string path = a.text("path");
        OpenConfig cfg = read_serial_config(a);
        // Reached only when every field is present and has the right type; the session is not
        // asked to open anything, and the path goes with the error.
        if (!cfg.parity_ok) return CommandError("error.serial.config", path);
        return s.open(path, cfg.config);
    });
    app.commands.add("serial_close", RunMode::Pooled, [&s](const Args&) -> Reply {
        s.close();
        return nullptr;
    });
    app.commands.add("serial_write", RunMode::Pooled, [&s](const Args& a) -> Reply {
        return s.write(a.bytes("data"));
    });
    // The three lines are read into locals before the session is called, so a bad `brk` is
    // reported without `dtr` or `rts` having been applied.
    app.commands.add("serial_set", RunMode::Pooled, [&s](const Args& a) -> Reply {
        auto dtr = a.opt_bool("dtr");
        auto rts = a.opt_bool("rts");
        auto brk = a.opt_bool("brk");
        return s.set(dtr, rts, brk);
    });
    app.commands.add("serial_get", RunMode::Pooled, [&s](const Args&) -> Reply {
        return transport::to_json(s.get());
    });
    // Arguments are checked in the order timeoutMs, rule, generation. The session is called only
    // once all three are valid, so a bad one leaves its framing untouched.
    app.commands.add("serial_configure_framing", RunMode::Inline, [&s](const Args& a) -> Reply {
        auto timeout_ms = a.u64("timeoutMs");
        auto rule = read_frame_rule(a);
        auto generation = a.u64("generation");
        return s.configure_framing(timeout_ms, std::move(rule), generation);
    });
    // The bytes are moved into the session call, so `data` must not be used after it.
    app.commands.add("serial_auto_start", RunMode::Pooled, [&s](const Args& a) -> Reply {
        auto data = a.bytes("data");
        auto interval_ms = a.u64("intervalMs");
        auto id = a.u64("id");
        return s.auto_start(std::move(data), interval_ms, id);
    });
    app.commands.add("serial_reconnect", RunMode::Inline, [&s](const Args& a) -> Reply {
        s.set_reconnect(a.boolean("enabled"));
        return nullptr;
    });
    app.commands.add("serial_auto_stop", RunMode::Pooled, [&s](const Args&) -> Reply {
        s.auto_stop();
        return nullptr;
    });
}

}  // namespace tidewire::app
