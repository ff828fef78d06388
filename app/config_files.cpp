#include "app/config_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

#include "core/common/errno_text.h"
#include "core/common/write_all.h"

namespace tidewire::app {

namespace fs = std::filesystem;

namespace {

// $VAR when it is an absolute path, else $HOME/<fallback>.
std::optional<fs::path> xdg_base(const char* var, const char* fallback) {
    if (const char* v = std::getenv(var); v && *v == '/') return fs::path(v);
    if (const char* home = std::getenv("HOME"); home && *home == '/') return fs::path(home) / fallback;
    return std::nullopt;
}

void fsync_folder(const fs::path& dir) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

void migrate_legacy(const fs::path& target, const std::string& name) {
    auto legacy = legacy_dir();
    if (!legacy) return;
    std::error_code ec;
    fs::path old = *legacy / name;
    if (!fs::is_regular_file(old, ec)) return;
    fs::create_directories(target.parent_path(), ec);
    if (!ec) {
        fs::rename(old, target, ec);
        if (ec) {
            std::error_code copy_ec;
            if (fs::copy_file(old, target, fs::copy_options::overwrite_existing, copy_ec)) {
                fs::remove(old, copy_ec);
            }
        }
    }
    // Succeeds only when the folder is now empty.
    fs::remove(*legacy, ec);
}

}  // namespace

std::optional<fs::path> config_dir() {
    auto base = xdg_base("XDG_CONFIG_HOME", ".config");
    if (!base) return std::nullopt;
    return *base / kAppIdentifier;
}

std::optional<fs::path> legacy_dir() {
    auto base = xdg_base("XDG_DATA_HOME", ".local/share");
    if (!base) return std::nullopt;
    return *base / kAppIdentifier;
}

std::optional<fs::path> data_dir() { return legacy_dir(); }

std::optional<fs::path> log_dir() {
    auto base = xdg_base("XDG_STATE_HOME", ".local/state");
    if (!base) return std::nullopt;
    return *base / kAppIdentifier / "logs";
}

std::optional<fs::path> config_path(const std::string& name) {
    auto dir = config_dir();
    if (!dir) return std::nullopt;
    fs::path path = *dir / name;
    std::error_code ec;
    bool exists = fs::exists(path, ec);
    if (exists || ec) return path;  // present, or cannot tell: use it as it is
    migrate_legacy(path, name);
    return path;
}

namespace {

// Removes temporary siblings of `target` that a crashed writer left behind:
// the old fixed "<name>.tmp" and unique "<name>.tmp.XXXXXX" files older than
// an hour (a younger one may belong to another instance's write in progress).
void sweep_stale_temporaries(const fs::path& target) {
    const std::string prefix = target.filename().string() + ".tmp";
    const auto cutoff = fs::file_time_type::clock::now() - std::chrono::hours(1);
    std::error_code ec;
    for (fs::directory_iterator it(target.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        if (name.size() != prefix.size() && name.size() != prefix.size() + 7) continue;
        std::error_code time_ec;
        const auto written = fs::last_write_time(it->path(), time_ec);
        if (time_ec || written > cutoff) continue;
        std::error_code remove_ec;
        fs::remove(it->path(), remove_ec);
    }
}

}  // namespace

std::optional<std::string> write_config_file(const std::string& name, const std::string& text) {
    auto path = config_path(name);
    if (!path) return std::string("config dir unavailable");
    std::error_code ec;
    fs::create_directories(path->parent_path(), ec);
    if (ec) return ec.message();

    // A sibling of its own for every write: two instances (or two threads)
    // writing the same file never share a temporary, and a reader only ever
    // opens a complete old or new file, as the rename replaces it whole.
    std::string tmp = path->string() + ".tmp.XXXXXX";
    int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0) return errno_text(errno);
    auto fail = [&](int err) -> std::optional<std::string> {
        ::unlink(tmp.c_str());
        return errno_text(err);
    };
    int err = write_all_fd(fd, text.data(), text.size());
    if (err == 0 && ::fsync(fd) != 0) err = errno;
    if (err != 0) {
        ::close(fd);
        return fail(err);
    }
    if (::close(fd) != 0) return fail(errno);
    if (::rename(tmp.c_str(), path->c_str()) != 0) return fail(errno);
    fsync_folder(path->parent_path());
    sweep_stale_temporaries(*path);
    return std::nullopt;
}

std::optional<std::string> read_whole_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream out;
    out << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return std::move(out).str();
}

std::optional<std::string> read_config_file(const std::string& name) {
    auto path = config_path(name);
    if (!path) return std::nullopt;
    std::error_code ec;
    if (!fs::is_regular_file(*path, ec)) return std::nullopt;
    return read_whole_file(*path);
}

}  // namespace tidewire::app
