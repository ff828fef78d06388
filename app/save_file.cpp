/*
 * Writes content into the folder named by TIDEWIRE_SAVE_DIR or passes it to the host's handler,
 * reporting failures on either route as error.save.
 */
#include "app/save_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "core/common/write_all.h"

namespace tidewire::app {

// Takes the text after the last dot: "a.tar.GZ" gives "gz" and "name." gives an empty text. The
// cast to unsigned char is needed because tolower is undefined for most negative values.
std::string save_filter_extension(const std::string& filename) {
    auto dot = filename.rfind('.');
    if (dot == std::string::npos) return {};
    std::string ext = filename.substr(dot + 1);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

std::string save_filter_label(const std::string& extension) { return "(*." + extension + ")"; }

// The file is emptied on opening, so a failed write can leave it partly written.
std::optional<std::string> write_whole_file(const std::string& path, const std::string& content) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return std::string(std::strerror(errno));
    if (const int err = write_all_fd(fd, content.data(), content.size())) {
        ::close(fd);
        return std::string(std::strerror(err));
    }
    // Some file systems report a delayed write error only at close, so its result counts as well.
    if (::close(fd) != 0) return std::string(std::strerror(errno));
    return std::nullopt;
}

Result<bool> save_with_dialog(const SaveHandler& host, const SaveRequest& request) {
    // An empty variable counts as unset.
    if (const char* dir = std::getenv("TIDEWIRE_SAVE_DIR"); dir && *dir) {
        // Only the bare name is used, so a suggested name cannot leave the folder.
        std::string name = std::filesystem::path(request.filename).filename().string();
        if (name.empty() || name == "." || name == "..") return CommandError("error.save", "invalid file name");
        auto path = (std::filesystem::path(dir) / name).string();
        if (auto err = write_whole_file(path, request.content)) return CommandError("error.save", *err);
        return true;
    }
    if (!host) return CommandError("error.save", "no save dialog available");
    auto r = host(request);
    if (!r.ok()) return CommandError("error.save", r.error().detail);
    return r.value();
}

}  // namespace tidewire::app
