/*
 * Opens, configures and drives a termios serial line for the library. open maps a port number from
 * 1 to 4 to a device path. openPath opens that path non-blocking, checks that it is a terminal and
 * takes an exclusive flock. configure then sets raw 8N1 at one of two speeds and records the baud
 * that write uses for its deadline. write and read both loop on the non-blocking descriptor and
 * wait in poll between tries, write against a deadline worked out from the byte count and read
 * against the read time-out, and each failure stores the system error number in lastError_ before
 * returning a library status.
 */
#include "SerialPort.h"

#include "Deadline.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace kvserial {

// Closing the descriptor also drops the flock taken in openPath; on a port that was never opened
// close returns success at once.
SerialPort::~SerialPort() { close(); }

std::string SerialPort::PathForPort(int portNumber)
{
    // Example: port 2 looks up KVLIB_COM2 and, when that is unset or set to nothing, falls back to
    // /dev/ttyS1.
    std::string variable = "KVLIB_COM" + std::to_string(portNumber);
    if (const char* path = std::getenv(variable.c_str()); path && *path)
        return path;
    return "/dev/ttyS" + std::to_string(portNumber - 1);
}

KvStatus SerialPort::open(int portNumber)
{
    // Only COM1 to COM4 are accepted, and the check comes before any environment lookup.
    if (portNumber < 1 || portNumber > 4)
        return KVLIB_ERR_PORT_NUMBER;
    return openPath(PathForPort(portNumber));
}

KvStatus SerialPort::openPath(const std::string& path)
{
    // A second open on the same object is refused, and the first descriptor stays in use.
    if (fd_ >= 0)
        return KVLIB_ERR_DEVICE_IS_OPEN;
    // The read and write loops rely on O_NONBLOCK, since it makes them see EAGAIN and wait in
    // poll. O_NOCTTY keeps the port from becoming the process's controlling terminal.
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        lastError_ = errno;
        // Errors meaning the path is not there map to not-found, permission and busy errors map to
        // access denied, and every other error maps to the generic open error.
        switch (lastError_) {
        case ENOENT:
        case ENXIO:
        case ENODEV:
        case ENOTDIR:
            return KVLIB_ERR_PORT_NOT_FOUND;
        case EACCES:
        case EPERM:
        case EBUSY:
            return KVLIB_ERR_ACCESS_DENIED;
        default:
            return KVLIB_ERR_OPEN_COM;
        }
    }
    // A regular file or any other non-terminal path is refused, because tcgetattr and the
    // modem-line ioctl below need a terminal.
    if (!isatty(fd)) {
        lastError_ = ENOTTY;
        ::close(fd);
        return KVLIB_ERR_OPEN_COM;
    }
    // Not shared: a second program (or a second open in this one) is refused.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        lastError_ = errno;
        ::close(fd);
        // EWOULDBLOCK means another holder has the lock, so it is reported as access denied, the
        // same as a busy port.
        return lastError_ == EWOULDBLOCK ? KVLIB_ERR_ACCESS_DENIED : KVLIB_ERR_OPEN_COM;
    }
    fd_ = fd;
    return KVLIB_ERR_SUCCESS;
}

KvStatus SerialPort::configure(int baud)
{
    if (fd_ < 0)
        return KVLIB_ERR_INIT_COM;
    speed_t speed;
    // Only the two speeds are mapped. Any other baud leaves the port open but unconfigured, with
    // baud_ unchanged.
    switch (baud) {
    case 9600:
        speed = B9600;
        break;
    case 38400:
        speed = B38400;
        break;
    default:
        return KVLIB_ERR_INIT_COM;
    }
    termios t{};
    if (tcgetattr(fd_, &t) != 0) {
        lastError_ = errno;
        return KVLIB_ERR_INIT_COM;
    }
    // cfmakeraw turns off echo, canonical mode and character translation. The flag lines after it
    // force 8 data bits, no parity, one stop bit and no hardware or software flow control.
    cfmakeraw(&t);
    t.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
    t.c_cflag |= CS8 | CREAD | CLOCAL;
    t.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK | ISTRIP);
    // With O_NONBLOCK this makes an empty line read as EAGAIN, so a read of 0 bytes means
    // the other side hung up.
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    // TCSANOW applies the settings at once, without waiting for pending output to drain.
    if (cfsetispeed(&t, speed) != 0 || cfsetospeed(&t, speed) != 0 || tcsetattr(fd_, TCSANOW, &t) != 0) {
        lastError_ = errno;
        return KVLIB_ERR_INIT_COM;
    }
    // DTR and RTS on; a pseudo-terminal has no modem lines and says so, which is fine.
    int lines = TIOCM_DTR | TIOCM_RTS;
    if (ioctl(fd_, TIOCMBIS, &lines) != 0 && errno != ENOTTY && errno != EINVAL) {
        lastError_ = errno;
        return KVLIB_ERR_INIT_COM;
    }
    // baud_ is stored only after full success. write sizes its deadline from it, and while it is 0
    // write allows just the extra second.
    baud_ = baud;
    return KVLIB_ERR_SUCCESS;
}

KvStatus SerialPort::close()
{
    if (fd_ < 0)
        return KVLIB_ERR_SUCCESS;
    // fd_ is cleared before ::close, so the port counts as closed even when close reports an
    // error. EINTR is not reported as a failure.
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) {
        lastError_ = errno;
        return KVLIB_ERR_CLOSE_COM;
    }
    return KVLIB_ERR_SUCCESS;
}

KvStatus SerialPort::write(const std::uint8_t* data, std::size_t size, std::size_t* written)
{
    *written = 0;
    if (fd_ < 0)
        return KVLIB_ERR_WRITE_COM;
    // No write time-out on the line, but a device that never takes the bytes must not hang
    // the caller: allow the time the bytes need on the line, plus a second.
    const int lineMs = baud_ > 0 ? static_cast<int>(size * 10 * 1000 / static_cast<std::size_t>(baud_)) : 0;
    kvlib::Deadline deadline(lineMs + 1000);
    while (*written < size) {
        ssize_t n = ::write(fd_, data + *written, size - *written);
        if (n > 0) {
            *written += static_cast<std::size_t>(n);
            continue;
        }
        // A signal interrupted the write before anything went out, so it is retried at once.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN) {
            lastError_ = errno;
            return KVLIB_ERR_WRITE_COM;
        }
        // After EAGAIN or a zero-byte write, the loop waits until the line can take more or the
        // deadline runs out.
        pollfd p{fd_, POLLOUT, 0};
        int r = poll(&p, 1, deadline.remainingMs());
        // A time-out, a poll error other than EINTR, or an error or hang-up flag on the descriptor
        // ends the write, with the bytes already sent counted in *written.
        if (r == 0 || (r < 0 && errno != EINTR) || (p.revents & (POLLERR | POLLHUP | POLLNVAL))) {
            lastError_ = r == 0 ? ETIMEDOUT : errno;
            return KVLIB_ERR_WRITE_COM;
        }
    }
    return KVLIB_ERR_SUCCESS;
}

KvStatus SerialPort::read(std::uint8_t* buffer, std::size_t size, std::size_t* got)
{
    *got = 0;
    if (fd_ < 0)
        return KVLIB_ERR_READ_COM;
    // One deadline covers the whole call, not each byte, so a slow trickle of bytes cannot stretch
    // the read past the time-out.
    kvlib::Deadline deadline(readTimeoutMs_);
    while (*got < size) {
        ssize_t n = ::read(fd_, buffer + *got, size - *got);
        if (n > 0) {
            *got += static_cast<std::size_t>(n);
            continue;
        }
        if (n == 0) {
            // End of file on a terminal: the other side hung up.
            lastError_ = EIO;
            return KVLIB_ERR_READ_COM;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN) {
            lastError_ = errno;
            return KVLIB_ERR_READ_COM;
        }
        // The deadline is checked before poll, so a spent deadline returns what has arrived
        // instead of polling with no time left.
        if (deadline.expired())
            break;
        pollfd p{fd_, POLLIN, 0};
        int r = poll(&p, 1, deadline.remainingMs());
        if (r < 0 && errno != EINTR) {
            lastError_ = errno;
            return KVLIB_ERR_READ_COM;
        }
        // If nothing arrives in the time left, the call returns success with *got possibly below
        // size, and the caller decides whether a short read matters.
        if (r == 0)
            break;
    }
    return KVLIB_ERR_SUCCESS;
}

void SerialPort::purgeInput()
{
    if (fd_ < 0)
        return;
    std::uint8_t byte;
    // The loop stops at the first read that does not return one byte: EAGAIN once the queue is
    // empty, an error, or end of file.
    while (::read(fd_, &byte, 1) == 1) {
    }
}

}  // namespace kvserial
