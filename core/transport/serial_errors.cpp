/*
 * Turns the errno of a failed serial-port open into a CommandError. The errno picks the key first
 * and then the detail: a permission failure looks up the device's group and spells out how to join
 * it, a busy port is explained in words, and the rest carry the system's text alone. The errno
 * travels as a plain value, so the stat and group lookups made on the way cannot overwrite the
 * code being reported.
 */
#include "core/transport/serial_errors.h"

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <vector>

#include "core/common/errno_text.h"

namespace tidewire::transport {
namespace {

std::optional<std::string> group_of(const std::string& path) {
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    std::vector<char> scratch(4096);
    group entry{};
    group* found = nullptr;
    // ERANGE means the entry's strings did not fit, so the buffer doubles from 4096 bytes and
    // stops growing at 1048576. Any failure leaves `found` null, which the check below turns into
    // no group.
    while (::getgrgid_r(st.st_gid, &entry, scratch.data(), scratch.size(), &found) == ERANGE &&
           scratch.size() < (1u << 20))
        scratch.resize(scratch.size() * 2);
    if (found == nullptr || found->gr_name == nullptr) return std::nullopt;
    return std::string(found->gr_name);
}

std::string permission_detail(const std::string& path, int err) {
    std::string text = errno_text(err) + ": " + path;
    auto group = group_of(path);
    // A device owned by the group root gets the general advice, as does one whose group is
    // unknown, so the user is never told to join root.
    if (group && *group != "root") {
        return text + " belongs to the group \"" + *group +
               "\"; add your user to it (sudo usermod -aG " + *group +
               " $USER), then log out and in again";
    }
    return text + "; add your user to the group that owns the port (typically dialout), "
                  "then log out and in again";
}

}  // namespace

std::string_view serial_error_key(int err) {
    switch (err) {
        case EACCES:
        case EPERM: return "error.serial.permission";
        case EBUSY: return "error.serial.busy";
        case ENOENT:
        case ENODEV:
        case ENXIO: return "error.serial.missing";
        case EINVAL: return "error.serial.config";
        default: return "error.serial.io";
    }
}

CommandError serial_open_error(const std::string& path, int err) {
    std::string key(serial_error_key(err));
    if (err == EACCES || err == EPERM) return {key, permission_detail(path, err)};
    // Ports are opened exclusively, so busy means another program (or another
    // Tidewire window on the same account) has it open.
    if (err == EBUSY)
        return {key, errno_text(err) + ": " + path + " is already open in another program or Tidewire window"};
    return {key, errno_text(err)};
}

}  // namespace tidewire::transport
