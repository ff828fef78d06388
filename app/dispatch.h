// The command table and the one dispatch function every host calls.
//
// Threads: `Dispatcher::call` never blocks. Inline commands run one at a time
// on the dispatcher's command thread; task commands run on the task pool;
// pooled commands run on the blocking pool. The reply callback runs on the
// thread that finished the command.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <thread>

#include "app/args.h"
#include "core/common/command_error.h"
#include "core/common/json.h"
#include "core/common/result.h"

namespace tidewire::app {

// A command's answer: a JSON value, a `CommandError`, or a plain-text error
// (argument errors, unknown commands, settings_backup).
class Reply {
public:
    Reply(Json value = nullptr) : v_(std::move(value)) {}
    Reply(std::nullptr_t) : v_(Json(nullptr)) {}
    Reply(CommandError error) : v_(std::move(error)) {}
    template <class T>
    Reply(Result<T> result) {
        if (result.ok()) v_ = Json(std::move(result).value());
        else v_ = result.error();
    }
    Reply(Status status) {
        if (status.ok()) v_ = Json(nullptr);
        else v_ = status.error();
    }
    static Reply text_error(std::string text) {
        Reply r;
        r.v_ = PlainText{std::move(text)};
        return r;
    }
    // A result already written as compact JSON text (large answers such as
    // waveform views, where building a JSON tree would cost more than the work).
    static Reply json_text(std::string text) {
        Reply r;
        r.v_ = RawJson{std::move(text)};
        return r;
    }

    bool ok() const { return v_.index() == 0 || v_.index() == 3; }
    // The result as a JSON value (a text result is parsed on first use).
    const Json& value() const;
    // The result as compact JSON text, non-finite numbers as null.
    std::string ok_text() const;
    // The error as it travels: a CommandError object or a plain string.
    Json error_json() const;
    // For tests and logs: the plain text, or the error code.
    std::string error_text() const;
    // The whole answer as it travels, written once as compact JSON text:
    // {"id":ID,"ok":RESULT} or {"id":ID,"err":ERROR}. With an empty `id_json`
    // the "id" member is left out (the desktop host's replies have none).
    std::string envelope(std::string_view id_json = {}) const;
    const CommandError* command_error() const { return std::get_if<CommandError>(&v_); }

private:
    struct PlainText { std::string text; };
    struct RawJson { std::string text; };
    std::variant<Json, CommandError, PlainText, RawJson> v_;
    mutable std::optional<Json> parsed_;
};

enum class RunMode { Inline, Task, Pooled };

using Handler = std::function<Reply(const Args&)>;

class CommandTable {
public:
    void add(std::string name, RunMode mode, Handler handler);
    struct Entry {
        RunMode mode;
        Handler handler;
    };
    const Entry* find(const std::string& name) const;
    std::vector<std::string> names() const;

private:
    std::map<std::string, Entry> entries_;
};

class Dispatcher {
public:
    using Callback = std::function<void(Reply)>;

    explicit Dispatcher(const CommandTable& table, unsigned task_threads = 4,
                        unsigned blocking_threads = 8);
    ~Dispatcher();  // stops the pools after their queued work
    Dispatcher(const Dispatcher&) = delete;
    Dispatcher& operator=(const Dispatcher&) = delete;

    // Hands one request to its command; `done` receives the reply exactly once,
    // after the arguments have been released (they may be large).
    void call(const std::string& command, Json args, Callback done);
    // Waits for the reply (tests, tools).
    Reply call_sync(const std::string& command, Json args);

private:
    const CommandTable& table_;
    boost::asio::io_context command_context_;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> command_work_;
    std::thread command_thread_;
    boost::asio::thread_pool tasks_;
    boost::asio::thread_pool blocking_;
};

// Runs a handler, turning escaping exceptions into errors: an argument error
// becomes its plain text, anything else `error.task` with the failure text.
Reply run_handler(const Handler& handler, const Args& args);

}  // namespace tidewire::app
