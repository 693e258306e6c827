/*
 * Presents a SimDevice as a serial device on a pseudo-terminal, so a client opens the terminal's
 * path as if it were a port. start creates the terminal, keeps its slave side open and sets it to
 * settings the device never accepts, then starts run on its own thread. run polls the master,
 * gathers bytes into frames with the device's own frame-length rule, and hands a frame to the
 * device only while the client's line settings match the device. send paces each answer at the
 * line's byte rate unless fullSpeed_ is set. When the device reports itself gone, run closes the
 * master as a pulled cable would, and stop wakes and joins the thread through the event
 * descriptor.
 */
#include "kvsim/SimSerialServer.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>

namespace kvsim {

namespace {

using Clock = std::chrono::steady_clock;

// A partial frame older than this is dropped, as a device's receiver does after a gap.
constexpr auto kFrameGap = std::chrono::milliseconds(50);

// Only 9600 and 38400 are mapped. Any other rate gives B0.
speed_t SpeedFor(int baud)
{
    switch (baud) {
    case 9600:
        return B9600;
    case 38400:
        return B38400;
    default:
        return B0;
    }
}

}  // namespace

SimSerialServer::SimSerialServer(std::shared_ptr<SimDevice> device) : device_(std::move(device)) {}

SimSerialServer::~SimSerialServer() { stop(); }

bool SimSerialServer::start(std::string* error)
{
    // A baud rate of 0 means the type has no serial line.
    if (kvwire::SerialBaudRate(device_->type()) == 0) {
        *error = "device type " + std::to_string(device_->type()) + " is not a serial device";
        return false;
    }
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
        *error = std::string("cannot create a pseudo-terminal: ") + std::strerror(errno);
        stop();
        return false;
    }
    char name[256];
    if (ptsname_r(master_, name, sizeof name) != 0) {
        *error = std::string("cannot name the pseudo-terminal: ") + std::strerror(errno);
        stop();
        return false;
    }
    slavePath_ = name;
    // Holding the slave open keeps the master from reporting a hang-up when the client closes its
    // side. It also lets lineMatches read the settings the client has set.
    holdSlave_ = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (holdSlave_ < 0) {
        *error = std::string("cannot open ") + name + ": " + std::strerror(errno);
        stop();
        return false;
    }
    // The line starts at 7 data bits, even parity and 1200 baud, which lineMatches never accepts.
    // Frames are therefore ignored until the client configures the line itself.
    termios t{};
    tcgetattr(holdSlave_, &t);
    cfmakeraw(&t);
    t.c_cflag = (t.c_cflag & ~CSIZE) | CS7 | PARENB;
    cfsetispeed(&t, B1200);
    cfsetospeed(&t, B1200);
    tcsetattr(holdSlave_, TCSANOW, &t);
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    wake_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wake_ < 0) {
        *error = std::string("cannot create an event: ") + std::strerror(errno);
        stop();
        return false;
    }
    // stopping_ is cleared before the thread starts, so a restart after stop does not end at once.
    stopping_ = false;
    thread_ = std::thread([this] { run(); });
    return true;
}

void SimSerialServer::stop()
{
    if (thread_.joinable()) {
        stopping_ = true;
        std::uint64_t one = 1;
        [[maybe_unused]] auto n = write(wake_, &one, sizeof one);
        thread_.join();
    }
    // Descriptors already at -1 are skipped, so stop also serves after a failed start and when
    // called twice.
    for (int* fd : {&master_, &holdSlave_, &wake_}) {
        if (*fd >= 0)
            close(*fd);
        *fd = -1;
    }
}

// Checks hungUp_ once per millisecond until it is set or the timeout passes.
bool SimSerialServer::waitHungUp(int timeoutMs) const
{
    auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!hungUp_) {
        if (Clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

bool SimSerialServer::lineMatches() const
{
    termios t{};
    if (tcgetattr(holdSlave_, &t) != 0)
        return false;
    speed_t want = SpeedFor(kvwire::SerialBaudRate(device_->type()));
    // Requires 8 data bits, no parity and one stop bit, at the device's speed in both directions.
    return cfgetospeed(&t) == want && cfgetispeed(&t) == want && (t.c_cflag & CSIZE) == CS8 &&
           !(t.c_cflag & PARENB) && !(t.c_cflag & CSTOPB);
}

void SimSerialServer::send(const std::vector<std::uint8_t>& answer, std::size_t frameSize,
                           Clock::time_point frameStart)
{
    if (fullSpeed_) {
        [[maybe_unused]] auto n = write(master_, answer.data(), answer.size());
        return;
    }
    // A byte takes ten bit times on the line (start bit, 8 data bits, stop bit). At 9600 baud that
    // is 10e9/9600 ≈ 1.04 ms.
    const auto byteTime = std::chrono::nanoseconds(10'000'000'000LL / kvwire::SerialBaudRate(device_->type()));
    // The command itself took its time on the line before the device could answer.
    auto t = frameStart + byteTime * static_cast<long>(frameSize);
    for (std::uint8_t b : answer) {
        t += byteTime;
        std::this_thread::sleep_until(t);
        if (write(master_, &b, 1) != 1)
            return;  // the client's input buffer is full or the line is gone: the rest is lost
    }
}

void SimSerialServer::run()
{
    std::vector<std::uint8_t> buffer;
    Clock::time_point frameStart{}, lastByte{};
    std::vector<std::uint8_t> answer;
    while (!stopping_) {
        if (device_->gone() && master_ >= 0) {
            // Hang up: the client's reads end and its writes fail, as with a pulled cable.
            close(master_);
            master_ = -1;
            hungUp_ = true;
        }
        pollfd fds[2] = {{wake_, POLLIN, 0}, {master_, POLLIN, 0}};
        // The 20 ms timeout makes the gone check and the frame gap run even when no input arrives.
        int r = poll(fds, master_ >= 0 ? 2 : 1, 20);
        if (r < 0 && errno != EINTR)
            break;
        if (fds[0].revents & POLLIN)
            break;
        if (master_ < 0)
            continue;
        auto now = Clock::now();
        if (fds[1].revents & POLLIN) {
            std::uint8_t chunk[512];
            ssize_t n = read(master_, chunk, sizeof chunk);
            if (n > 0) {
                // A frame's start time is when its first byte arrived.
                if (buffer.empty())
                    frameStart = now;
                buffer.insert(buffer.end(), chunk, chunk + n);
                bytesReceived_ += static_cast<std::size_t>(n);
                lastByte = now;
            }
        } else if (!buffer.empty() && now - lastByte > kFrameGap) {
            buffer.clear();
        }
        while (!buffer.empty()) {
            long length = device_->serialFrameLength(buffer.data(), buffer.size());
            // A negative length means the first byte cannot start a frame, so one byte is dropped
            // and parsing starts again at the next.
            if (length < 0) {
                buffer.erase(buffer.begin());
                continue;
            }
            // Zero, or a length longer than what is buffered, means the frame is still incomplete.
            if (length == 0 || static_cast<std::size_t>(length) > buffer.size())
                break;
            std::vector<std::uint8_t> frame(buffer.begin(), buffer.begin() + length);
            buffer.erase(buffer.begin(), buffer.begin() + length);
            // The frame is consumed even when the line does not match or the device gives no
            // answer.
            if (lineMatches() && device_->serialCommand(frame.data(), frame.size(), &answer))
                send(answer, frame.size(), frameStart);
            // A further frame already in the buffer is timed from the end of this answer.
            frameStart = Clock::now();
        }
    }
}

}  // namespace kvsim
