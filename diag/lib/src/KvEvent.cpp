/*
 * Backs KvEvent with a non-blocking eventfd counter: set adds one, and reset drains the counter
 * with a single read. wait and isSet poll the descriptor for readability, which lasts while the
 * counter is non-zero.
 */
#include "KvEvent.h"

#include "Deadline.h"

#include <cerrno>
#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace kvlib {

KvEvent::KvEvent() : fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

KvEvent::~KvEvent()
{
    if (fd_ >= 0)
        close(fd_);
}

void KvEvent::set()
{
    std::uint64_t one = 1;
    // The counter only grows; a full counter is still "set", so EAGAIN is harmless.
    while (write(fd_, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void KvEvent::reset()
{
    std::uint64_t value;
    while (read(fd_, &value, sizeof value) < 0 && errno == EINTR) {
    }
}

bool KvEvent::isSet() const { return wait(0); }

bool KvEvent::wait(int timeoutMs) const
{
    Deadline deadline(timeoutMs);
    pollfd p{fd_, POLLIN, 0};
    for (;;) {
        // Each retry after EINTR asks the deadline again for its remaining time rather than
        // reusing timeoutMs.
        int r = poll(&p, 1, deadline.remainingMs());
        if (r >= 0)
            return r > 0 && (p.revents & POLLIN);
        if (errno != EINTR)
            return false;
    }
}

}  // namespace kvlib
