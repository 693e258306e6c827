#pragma once
// The device command protocol: the commands of the interface devices on their three
// paths (USB vendor requests, serial frames, the RF tunnel of an RF Data Link), with the
// answer conventions that turn answer bytes into status codes. The functions only see a
// DeviceChannel: they never know which USB back end or which serial line is behind it.
//
// They take no library lock; the callers hold the library lock (or are the transfer
// thread) as the operation requires. USB control requests take the USB lock themselves.

#include "SerialPort.h"
#include "UsbLayer.h"
#include "kvlib/KvProtocol.h"
#include "kvlib/KvStatus.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace kvproto {

// What a command needs to know of a device.
struct DeviceChannel {
    int type = 0;                              // device type code
    int connection = KV_CONNECTION_NONE;       // KV_CONNECTION_SERIAL or KV_CONNECTION_USB
    kvusb::UsbHandle* control = nullptr;       // USB: handle for control requests
    kvusb::UsbHandle* inPipe = nullptr;        // USB: handle bound to the IN pipe
    kvserial::SerialPort* port = nullptr;      // serial
    std::uint8_t rfSubAddress = 0;             // types 80, 110: the interface behind the link; 0 = none found
};

// ---- Building blocks ------------------------------------------------------------------

// A vendor request with an answer of exactly `size` bytes; KVLIB_ERR_DATA_UNDERRUN when
// the device sent fewer.
KvStatus UsbQuery(const DeviceChannel& ch, std::uint8_t request, std::uint16_t value, std::uint16_t index,
                  std::uint8_t* answer, std::size_t size);

// Writes `frame` and reads exactly `answerSize` bytes. With longMs > 0 (a command that
// takes long) the read is repeated up to longMs / 200 times, each waiting one port
// time-out. KVLIB_ERR_WRITE_COM, KVLIB_ERR_READ_COM, KVLIB_ERR_READ_COM_NOTHING (nothing
// came) or KVLIB_ERR_READ_COM_NUMBER (too few bytes came).
KvStatus SerialQuery(kvserial::SerialPort& port, const std::uint8_t* frame, std::size_t frameSize,
                     std::uint8_t* answer, std::size_t answerSize, int longMs = 0);

// Maps a status byte: 1 is success, then the command's own table, else 0xE0001F00 + b.
struct StatusMap {
    std::uint8_t byte;
    KvStatus status;
};
template <std::size_t N>
KvStatus MapStatusByte(std::uint8_t b, const std::array<StatusMap, N>& table);
KvStatus MapStatusByte(std::uint8_t b);

// A command through the RF tunnel (vendor request 0x50) to the interface at
// ch.rfSubAddress. The answer's first byte must be 0xFF - sub-command; its link status
// 217 gives KVLIB_ERR_RF_TIMEOUT_1, 237 KVLIB_ERR_IF_PROGRAM_IS_RUNNING, 255
// KVLIB_ERR_RF_NO_CONNECTION for the commands that say so (noConnectionOn255), a
// command's own extraLinkByte its extraLinkStatus; any other non-zero link status s
// 0xE0001F00 + s. The remote status is left for the command to judge, with the two data
// bytes.
struct RfAnswer {
    std::uint8_t remoteStatus = 0;
    std::uint8_t data[2] = {0, 0};
};
struct RfRules {
    bool noConnectionOn255 = false;
    std::uint8_t extraLinkByte = 0;
    KvStatus extraLinkStatus = 0;
};
KvStatus RfTunnel(const DeviceChannel& ch, std::uint8_t subCommand, std::uint16_t index, RfAnswer* answer,
                  const RfRules& rules = RfRules{});
// The remote status as most commands judge it: 0 success, else 0xE0001F00 + s.
KvStatus RemoteStatus(std::uint8_t s);

// ---- Commands -------------------------------------------------------------------------

// Firmware version, packed (GetKvFirmware2).
KvStatus GetFirmwareVersion(const DeviceChannel& ch, std::uint32_t* version);

struct SerialNumbers {
    std::uint32_t number[3] = {0, 0, 0};
    std::uint8_t info = 0;
};
// The three serial numbers and the info byte. On a wrong answer they are all zero.
KvStatus GetSerialNumbers(const DeviceChannel& ch, SerialNumbers* out);

// Device mode: KVLIB_INFO_ONLINE_MODUS, KVLIB_INFO_PROGRAM_n_IS_RUNNING, or a failure.
KvStatus GetDeviceMode(const DeviceChannel& ch);

// Sets the device's outputs to off.
KvStatus ResetOutputs(const DeviceChannel& ch);

// Communication mode (1 online, 3 messages) with its parameter; *result the device's answer.
KvStatus SetCommMode(const DeviceChannel& ch, std::uint8_t mode, std::uint8_t parameter, std::uint16_t* result);

// Distance sensors: the mode flag and the 8 parameter bytes that follow it.
KvStatus SetDistanceSensorMode(const DeviceChannel& ch, std::uint8_t mode, const std::uint8_t* params);

// Status poll after a host-to-device request: by vendor request to the device itself
// (types 60, 90, 110), or through the RF tunnel for an interface behind a link (type 80).
KvStatus PollStatus(const DeviceChannel& ch);
// The status poll through the RF tunnel, also for a link (type 110) and its interface.
KvStatus PollRemoteStatus(const DeviceChannel& ch);

// End of a USB transfer: request 0x21, then the IN pipe is reset. Nothing is checked.
void EndTransfer(const DeviceChannel& ch);

// Name of the program in block 0..2: 80 bytes (not terminated when all are used).
KvStatus GetProgramName(const DeviceChannel& ch, std::uint8_t block, std::uint8_t* name);

// The RF settings block in its 8-byte form: 0x7E, RF firmware (4 bytes, least significant
// first), RF flags, RF channel, RF member number. Type 80 reads it from the link's
// remote-info answer.
KvStatus ReadSettingsBlock(const DeviceChannel& ch, std::uint8_t* block);

// Writes the RF settings: flags byte, channel, member number.
KvStatus WriteSettingsBlock(const DeviceChannel& ch, std::uint8_t flags, std::uint8_t channel, std::uint8_t member);

// The 14 data bytes of the serial-number/settings write; MakeSerialSettings lays them out.
std::array<std::uint8_t, kvwire::kSerialSettingsDataSize> MakeSerialSettings(std::uint32_t serial2,
                                                                            std::uint32_t serial3,
                                                                            std::uint8_t info);
KvStatus WriteSerialSettings(const DeviceChannel& ch, const std::uint8_t* data);

KvStatus StartProgram(const DeviceChannel& ch, std::uint8_t block);
KvStatus StopProgram(const DeviceChannel& ch);
KvStatus SetProgramActive(const DeviceChannel& ch, std::uint8_t block);

// An RF Data Link's info on the interface at sub-address 1..8 (35 bytes). Success only
// when the answer starts with 0xFA and both status bytes are 0.
KvStatus ReadRfRemoteInfo(const DeviceChannel& ch, std::uint8_t subAddress, std::uint8_t* answer);

// ---- Serial probes and the older protocol ---------------------------------------------

// Older-model probe D2 00 00: success when 0xD2 comes back; KVLIB_ERR_WRONG_RETURN_VALUE
// for another byte, KVLIB_ERR_DEVICE_NOT_FOUND when nothing came.
KvStatus ProbeOlderModel(kvserial::SerialPort& port);
// OSM probe 04 04 (after the older-model probe): success when 0xFB comes back.
KvStatus ProbeOsmMode(kvserial::SerialPort& port);
// Wake-up of a serial Vexa Interface: success with the firmware version when '^' comes back.
KvStatus WakeUpVexa(kvserial::SerialPort& port, std::uint32_t* firmware);

enum class OlderCycle { Digital, AnalogX, AnalogY };
struct OlderAnswer {
    std::uint8_t inputs[2] = {0, 0};  // master, slave
    std::uint16_t analog = 0;         // AnalogX/AnalogY only
};
// One cycle of the older protocol: outputs out, inputs (and one analog value) in.
KvStatus OlderExchange(kvserial::SerialPort& port, OlderCycle kind, bool slave, std::uint8_t outputsMaster,
                       std::uint8_t outputsSlave, OlderAnswer* answer);

// Status byte of the settings and radio-register writes: 0 is success, 221..223 name the radio's
// refusals, anything else is a device error.
KvStatus RadioWriteStatus(std::uint8_t b);

// ---- Template definition ----------------------------------------------------------------

template <std::size_t N>
KvStatus MapStatusByte(std::uint8_t b, const std::array<StatusMap, N>& table)
{
    if (b == 1)
        return KVLIB_ERR_SUCCESS;
    for (const auto& row : table)
        if (row.byte == b)
            return row.status;
    return KvDeviceErrorStatus(b);
}

}  // namespace kvproto
