// A throw-away home folder with the XDG variables pointing into it, so tests
// never touch the real user's files. Restores the environment afterwards.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/config_files.h"

namespace tidewire::testing {

class TempHome : public ::testing::Test {
protected:
    void SetUp() override {
        char templ[] = "/tmp/tw-home-XXXXXX";
        root = mkdtemp(templ);
        for (const char* var : kVars) {
            const char* v = std::getenv(var);
            saved.emplace_back(v ? std::optional<std::string>(v) : std::nullopt);
        }
        setenv("HOME", root.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
        setenv("XDG_STATE_HOME", (root / "state").c_str(), 1);
    }
    void TearDown() override {
        for (std::size_t i = 0; i < std::size(kVars); ++i) {
            if (saved[i]) setenv(kVars[i], saved[i]->c_str(), 1);
            else unsetenv(kVars[i]);
        }
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }

    // No folder can be resolved.
    void unresolvable() {
        for (const char* var : kVars) unsetenv(var);
    }

    std::filesystem::path config() const { return root / "config" / "com.tidewire.app"; }
    std::filesystem::path legacy() const { return root / "data" / "com.tidewire.app"; }
    std::filesystem::path logs() const { return root / "state" / "com.tidewire.app" / "logs"; }

    static void write(const std::filesystem::path& p, const std::string& text) {
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
    }
    static std::string read(const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Names in the config folder other than `keep` (left-over temporaries).
    std::vector<std::string> config_extras(const std::string& keep) const {
        std::vector<std::string> out;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(config(), ec)) {
            if (entry.path().filename() != keep) out.push_back(entry.path().filename().string());
        }
        return out;
    }

    std::filesystem::path root;

private:
    static constexpr const char* kVars[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"};
    std::vector<std::optional<std::string>> saved;
};

// While alive, files this process writes cannot grow past `bytes` (writes
// beyond fail with EFBIG, even for root): a way to make a write fail half-way.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        old_handler_ = signal(SIGXFSZ, SIG_IGN);
        rlimit lower = saved_;
        lower.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lower);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        signal(SIGXFSZ, old_handler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    sighandler_t old_handler_ = SIG_DFL;
};

}  // namespace tidewire::testing
