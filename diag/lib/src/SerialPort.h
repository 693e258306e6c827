#pragma once
// A serial port on termios. "COMn" (n = 1..4) is the path in the environment variable
// KVLIB_COMn when set, else /dev/ttyS(n-1). The port is held exclusively (flock) while
// open. Reads end when the requested count has arrived or the read time-out, a real
// deadline, has passed; fewer bytes than asked is not a failure at this level.

#include "kvlib/KvStatus.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace kvserial {

class SerialPort {
public:
    SerialPort() = default;
    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    static std::string PathForPort(int portNumber);

    // KVLIB_ERR_PORT_NOT_FOUND, KVLIB_ERR_ACCESS_DENIED (also when another program holds
    // the port) or KVLIB_ERR_OPEN_COM.
    KvStatus open(int portNumber);
    KvStatus openPath(const std::string& path);
    // Raw 8N1 at `baud` (9600 or 38400), no flow control, DTR and RTS on.
    // KVLIB_ERR_INIT_COM on failure.
    KvStatus configure(int baud);
    // KVLIB_ERR_CLOSE_COM when the system reports a failure; the port is closed all the same.
    KvStatus close();
    bool isOpen() const { return fd_ >= 0; }

    void setReadTimeout(int ms) { readTimeoutMs_ = ms; }
    int readTimeout() const { return readTimeoutMs_; }

    // Writes every byte; *written tells how many went out. KVLIB_ERR_WRITE_COM on failure.
    KvStatus write(const std::uint8_t* data, std::size_t size, std::size_t* written);
    // Reads up to `size` bytes until they are all there or the read time-out has passed.
    // KVLIB_ERR_READ_COM when the line fails or hangs up.
    KvStatus read(std::uint8_t* buffer, std::size_t size, std::size_t* got);
    // Reads and discards what is waiting in the input queue, one byte at a time.
    void purgeInput();

    int lastError() const { return lastError_; }

private:
    int fd_ = -1;
    int readTimeoutMs_ = 1000;
    int baud_ = 0;
    int lastError_ = 0;
};

}  // namespace kvserial
