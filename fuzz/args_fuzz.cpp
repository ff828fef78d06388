// Feeds arbitrary JSON to the command argument readers: any input must end in
// a value or an ArgError, never a crash.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/args.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using tidewire::Json;
    Json object = Json::parse(data, data + size, nullptr, false);
    if (object.is_discarded()) return 0;
    tidewire::app::Args args("fuzz_command", object);
    auto attempt = [](auto&& read) {
        try {
            read();
        } catch (const tidewire::app::ArgError&) {
        }
    };
    attempt([&] { (void)args.text("path"); });
    attempt([&] { (void)args.bytes("data"); });
    attempt([&] { (void)args.u64("ms"); });
    attempt([&] { (void)args.u32("width"); });
    attempt([&] { (void)args.number("start"); });
    attempt([&] { (void)args.boolean("paused"); });
    attempt([&] { (void)args.opt_bool("dtr"); });
    attempt([&] { (void)args.object("config"); });
    return 0;
}
