// Message exchange of the simulated interface: what the host sends in the frames' slots
// can come back, so a person can see messages travel both ways without hardware.

#include "kvsim/SimDevice.h"

namespace kvsim {

void SimDevice::setMessageEcho(bool on)
{
    std::lock_guard<std::mutex> lock(mutex_);
    echoMessages_ = on;
}

void SimDevice::routeMessage(const std::array<std::uint8_t, 7>& slot)
{
    // Bounded like the device's own buffer: a host that never reads loses the oldest.
    if (!echoMessages_)
        return;
    if (toHost_.size() >= 100)
        toHost_.pop_front();
    toHost_.push_back(slot);
}

}  // namespace kvsim
