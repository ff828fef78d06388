// A throw-away home folder with the XDG variables pointing into it, so tests
// never touch the real user's files. Restores the environment afterwards.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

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

    std::filesystem::path root;

private:
    static constexpr const char* kVars[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"};
    std::vector<std::optional<std::string>> saved;
};

}  // namespace tidewire::testing
