/*
 * Reads and writes the radio chip's diagnostic registers and empties a device's message buffers,
 * over either a serial port or USB control requests. Each operation first checks the channel, then
 * sends one settings request naming a sub-command, and accepts the answer only when its first byte
 * equals 0xFF minus that sub-command. A serial frame is always six bytes, with the register or
 * flag byte third. On USB the same byte goes in the high byte of the request value. Nothing here
 * locks or checks threads.
 */
#include "KvRf.h"

#include <cstring>

namespace kvrf {

using namespace kvwire;
using kvproto::DeviceChannel;

namespace {

// Types 60, 70 and 110 carry the radio chip; an interface behind a link is not reached.
KvStatus CheckRfType(const DeviceChannel& ch)
{
    // A matching type on the wrong connection kind, or without its open port or control handle,
    // reports not-open rather than unsupported.
    switch (ch.type) {
    case KV_TYPE_VEXA_COM:
        return ch.connection == KV_CONNECTION_SERIAL && ch.port != nullptr && ch.port->isOpen()
                   ? KVLIB_ERR_SUCCESS
                   : KVLIB_ERR_DEVICE_NOT_OPEN;
    case KV_TYPE_VEXA_USB:
    case KV_TYPE_RF_DATA_LINK:
        return ch.connection == KV_CONNECTION_USB && ch.control != nullptr ? KVLIB_ERR_SUCCESS
                                                                            : KVLIB_ERR_DEVICE_NOT_OPEN;
    case KV_TYPE_VEXA_RF:
        return KVLIB_ERR_FUNCTION_OVER_RF_NOT_ALLOWED;
    case KV_TYPE_OSTRAL:
    case KV_TYPE_OSTRAL_SLAVE:
    case KV_TYPE_VEXA_OSM:
    case KV_TYPE_IO_EXTENSION:
        return KVLIB_ERR_IF_FUNCTION_NOT_SUPPORT;
    default:
        return KVLIB_ERR_DEVICE_NOT_SUPPORTET;
    }
}

}  // namespace

KvStatus ReadDiagnose(const DeviceChannel& ch, std::uint8_t* buffer, std::size_t size, std::uint8_t reg)
{
    KvStatus status = CheckRfType(ch);
    if (status != KVLIB_ERR_SUCCESS)
        return status;
    if (buffer == nullptr)
        return KVLIB_ERR_INVALID_PARAM;
    // Rejects any size below kRfDiagnoseSize, because the whole answer is copied into the caller's
    // buffer.
    if (size <= kRfDiagnoseSize - 1)
        return KVLIB_ERR_IF_BUFFER_TOO_SMALL;
    std::uint8_t a[kRfDiagnoseSize];
    if (ch.connection == KV_CONNECTION_SERIAL) {
        // Six-byte serial frame: request, sub-command, register, then three zero bytes.
        const std::uint8_t frame[] = {kReqSettings, kSetRfRegisterRead, reg, 0, 0, 0};
        status = kvproto::SerialQuery(*ch.port, frame, sizeof frame, a, sizeof a);
    } else {
        // Over USB the register goes in the high byte of the request value and the sub-command in
        // the low byte; e.g. register 5 gives 0x05 << 8 | kSetRfRegisterRead.
        status = kvproto::UsbQuery(ch, kReqSettings, static_cast<std::uint16_t>(reg << 8 | kSetRfRegisterRead), 0, a,
                                   sizeof a);
    }
    if (status != KVLIB_ERR_SUCCESS)
        return status;
    // The device answers with the sub-command subtracted from 0xFF in the first byte; any other
    // value is treated as a wrong answer.
    if (a[0] != 0xFF - kSetRfRegisterRead)
        return KVLIB_ERR_WRONG_RETURN_VALUE;
    // The second byte is the radio's own status; any nonzero value is reported as an internal RF
    // error and nothing is copied.
    if (a[1] != 0)
        return KVLIB_ERR_RF_INTERNAL_1;
    // Copies the full answer, then clears the echo and status bytes so the caller sees only record
    // data from byte 2 on.
    std::memcpy(buffer, a, kRfDiagnoseSize);
    buffer[0] = 0;
    buffer[1] = 0;
    return KVLIB_ERR_SUCCESS;
}

KvStatus WriteDiagnose(const DeviceChannel& ch, std::uint8_t reg, std::uint16_t* value)
{
    KvStatus status = CheckRfType(ch);
    if (status != KVLIB_ERR_SUCCESS)
        return status;
    if (value == nullptr)
        return KVLIB_ERR_INVALID_PARAM;
    std::uint8_t a[kRfRegisterWriteAnswerSize];
    if (ch.connection == KV_CONNECTION_SERIAL) {
        // The 16-bit value goes low byte first into frame bytes 3 and 4.
        const std::uint8_t frame[] = {kReqSettings,
                                      kSetRfRegisterWrite,
                                      reg,
                                      static_cast<std::uint8_t>(*value),
                                      static_cast<std::uint8_t>(*value >> 8),
                                      0};
        status = kvproto::SerialQuery(*ch.port, frame, sizeof frame, a, sizeof a);
    } else {
        // On USB the value travels as its own request parameter instead of inside a frame.
        status = kvproto::UsbQuery(ch, kReqSettings, static_cast<std::uint16_t>(reg << 8 | kSetRfRegisterWrite),
                                   *value, a, sizeof a);
    }
    if (status != KVLIB_ERR_SUCCESS)
        return status;
    if (a[0] != 0xFF - kSetRfRegisterWrite)
        return KVLIB_ERR_WRONG_RETURN_VALUE;
    // The status byte is translated by RadioWriteStatus, and the read-back is taken only on
    // success.
    status = kvproto::RadioWriteStatus(a[1]);
    if (status == KVLIB_ERR_SUCCESS)
        *value = a[2];
    return status;
}

KvStatus ClearDeviceMessages(const DeviceChannel& ch, bool rfFlag)
{
    std::uint8_t a[2];
    KvStatus status;
    if (ch.type == KV_TYPE_VEXA_COM) {
        if (ch.connection != KV_CONNECTION_SERIAL || ch.port == nullptr || !ch.port->isOpen())
            return KVLIB_ERR_DEVICE_NOT_OPEN;
        // Bit 0 carries rfFlag and bit 1 is always set, so rfFlag true sends 3 and false sends 2.
        const std::uint8_t frame[] = {kReqSettings, kSetMessages, static_cast<std::uint8_t>((rfFlag ? 1 : 0) | 2),
                                      0, 0, 0};
        status = kvproto::SerialQuery(*ch.port, frame, sizeof frame, a, sizeof a);
    } else if (ch.type == KV_TYPE_VEXA_USB || ch.type == KV_TYPE_VEXA_RF || ch.type == KV_TYPE_RF_DATA_LINK) {
        if (ch.connection != KV_CONNECTION_USB || ch.control == nullptr)
            return KVLIB_ERR_DEVICE_NOT_OPEN;
        // USB always sends the value 3 and puts the RF sub-address in the high byte, so rfFlag is
        // not used here. VEXA_RF is accepted on this path, unlike in CheckRfType.
        status = kvproto::UsbQuery(ch, kReqSettings, static_cast<std::uint16_t>(ch.rfSubAddress << 8 | kSetMessages),
                                   3, a, sizeof a);
    } else {
        // The other models keep no message buffers.
        return KVLIB_ERR_SUCCESS;
    }
    if (status != KVLIB_ERR_SUCCESS)
        return status;
    // Only the echo byte is checked on this path; a[1] is not inspected.
    return a[0] == 0xFF - kSetMessages ? KVLIB_ERR_SUCCESS : KVLIB_ERR_WRONG_RETURN_VALUE;
}

}  // namespace kvrf
