/*
 * Implements a named lock that marks a device as in use for the effective user. acquire checks
 * that the lock directory exists and belongs to this user, turns the name into a plain file name,
 * opens or creates that file and takes a non-blocking exclusive flock on it. The open descriptor
 * kept in fd_ is what holds the lock. release unlocks and closes it but leaves the file in place,
 * and the destructor calls release.
 */
#include "DeviceLock.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kvlib {

namespace {

// The directory must be ours and no link, or another user could steer our lock files.
bool EnsurePrivateDirectory(const std::string& path)
{
    // An existing entry is accepted here; the lstat below decides whether it may be used.
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st{};
    if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid())
        return false;
    return true;
}

// Only letters, digits, '_', '-' and '.' are kept and everything else becomes '_', so a name
// cannot leave the directory; e.g. "../x" gives ".._x", and the leading dot then gets a '_'
// prefix: "_.._x.lock".
std::string SafeFileName(const std::string& name)
{
    std::string out;
    for (char c : name) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                  c == '-' || c == '.';
        out += ok ? c : '_';
    }
    if (out.empty() || out[0] == '.')
        out.insert(out.begin(), '_');
    return out + ".lock";
}

}  // namespace

DeviceLock::~DeviceLock() { release(); }

std::string DeviceLock::Directory()
{
    if (const char* dir = std::getenv("KVLIB_LOCK_DIR"); dir && *dir)
        return dir;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
        return std::string(runtime) + "/kvlib";
    return "/tmp/kvlib-" + std::to_string(geteuid());
}

KvStatus DeviceLock::acquire(const std::string& name)
{
    if (fd_ >= 0)
        return KVLIB_ERR_USB_DEVICE_IS_IN_USE;
    std::string dir = Directory();
    if (!EnsurePrivateDirectory(dir))
        return KVLIB_ERR_USB_MUT0;
    int fd = open((dir + "/" + SafeFileName(name)).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return KVLIB_ERR_USB_MUT0;
    // With LOCK_NB a lock held elsewhere fails at once with EWOULDBLOCK and is reported as in use;
    // any other failure counts as a lock file that cannot be used.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int error = errno;
        close(fd);
        return error == EWOULDBLOCK ? KVLIB_ERR_USB_DEVICE_IS_IN_USE : KVLIB_ERR_USB_MUT0;
    }
    fd_ = fd;
    return KVLIB_ERR_SUCCESS;
}

KvStatus DeviceLock::release()
{
    if (fd_ < 0)
        return KVLIB_ERR_USB_MUT1;
    int fd = fd_;
    fd_ = -1;
    // The file stays: removing it would let a second locker slip in on a fresh file.
    KvStatus status = KVLIB_ERR_SUCCESS;
    if (flock(fd, LOCK_UN) != 0)
        status = KVLIB_ERR_USB_MUT2;
    if (close(fd) != 0 && status == KVLIB_ERR_SUCCESS)
        status = KVLIB_ERR_USB_MUT3;
    return status;
}

}  // namespace kvlib
