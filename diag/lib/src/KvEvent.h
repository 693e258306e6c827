#pragma once
// A manual-reset event on an eventfd: it stays set until reset, and its descriptor can be
// polled together with a device's descriptor, so a blocking read ends at once on a stop.

namespace kvlib {

class KvEvent {
public:
    KvEvent();
    ~KvEvent();
    KvEvent(const KvEvent&) = delete;
    KvEvent& operator=(const KvEvent&) = delete;

    bool valid() const { return fd_ >= 0; }
    void set();
    void reset();
    bool isSet() const;
    // Waits until the event is set or timeoutMs have passed (negative: no limit).
    bool wait(int timeoutMs) const;
    int fd() const { return fd_; }

private:
    int fd_ = -1;
};

}  // namespace kvlib
