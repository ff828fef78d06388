/*
 * Checks how an errno from opening a serial device becomes an error key and a detail text. The
 * first test runs a table through serial_error_key and serial_open_error, and the second looks at
 * the longer permission text, which depends on the device's group. Errno values are passed in
 * directly, so no real device is needed.
 */
#include <grp.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "core/transport/serial_errors.h"

namespace tidewire::transport {
namespace {

TEST(SerialErrors, KeyByErrnoKindDetailFromTheSystem) {
    struct Case {
        int err;
        const char* key;
    };
    const Case cases[] = {
        {EACCES, "error.serial.permission"}, {EPERM, "error.serial.permission"},
        {EBUSY, "error.serial.busy"},        {ENOENT, "error.serial.missing"},
        {ENODEV, "error.serial.missing"},    {ENXIO, "error.serial.missing"},
        {EINVAL, "error.serial.config"},     {EIO, "error.serial.io"},
        {ENOTTY, "error.serial.io"},         {EISDIR, "error.serial.io"},
        {EAGAIN, "error.serial.io"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(serial_error_key(c.err), c.key) << std::strerror(c.err);
        CommandError e = serial_open_error("/dev/ttyUSB0", c.err);
        EXPECT_EQ(e.code, c.key);
        if (c.err == EBUSY) {
            EXPECT_EQ(e.detail, std::string(std::strerror(c.err)) +
                                    ": /dev/ttyUSB0 is already open in another program or Tidewire window");
        } else if (c.err != EACCES && c.err != EPERM) {
            // Permission errors are left out here because their detail holds more than the
            // system's text; the next test checks it piece by piece.
            EXPECT_EQ(e.detail, std::strerror(c.err));
        }
    }
}

// Opening as root never fails with EACCES, so the detail is checked on a file
// given a group the way udev gives one to a serial device.
TEST(SerialErrors, PermissionDetailNamesDeviceGroupAndRemedy) {
    const group* g = ::getgrnam("dialout");
    // Not every system has a dialout group, and any existing group will do for the lookup by file.
    if (g == nullptr) g = ::getgrnam("daemon");
    ASSERT_NE(g, nullptr);
    // Copied at once, because getgrnam returns static storage that a later group lookup may
    // overwrite.
    const std::string group_name = g->gr_name;
    auto path = std::filesystem::temp_directory_path() / ("tidewire-perm-" + std::to_string(::getpid()));
    { std::FILE* f = std::fopen(path.c_str(), "w"); ASSERT_NE(f, nullptr); std::fclose(f); }
    // A uid of -1 leaves the owner unchanged. Without root, the caller must belong to the group
    // for this to succeed.
    ASSERT_EQ(::chown(path.c_str(), static_cast<uid_t>(-1), g->gr_gid), 0) << std::strerror(errno);

    CommandError e = serial_open_error(path, EACCES);
    EXPECT_EQ(e.code, "error.serial.permission");
    EXPECT_NE(e.detail.find(std::strerror(EACCES)), std::string::npos) << e.detail;
    EXPECT_NE(e.detail.find(path.string()), std::string::npos) << e.detail;
    EXPECT_NE(e.detail.find("\"" + group_name + "\""), std::string::npos) << e.detail;
    EXPECT_NE(e.detail.find("log out and in again"), std::string::npos) << e.detail;
    std::filesystem::remove(path);

    // A device that is gone by now still gets the usual advice.
    CommandError gone = serial_open_error("/dev/tidewire-gone", EACCES);
    EXPECT_NE(gone.detail.find("/dev/tidewire-gone"), std::string::npos);
    // There is no file to take a group from, so the advice has to name dialout itself.
    EXPECT_NE(gone.detail.find("dialout"), std::string::npos);
}

}  // namespace
}  // namespace tidewire::transport
