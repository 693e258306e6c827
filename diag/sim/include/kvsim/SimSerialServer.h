#pragma once
// Serves a simulated serial device on a pseudo-terminal. The library opens the slave
// side like any serial port; the server reads the frames written to it, lets the device
// answer and writes the answer back at the pace of the device's baud rate (10 bits a
// byte, the command's own bytes included) unless told to run at full speed.
//
// Like the hardware, the device only understands a line set to its baud rate with
// 8 data bits, no parity and 1 stop bit; on any other setting it stays silent. The
// slave starts out at 1200 baud, 7E1, so a client that forgets to set the line hears
// nothing. A device that goes away (SimDevice::setGone) hangs up the line for good.

#include "kvsim/SimDevice.h"

#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace kvsim {

class SimSerialServer {
public:
    explicit SimSerialServer(std::shared_ptr<SimDevice> device);
    ~SimSerialServer();
    SimSerialServer(const SimSerialServer&) = delete;
    SimSerialServer& operator=(const SimSerialServer&) = delete;

    // Opens the pseudo-terminal and starts serving; false with *error on failure.
    bool start(std::string* error);
    void stop();
    const std::string& slavePath() const { return slavePath_; }
    void setFullSpeed(bool on) { fullSpeed_ = on; }
    const std::shared_ptr<SimDevice>& device() const { return device_; }
    // Bytes that arrived on the line, known to the device or not.
    std::size_t bytesReceived() const { return bytesReceived_; }
    // After the device went away: waits until the line has been hung up.
    bool waitHungUp(int timeoutMs) const;

private:
    void run();
    bool lineMatches() const;
    void send(const std::vector<std::uint8_t>& answer, std::size_t frameSize,
              std::chrono::steady_clock::time_point frameStart);

    std::shared_ptr<SimDevice> device_;
    std::string slavePath_;
    int master_ = -1;
    int holdSlave_ = -1;  // keeps the line alive (and its settings) while no client has it open
    int wake_ = -1;
    std::atomic<bool> fullSpeed_{false};
    std::atomic<bool> stopping_{false};
    std::atomic<bool> hungUp_{false};
    std::atomic<std::size_t> bytesReceived_{0};
    std::thread thread_;
};

}  // namespace kvsim
