/*
 * Swaps a file for new content through a temporary sibling that a small owner class creates and
 * cleans up. The caller's two steps run on the sibling's descriptor, fill first and check second,
 * and a failure in either ends the call before the target changes. The owner's destructor does the
 * cleanup on each early return, so the error paths need no code of their own.
 */
#include "app/update/replace_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace tidewire::update {

namespace {

CommandError fail(const std::string& what, int err) {
    return CommandError("error.update", what + ": " + std::strerror(err));
}

// The temporary sibling: closed and deleted when dropped unless it was renamed.
class TempSibling {
public:
    explicit TempSibling(const std::filesystem::path& target) {
        // For a target named "app" the template is ".app.update-XXXXXX". mkostemp overwrites the
        // X's in place, so it needs a writable, NUL-terminated buffer.
        std::string templ = (target.parent_path() / ("." + target.filename().string() + ".update-XXXXXX")).string();
        std::vector<char> name(templ.begin(), templ.end());
        name.push_back('\0');
        fd_ = mkostemp(name.data(), O_CLOEXEC);
        if (fd_ >= 0)
            path_ = name.data();
        else
            error_ = errno;
    }
    ~TempSibling() {
        if (fd_ >= 0) ::close(fd_);
        if (!path_.empty()) ::unlink(path_.c_str());
    }
    TempSibling(const TempSibling&) = delete;
    TempSibling& operator=(const TempSibling&) = delete;

    int fd() const { return fd_; }
    int error() const { return error_; }
    const std::string& path() const { return path_; }
    // After the rename there is nothing left to delete.
    void renamed() { path_.clear(); }
    // Forgets the descriptor even when closing fails, so the destructor cannot close that number
    // twice. The path stays set, so the file is still deleted if the rename never happens.
    int close() {
        int rc = ::close(fd_);
        fd_ = -1;
        return rc;
    }

private:
    int fd_ = -1;
    int error_ = 0;
    std::string path_;
};

// Makes the rename itself durable. Failures are ignored because the new file is already in place
// by then.
void sync_folder(const std::filesystem::path& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

Status replace_file(const std::filesystem::path& given, const Replacement& steps) {
    // The real file, so that a link to it stays a link to the new version.
    std::error_code ec;
    auto target = std::filesystem::weakly_canonical(std::filesystem::absolute(given, ec), ec);
    if (ec) return fail("cannot find " + given.string(), ec.value());
    struct stat st {};
    if (::stat(target.c_str(), &st) != 0) return fail("cannot find " + target.string(), errno);
    if (!S_ISREG(st.st_mode)) return CommandError("error.update", target.string() + " is not a regular file");

    TempSibling temp(target);
    if (temp.fd() < 0) return fail("cannot write next to " + target.string(), temp.error());
    if (auto filled = steps.fill(temp.fd()); !filled.ok()) return filled;
    if (auto checked = steps.check(temp.fd()); !checked.ok()) return checked;

    // mkostemp creates the file with mode 0600, so without this step an executable target would
    // lose its execute bits. The mask drops the file type bits from st_mode.
    if (::fchmod(temp.fd(), st.st_mode & 07777) != 0) return fail("cannot set the new file's permissions", errno);
    // Must come before the rename, or a crash could leave the target's name on content that never
    // reached the disk.
    if (::fsync(temp.fd()) != 0) return fail("cannot flush the new file to disk", errno);
    if (temp.close() != 0) return fail("cannot close the new file", errno);
    if (::rename(temp.path().c_str(), target.c_str()) != 0) return fail("cannot replace " + target.string(), errno);
    temp.renamed();
    sync_folder(target.parent_path());
    return ok_status();
}

}  // namespace tidewire::update
