/*
 * Carries a command from its name to a reply. `call` looks the name up, packs handler, arguments
 * and callback into one job and posts it to the command thread or one of two pools, by the entry's
 * mode; there `run_handler` turns exceptions into error replies and the callback gets the result.
 * The table is read without a lock and jobs keep pointers into it, so it must be filled before the
 * first call and outlive the dispatcher.
 */
#include "app/dispatch.h"

#include <future>

#include <boost/asio/post.hpp>

#include "core/common/thread_name.h"

namespace tidewire::app {

// Throws std::bad_variant_access on an error reply, so check `ok()` first. The parse cache is
// filled without a lock: one text reply must not be read here by two threads at once.
const Json& Reply::value() const {
    if (auto* raw = std::get_if<RawJson>(&v_)) {
        if (!parsed_) parsed_ = Json::parse(raw->text);
        return *parsed_;
    }
    return std::get<0>(v_);
}

std::string Reply::ok_text() const {
    if (auto* raw = std::get_if<RawJson>(&v_)) return raw->text;
    // `replace` swaps invalid UTF-8 for U+FFFD; the default handler would throw.
    return std::get<0>(v_).dump(-1, ' ', false, Json::error_handler_t::replace);
}

Json Reply::error_json() const {
    if (auto* e = std::get_if<CommandError>(&v_)) return e->to_json();
    if (auto* t = std::get_if<PlainText>(&v_)) return t->text;
    return nullptr;
}

std::string Reply::error_text() const {
    if (auto* e = std::get_if<CommandError>(&v_)) return e->code;
    if (auto* t = std::get_if<PlainText>(&v_)) return t->text;
    return {};
}

void CommandTable::add(std::string name, RunMode mode, Handler handler) {
    entries_.insert_or_assign(std::move(name), Entry{mode, std::move(handler)});
}

const CommandTable::Entry* CommandTable::find(const std::string& name) const {
    auto it = entries_.find(name);
    return it == entries_.end() ? nullptr : &it->second;
}

std::vector<std::string> CommandTable::names() const {
    std::vector<std::string> out;
    for (const auto& [name, entry] : entries_) out.push_back(name);
    return out;
}

// `id_json` is pasted in as it is, so it must already be JSON text: `7` gives {"id":7,"ok":...}.
std::string Reply::envelope(std::string_view id_json) const {
    std::string out = "{";
    if (!id_json.empty()) {
        out += "\"id\":";
        out += id_json;
        out += ',';
    }
    if (auto* raw = std::get_if<RawJson>(&v_)) {
        out.reserve(out.size() + raw->text.size() + 8);
        out += "\"ok\":";
        out += raw->text;
    } else if (ok()) {
        out += "\"ok\":";
        out += ok_text();
    } else {
        out += "\"err\":";
        out += error_json().dump(-1, ' ', false, Json::error_handler_t::replace);
    }
    out += '}';
    return out;
}

Reply run_handler(const Handler& handler, const Args& args) {
    try {
        return handler(args);
    } catch (const ArgError& e) {
        return Reply::text_error(e.what());
    } catch (const std::exception& e) {
        return CommandError("error.task", e.what());
    } catch (...) {
        return CommandError("error.task", "unknown failure");
    }
}

Dispatcher::Dispatcher(const CommandTable& table, unsigned task_threads, unsigned blocking_threads)
    : table_(table),
      command_work_(boost::asio::make_work_guard(command_context_)),
      tasks_(task_threads),
      blocking_(blocking_threads) {
    // Without the work guard made above, `run` would return at once on an empty queue.
    command_thread_ = std::thread([this] {
        set_thread_name("ipc-commands");
        command_context_.run();
    });
}

Dispatcher::~Dispatcher() {
    // Dropping the guard lets `run` return after the queued inline commands; while it is held, the
    // join would never end.
    command_work_.reset();
    command_thread_.join();
    tasks_.join();
    blocking_.join();
}

void Dispatcher::call(const std::string& command, Json args, Callback done) {
    const CommandTable::Entry* entry = table_.find(command);
    if (!entry) {
        // An unknown name is answered on the calling thread, before `call` returns.
        done(Reply::text_error("Command " + command + " not found"));
        return;
    }
    auto job = [entry, args = std::make_unique<Args>(command, std::move(args)), done = std::move(done)]() mutable {
        Reply reply = run_handler(entry->handler, *args);
        args.reset();
        done(std::move(reply));
    };
    switch (entry->mode) {
        case RunMode::Inline: boost::asio::post(command_context_, std::move(job)); break;
        case RunMode::Task: boost::asio::post(tasks_, std::move(job)); break;
        case RunMode::Pooled: boost::asio::post(blocking_, std::move(job)); break;
    }
}

// Must not be used by an inline command to call another one: the command thread would wait for a
// job queued behind itself.
Reply Dispatcher::call_sync(const std::string& command, Json args) {
    std::promise<Reply> promise;
    auto future = promise.get_future();
    call(command, std::move(args), [&promise](Reply r) { promise.set_value(std::move(r)); });
    return future.get();
}

}  // namespace tidewire::app
