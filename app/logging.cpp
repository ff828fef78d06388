/*
 * Keeps the loggers alive for the whole process while the file behind them can be swapped. Loggers
 * write to one shared switching sink, which forwards to the current file sink or drops the record
 * when there is none. The level is set on the loggers themselves, whereas the file flag is an
 * atomic whose address goes to the file sink. Stored settings are applied through the same path as
 * a live change, so loading a readable diagnostics.json also writes it back.
 */
#include "app/logging.h"

#include <mutex>
#include <vector>

#include "app/config_files.h"
#include "app/log_sink.h"

namespace tidewire::app {

namespace {

std::atomic<LogLevel> g_level{LogLevel::Info};
std::atomic<bool> g_file_enabled{true};

// The sink every logger writes to; swapped by open_log/close_log.
class SwitchSink final : public spdlog::sinks::sink {
public:
    // The pointer is copied under the lock but used outside it, so a slow write does not block
    // set_target. The copy also keeps the old sink alive until this record is finished, even if
    // close_log runs meanwhile.
    void log(const spdlog::details::log_msg& msg) override {
        std::shared_ptr<RotatingLogSink> target;
        {
            std::lock_guard lock(mutex_);
            target = target_;
        }
        if (target) target->log(msg);
    }
    void flush() override {
        std::shared_ptr<RotatingLogSink> target;
        {
            std::lock_guard lock(mutex_);
            target = target_;
        }
        if (target) target->flush();
    }
    // Pattern and formatter changes stop here, because the line layout belongs to RotatingLogSink.
    void set_pattern(const std::string&) override {}
    void set_formatter(std::unique_ptr<spdlog::formatter>) override {}
    // The old sink is destroyed by this assignment unless a log or flush call still holds a copy;
    // then it goes when that call ends.
    void set_target(std::shared_ptr<RotatingLogSink> target) {
        std::lock_guard lock(mutex_);
        target_ = std::move(target);
    }

private:
    std::mutex mutex_;
    std::shared_ptr<RotatingLogSink> target_;
};

std::shared_ptr<SwitchSink> switch_sink() {
    static const auto sink = std::make_shared<SwitchSink>();
    return sink;
}

spdlog::level::level_enum to_spdlog(LogLevel level) {
    switch (level) {
        case LogLevel::Error: return spdlog::level::err;
        case LogLevel::Warn: return spdlog::level::warn;
        case LogLevel::Info: return spdlog::level::info;
        case LogLevel::Debug: return spdlog::level::debug;
    }
    return spdlog::level::info;
}

std::mutex g_loggers_mutex;

}  // namespace

std::optional<LogLevel> parse_log_level(const std::string& text) {
    if (text == "error") return LogLevel::Error;
    if (text == "warn") return LogLevel::Warn;
    if (text == "info") return LogLevel::Info;
    if (text == "debug") return LogLevel::Debug;
    return std::nullopt;
}

const char* log_level_name(LogLevel level) {
    switch (level) {
        case LogLevel::Error: return "error";
        case LogLevel::Warn: return "warn";
        case LogLevel::Info: return "info";
        case LogLevel::Debug: return "debug";
    }
    return "info";
}

// The lock makes lookup and registration one step. Without it two threads could both miss the
// name, and spdlog throws when a name is registered twice.
std::shared_ptr<spdlog::logger> make_logger(const std::string& target) {
    std::lock_guard lock(g_loggers_mutex);
    if (auto existing = spdlog::get(target)) return existing;
    auto log = std::make_shared<spdlog::logger>(target, switch_sink());
    log->set_level(to_spdlog(g_level.load()));
    spdlog::register_logger(log);
    return log;
}

std::shared_ptr<spdlog::logger> logger() {
    static const auto log = [] {
        auto l = make_logger(kLogTarget);
        spdlog::set_default_logger(l);
        return l;
    }();
    return log;
}

void open_log(std::optional<std::filesystem::path> folder) {
    logger();  // the application's logger is the default one from here on
    if (!folder) {
        switch_sink()->set_target(nullptr);
        return;
    }
    switch_sink()->set_target(nullptr);  // close the old file before the new one opens
    switch_sink()->set_target(
        std::make_shared<RotatingLogSink>(*folder, kProductName, kLogRotateBytes, &g_file_enabled));
}

void close_log() { switch_sink()->set_target(nullptr); }

LogLevel max_level() { return g_level.load(); }

// The value is stored first so that a logger made later starts with it; apply_all then updates
// those already registered.
void set_max_level(LogLevel level) {
    g_level.store(level);
    logger();
    spdlog::apply_all([level](const std::shared_ptr<spdlog::logger>& l) { l->set_level(to_spdlog(level)); });
}

bool file_logging() { return g_file_enabled.load(); }
void set_file_logging(bool on) { g_file_enabled.store(on); }

Status log_configure(const std::string& level_text, bool file) {
    auto level = parse_log_level(level_text);
    if (!level) return CommandError("error.log.level", level_text);
    set_max_level(*level);
    set_file_logging(file);
    Json doc = Json::object();
    doc["level"] = log_level_name(*level);
    doc["file"] = file;
    if (auto err = write_config_file("diagnostics.json", doc.dump())) return CommandError("error.log.path", *err);
    return ok_status();
}

// A missing file sets only the level and writes nothing, while text that is not JSON changes
// nothing at all.
void load_diagnostics() {
    auto text = read_config_file("diagnostics.json");
    if (!text) {
        set_max_level(LogLevel::Info);
        return;
    }
    Json doc = Json::parse(*text, nullptr, false);
    if (doc.is_discarded()) return;
    std::string level = "info";
    bool file = true;
    // Each key falls back on its own: {"level":"debug","file":1} gives debug with the file flag
    // true. An unknown level text such as "loud" makes log_configure return before it touches
    // either setting.
    if (doc.is_object()) {
        if (auto it = doc.find("level"); it != doc.end() && it->is_string()) level = it->get<std::string>();
        if (auto it = doc.find("file"); it != doc.end() && it->is_boolean()) file = it->get<bool>();
    }
    (void)log_configure(level, file);
}

// Unlike log_configure, an unrecognised level is not an error here but is logged as info. The
// message is passed as an argument, so braces inside it are not read as format fields.
void diag_log(const std::string& level_text, const std::string& message) {
    LogLevel level = LogLevel::Info;
    if (level_text == "warn") level = LogLevel::Warn;
    else if (level_text == "error") level = LogLevel::Error;
    else if (level_text == "debug") level = LogLevel::Debug;
    logger()->log(to_spdlog(level), "[renderer] {}", message);
}

// Builds the path without checking that the file exists. The name has to match the one the sink
// opens, <product>.log.
Result<std::string> log_file_path() {
    auto dir = log_dir();
    if (!dir) return CommandError("error.log.path", "log dir unavailable");
    return (*dir / (std::string(kProductName) + ".log")).string();
}

}  // namespace tidewire::app
