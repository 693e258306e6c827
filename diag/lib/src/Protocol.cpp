/*
 * Implements the interface-device commands declared in Protocol.h on top of three transport steps:
 * SerialQuery (write a frame, read a fixed-size answer), UsbQuery (a vendor IN request with an
 * exact-length answer) and RfTunnel (a vendor request that forwards a sub-command to the interface
 * behind an RF Data Link). The channel-based commands first call RouteOf, which checks that the
 * channel's port or control handle is open and picks one of four routes from the connection and
 * type. Each command then refuses the routes it cannot serve and builds the frame or request for
 * the rest. Answers are checked by their echo byte where they carry one, then turned into status
 * codes through MapStatusByte with per-command tables, LinkStatus, RemoteStatus or
 * RadioWriteStatus. No state is kept between calls: everything comes from the DeviceChannel or
 * port passed in.
 */
#include "Protocol.h"

#include <algorithm>
#include <cstring>

namespace kvproto {

using namespace kvwire;

namespace {

// How a command reaches a device.
enum class Route {
    Usb,     // vendor requests on the device's own USB handle (types 60, 90)
    Rf,      // an RF Data Link and the interface behind it (types 80, 110)
    Serial,  // Vexa frames on a serial line (types 50, 70)
    Older,   // the older protocol only (types 10, 20)
};

// Fills *route only on success, so callers must not read it unless KVLIB_ERR_SUCCESS came back. A
// serial channel needs an open port and a USB channel a non-null control handle, and this is
// checked before the type. Any other connection value gives KVLIB_ERR_WRONG_PORT without looking
// at the type.
KvStatus RouteOf(const DeviceChannel& ch, Route* route)
{
    switch (ch.connection) {
    case KV_CONNECTION_SERIAL:
        if (ch.port == nullptr || !ch.port->isOpen())
            return KVLIB_ERR_DEVICE_NOT_OPEN;
        switch (ch.type) {
        case KV_TYPE_VEXA_COM:
        case KV_TYPE_VEXA_OSM:
            *route = Route::Serial;
            return KVLIB_ERR_SUCCESS;
        case KV_TYPE_OSTRAL:
        case KV_TYPE_OSTRAL_SLAVE:
            *route = Route::Older;
            return KVLIB_ERR_SUCCESS;
        default:
            return KVLIB_ERR_DEVICE_NOT_SUPPORTET;
        }
    case KV_CONNECTION_USB:
        if (ch.control == nullptr)
            return KVLIB_ERR_DEVICE_NOT_OPEN;
        switch (ch.type) {
        case KV_TYPE_VEXA_USB:
        case KV_TYPE_IO_EXTENSION:
            *route = Route::Usb;
            return KVLIB_ERR_SUCCESS;
        case KV_TYPE_VEXA_RF:
        case KV_TYPE_RF_DATA_LINK:
            *route = Route::Rf;
            return KVLIB_ERR_SUCCESS;
        default:
            return KVLIB_ERR_DEVICE_NOT_SUPPORTET;
        }
    default:
        return KVLIB_ERR_WRONG_PORT;
    }
}

// Commands the older models cannot execute are refused without sending anything.
constexpr KvStatus kNotSupported = KVLIB_ERR_IF_FUNCTION_NOT_SUPPORT;

// Order matters here. A command's extraLinkByte is tested before the fixed codes. An extraLinkByte
// of 0 switches the override off, since link 0 has already returned success. 255 means no
// connection only when the rules ask for it; otherwise it falls through to the generic device
// error like any other non-zero byte.
KvStatus LinkStatus(std::uint8_t link, const RfRules& rules)
{
    if (link == 0)
        return KVLIB_ERR_SUCCESS;
    if (rules.extraLinkByte != 0 && link == rules.extraLinkByte)
        return rules.extraLinkStatus;
    if (link == 217)
        return KVLIB_ERR_RF_TIMEOUT_1;
    if (link == 237)
        return KVLIB_ERR_IF_PROGRAM_IS_RUNNING;
    if (link == 255 && rules.noConnectionOn255)
        return KVLIB_ERR_RF_NO_CONNECTION;
    return KvDeviceErrorStatus(link);
}

// Polls the interface behind the link, treating link byte 255 as no connection. Remote status 0
// and 1 both count as success. Remote 255 gives KVLIB_ERR_RF_NO_CONNECTION, and any other value
// gives the generic device error, e.g. 236 gives KvDeviceErrorStatus(236).
KvStatus RfPollImpl(const DeviceChannel& ch)
{
    RfAnswer a;
    KvStatus status = RfTunnel(ch, kRfStatusPoll, 0, &a, RfRules{true, 0, 0});
    if (status != KVLIB_ERR_SUCCESS)
        return status;
    if (a.remoteStatus == 0 || a.remoteStatus == 1)
        return KVLIB_ERR_SUCCESS;
    return a.remoteStatus == 255 ? KVLIB_ERR_RF_NO_CONNECTION : KvDeviceErrorStatus(a.remoteStatus);
}

// Mode 0 is online whatever the program byte holds. Mode 1 needs a program number 0..2: (1, 2)
// gives PROGRAM_2_IS_RUNNING and (1, 3) gives KVLIB_ERR_IF_WRONG_PROG_NUMBER. Any other mode byte
// is refused as unsupported.
KvStatus ModeFromAnswer(std::uint8_t mode, std::uint8_t program)
{
    if (mode == 0)
        return KVLIB_INFO_ONLINE_MODUS;
    if (mode != 1)
        return KVLIB_ERR_IF_NOT_SUPPORTET_MODUS;
    switch (program) {
    case 0:
        return KVLIB_INFO_PROGRAM_0_IS_RUNNING;
    case 1:
        return KVLIB_INFO_PROGRAM_1_IS_RUNNING;
    case 2:
        return KVLIB_INFO_PROGRAM_2_IS_RUNNING;
    default:
        return KVLIB_ERR_IF_WRONG_PROG_NUMBER;
    }
}

// A one-byte status answer, on the serial line or by vendor request.
template <std::size_t N>
KvStatus StatusCommand(const DeviceChannel& ch, Route route, const std::uint8_t* frame, std::size_t frameSize,
                       int longMs, std::uint8_t request, std::uint16_t value, const std::array<StatusMap, N>& table)
{
    std::uint8_t b = 0;
    // The serial route uses only frame, frameSize and longMs. The USB route uses only request and
    // value, with index 0. Any route other than Serial goes to UsbQuery, so callers pass only
    // Serial or Usb.
    KvStatus status = route == Route::Serial ? SerialQuery(*ch.port, frame, frameSize, &b, 1, longMs)
                                             : UsbQuery(ch, request, value, 0, &b, 1);
    // A transport failure wins over the answer byte. Otherwise byte 1 is success, then the
    // command's table is searched, then the generic device error applies.
    return status != KVLIB_ERR_SUCCESS ? status : MapStatusByte(b, table);
}

// Start-command answer bytes that go beyond the generic mapping. Three different bytes all mean
// there is no program in the block.
const std::array<StatusMap, 5> kStartTable{{
    {232, KVLIB_ERR_IF_NO_PROGRAM},
    {243, KVLIB_ERR_IF_NO_PROGRAM},
    {244, KVLIB_ERR_IF_NO_PROGRAM},
    {237, KVLIB_ERR_IF_PROGRAM_IS_RUNNING},
    {251, KVLIB_ERR_DOWNLOAD_CRC},
}};
const std::array<StatusMap, 1> kStopTable{{{236, KVLIB_ERR_IF_NO_PROGRAM_IS_RUNNING}}};
// Set-active answer bytes; 252 and 255 report a wrong block or parameter rather than a generic
// device error.
const std::array<StatusMap, 5> kActiveTable{{
    {232, KVLIB_ERR_IF_NO_PROGRAM},
    {243, KVLIB_ERR_IF_NO_PROGRAM},
    {244, KVLIB_ERR_IF_NO_PROGRAM},
    {252, KVLIB_ERR_DOWNLOAD_WRONG_MEM_BLOCK},
    {255, KVLIB_ERR_DOWNLOAD_WRONG_PARAMETER},
}};
// Used both for the serial answer byte and for the USB status poll after a serial-settings write,
// so the two routes report the same codes.
const std::array<StatusMap, 3> kSerialSettingsTable{{
    {230, KVLIB_ERR_POWER_TOO_LOW},
    {235, KVLIB_ERR_IF_MEM_VERIFY},
    {255, KVLIB_ERR_IF_MEM_ADDRESS},
}};
// Empty table: only byte 1 is success, and every other byte becomes KvDeviceErrorStatus(b).
const std::array<StatusMap, 0> kNoTable{};

}  // namespace

// ---- Building blocks ------------------------------------------------------------------

KvStatus UsbQuery(const DeviceChannel& ch, std::uint8_t request, std::uint16_t value, std::uint16_t index,
                  std::uint8_t* answer, std::size_t size)
{
    std::size_t got = 0;
    KvStatus status = kvusb::VendorIn(ch.control, request, value, index, answer, size, &got);
    if (status != KVLIB_ERR_SUCCESS)
        return status;
    // A short answer is an error even when the transfer itself succeeded, so callers can index the
    // whole answer buffer. For example, asking for 5 bytes and getting 4 gives
    // KVLIB_ERR_DATA_UNDERRUN.
    return got == size ? KVLIB_ERR_SUCCESS : KVLIB_ERR_DATA_UNDERRUN;
}

KvStatus SerialQuery(kvserial::SerialPort& port, const std::uint8_t* frame, std::size_t frameSize,
                     std::uint8_t* answer, std::size_t answerSize, int longMs)
{
    std::size_t written = 0;
    // A partial write counts as a write failure, and nothing is read after it.
    if (port.write(frame, frameSize, &written) != KVLIB_ERR_SUCCESS || written != frameSize)
        return KVLIB_ERR_WRITE_COM;
    // 5000 gives 25 attempts, 12000 gives 60, and 100 gives max(1, 0) = 1.
    const int attempts = longMs > 0 ? std::max(1, longMs / 200) : 1;
    std::size_t got = 0;
    // Reads accumulate at answer + got, so a reply that arrives in pieces is put back together.
    // The loop stops early once the buffer is full.
    for (int i = 0; i < attempts && got < answerSize; ++i) {
        std::size_t n = 0;
        if (port.read(answer + got, answerSize - got, &n) != KVLIB_ERR_SUCCESS)
            return KVLIB_ERR_READ_COM;
        got += n;
    }
    // Silence is reported apart from a short answer. The probes use this to tell an absent device
    // from one that answered wrongly.
    if (got == 0)
        return KVLIB_ERR_READ_COM_NOTHING;
    return got == answerSize ? KVLIB_ERR_SUCCESS : KVLIB_ERR_READ_COM_NUMBER;
}

// The plain mapping with no command table.
KvStatus MapStatusByte(std::uint8_t b) { return MapStatusByte(b, kNoTable); }

KvStatus RfTunnel(const DeviceChannel& ch, std::uint8_t subCommand, std::uint16_t index, RfAnswer* answer,
                  const RfRules& rules)
{
    *answer = RfAnswer{};
    // Nothing is sent when no interface behind the link was found; *answer is already zeroed.
    if (ch.rfSubAddress == 0)
        return KVLIB_ERR_RF_NO_INTERFACE_MODULE_FOUND;
    std::uint8_t a[kRfAnswerSize];
    // value carries the sub-address in the high byte and the sub-command in the low byte; e.g.
    // sub-address 3 with sub-command 0x10 gives 0x0310.
    KvStatus status = UsbQuery(ch, kReqRfTunnel, static_cast<std::uint16_t>(ch.rfSubAddress << 8 | subCommand), index,
                               a, sizeof a);
    if (status != KVLIB_ERR_SUCCESS)
        return status;
    // The echo is the sub-command subtracted from 0xFF; e.g. sub-command 0x05 must come back as
    // 0xFA.
    if (a[0] != 0xFF - subCommand)
        return KVLIB_ERR_WRONG_RETURN_VALUE;
    // The link's own status in a[1] is judged first. A failing link leaves *answer zeroed.
    status = LinkStatus(a[1], rules);
    if (status != KVLIB_ERR_SUCCESS)
        return status;
    // a[2] is passed on unjudged, because commands differ in which remote values they accept.
    answer->remoteStatus = a[2];
    answer->data[0] = a[3];
    answer->data[1] = a[4];
    return KVLIB_ERR_SUCCESS;
}

KvStatus RemoteStatus(std::uint8_t s) { return s == 0 ? KVLIB_ERR_SUCCESS : KvDeviceErrorStatus(s); }

// ---- Commands -------------------------------------------------------------------------

KvStatus GetFirmwareVersion(const DeviceChannel& ch, std::uint32_t* version)
{
    *version = 0;
    Route route;
    KvStatus status = RouteOf(ch, &route);
    if (status != KVLIB_ERR_SUCCESS)
        return status;
    std::uint8_t a[5];
    // Older models are refused before anything is sent.
    if (route == Route::Older)
        return kNotSupported;
    if (route == Route::Serial) {
        // The serial frame carries the same request and sub-command that the USB route sends as
        // request and value.
        const std::uint8_t frame[] = {kReqSystem, kSysFirmware};
        status = SerialQuery(*ch.port, frame, sizeof frame, a, sizeof a);
    } else {
        // The link answers for itself; an interface behind it is reached only by radio.
        if (ch.type == KV_TYPE_VEXA_RF)
            return KVLIB_ERR_FUNCTION_OVER_RF_NOT_ALLOWED;
        // The 5-byte answer is the echo byte followed by the 4-byte version.
        status = UsbQuery(ch, kReqSystem, kSysFirmware, 0, a, sizeof a);
    }
    if (status != KVLIB_ERR_SUCCESS)
        return status;
    if (a[0] != 0xFF - kSysFirmware)
        return KVLIB_ERR_WRONG_RETURN_VALUE;
    *version = GetU32(a + 1);
    return KVLIB_ERR_SUCCESS;
}

KvStatus GetSerialNumbers(const DeviceChannel& ch, SerialNumbers* out)
{
    *out = SerialNumbers{};
    Route route;
    KvStatus status = RouteOf(ch, &route);
    if (status != KVLIB_ERR_SUCCESS)
        return status;
    if (route == Route::Older)
        return kNotSupported;
    // 14 bytes: the echo, three 4-byte numbers at offsets 1, 5 and 9, and the info byte at 13.
    std::uint8_t a[14];
    if (route == Route::Serial) {
        const std::uint8_t frame[] = {kReqSystem, kSysSerialNumbers};
        status = SerialQuery(*ch.port, frame, sizeof frame, a, sizeof a);
    } else {
        if (ch.type == KV_TYPE_VEXA_RF)
            return KVLIB_ERR_FUNCTION_OVER_RF_NOT_ALLOWED;
        status = UsbQuery(ch, kReqSystem, kSysSerialNumbers, 0, a, sizeof a);
    }
    // *out stays all zero on any failure, because it was cleared before the route check.
    if (status != KVLIB_ERR_SUCCESS)
        return status;
    if (a[0] != 0xFF - kSysSerialNumbers)
        return KVLIB_ERR_WRONG_RETURN_VALUE;
    for (int i = 0; i < 3; ++i)
        out->number[i] = GetU32(a + 1 + 4 * i);
    out->info = a[13];
    return KVLIB_ERR_SUCCESS;
}

KvStatus GetDeviceMode(const DeviceChannel& ch)
{
    Route route;
    KvStatus status = RouteOf(ch, &route);
    if (status != KVLIB_ERR_SUCCESS)
        return status;
    // The older protocol has no mode query, so it is reported as online without sending anything.
    if (route == Route::Older)
        return KVLIB_INFO_ONLINE_MODUS;
    // Covers both the link itself and an interface behind one. Link byte 255 means no connection.
    // A non-zero remote status fails before the data bytes are read as mode and program.
    if (route == Route::Rf) {
        RfAnswer a;
        status = RfTunnel(ch, kRfDeviceMode, 0, &a, RfRules{true, 0, 0});
        if (status != KVLIB_ERR_SUCCESS)
            return status;
        if (a.remoteStatus != 0)
            return RemoteStatus(a.remoteStatus);
        return ModeFromAnswer(a.data[0], a.data[1]);
    }
    // The answer holds the echo, the mode byte and the program byte.
    std::uint8_t a[3];
    if (route == Route::Serial) {
        const std::uint8_t frame[] = {kReqSystem, kSysDeviceMode};
        status = SerialQuery(*ch.port, frame, sizeof frame, a, sizeof a);
    } else {
        status = UsbQuery(ch, kReqSystem, kSysDeviceMode, 0, a, sizeof a);
    }
    if (status != KVLIB_ERR_SUCCESS)
        return status;
    if (a[0] != 0xFF - kSysDeviceMode)
        return KVLIB_ERR_WRONG_RETURN_VALUE;
    return ModeFromAnswer(a[1], a[2]);
}

KvStatus ResetOutputs(const DeviceChannel& ch)
{
    Route route;
    KvStatus status = RouteOf(ch, &route);
    if (status != KVLIB_ERR_SUCCESS)
        return status;
    switch (route) {
    case Route::Older: {
        // Both modules' outputs off; the device answers with its inputs, which are of no use here.
        const std::uint8_t frame[] = {kOldDigitalSlave, 0, 0};
        std::uint8_t a[2];
        return SerialQuery(*ch.port, frame, sizeof frame, a, sizeof a);
    }
    case Route::Serial: {
        const std::uint8_t frame[] = {kReqSystem, kSysResetOutputs};
        // longMs of 0 means one read attempt; the answer byte goes through the plain mapping.
        return StatusCommand(ch, route, frame, sizeof frame, 0, 0, 0, kNoTable);
    }
    case Route::Usb:
        return StatusCommand(ch, route, nullptr, 0, 0, kReqSystem, kSysResetOutputs, kNoTable);
    case Route::Rf: {
        RfAnswer a;
        // Here link byte 255 is not treated as no connection and falls to the generic device
        // error. Link byte 215 gives KVLIB_ERR_RF_NO_CONNECTION_C instead.
        status = RfTunnel(ch, kRfResetOutputs, 0, &a, RfRules{false, 215, KVLIB_ERR_RF_NO_CONNECTION_C});
        return status != KVLIB_ERR_SUCCESS ? status : RemoteStatus(a.remoteStatus);
    }
    }
    // Reached only if route holds none of the four enumerators.
    return KVLIB_ERR_DEVICE_NOT_SUPPORTET;
}

KvStatus SetCommMode(const DeviceChannel& ch, std::uint8_t mode, std::uint8_t parameter, std::uint16_t* result)
{
    *result = 0;
    Route route;
    KvStatus status = RouteOf(ch, &route);
    if (status != KVLIB_ERR_SUCCESS)
        return status;
    // A USB-only command. Serial devices get KVLIB_ERR_WRONG_PORT, not a not-supported code.
    if (route == Route::Serial || route == Route::Older)
        return KVLIB_ERR_WRONG_PORT;
    if (ch.type == KV_TYPE_IO_EXTENSION)
        return KVLIB_ERR_DEVICE_NOT_SUPPORTET;
    // index packs the parameter high and the mode low; e.g. mode 3 with parameter 2 gives 0x0203.
    const std::uint16_t index = static_cast<std::uint16_t>(parameter << 8 | mode);
    if (route == Route::Rf) {
        RfAnswer a;
        // Default rules apply, so link byte 255 becomes the generic device error.
        status = RfTunnel(ch, kRfCommMode, index, &a);
        if (status == KVLIB_ERR_SUCCESS)
            status = RemoteStatus(a.remoteStatus);
        if (status == KVLIB_ERR_SUCCESS)
            *result = GetU16(a.data);
        return status;
    }
    std::uint8_t a[3];
    status = UsbQuery(ch, kReqSystem, kSysCommMode, index, a, sizeof a);
    if (status != KVLIB_ERR_SUCCESS)
        return status;
    // On the direct USB route the first answer byte is a status byte, where 1 is success, not an
    // echo.
    status = MapStatusByte(a[0]);
    if (status == KVLIB_ERR_SUCCESS)
        *result = GetU16(a + 1);
    return status;
}

KvStatus SetDistanceSensorMode(const DeviceChannel& ch, std::uint8_t mode, const std::uint8_t* params)
{
    Route route;
    KvStatus status = RouteOf(ch, &route);
    if (status != KVLIB_ERR_SUCCESS)
        return status;
    switch (route) {
    case Route::Older:
        return kNotSupported;
    case Route::Serial: {
        // Only the serial COM type; the OSM type on a serial line is refused.
        if (ch.type != KV_TYPE_VEXA_COM)
            return kNotSupported;
        // The frame is the request, the value 1, the mode, then kDistanceParamSize parameter
        // bytes, so params must point at that many bytes.
        std::uint8_t frame[3 + kDistanceParamSize] = {kReqDistanceSensor, 1, mode};
        std::memcpy(frame + 3, params, kDistanceParamSize);
        return StatusCommand(ch, route, frame, sizeof frame, 0, 0, 0, kNoTable);
    }
    case Route::Usb:
        if (ch.type != KV_TYPE_VEXA_USB)
            return kNotSupported;
        // A host-to-device request brings no answer, so its outcome is read back with a status
        // poll.
        status = kvusb::VendorOut(ch.control, kReqDistanceSensor, 1, mode, params, kDistanceParamSize);
        return status != KVLIB_ERR_SUCCESS ? status : PollStatus(ch);
    case Route::Rf: {
        if (ch.rfSubAddress == 0)
            return KVLIB_ERR_RF_NO_INTERFACE_MODULE_FOUND;
        // The block starts with the mode; the brace list zero-fills the rest before the parameters
        // are copied in after it.
        std::uint8_t block[kRfWriteBlockSize] = {mode};
        std::memcpy(block + 1, params, kDistanceParamSize);
        status = kvusb::VendorOut(ch.control, kReqRfWrite,
                                  static_cast<std::uint16_t>(ch.rfSubAddress << 8 | kRfDistanceSensor), 0, block,
                                  sizeof block);
        // The outcome on the remote interface comes from the tunnel status poll.
        return status != KVLIB_ERR_SUCCESS ? status : RfPollImpl(ch);
    }
    }
    return KVLIB_ERR_DEVICE_NOT_SUPPORTET;
}

KvStatus PollStatus(const DeviceChannel& ch)
{
    Route route;
    KvStatus status = RouteOf(ch, &route);
    if (status != KVLIB_ERR_SUCCESS)
        return status;
    if (route == Route::Serial || route == Route::Older)
        return KVLIB_ERR_WRONG_PORT;
    // The link answers a poll for itself; the interface behind it answers by radio.
    if (ch.type == KV_TYPE_VEXA_RF)
        return RfPollImpl(ch);
    // Reached for the Usb route and for the RF Data Link itself. The answer byte goes through the
    // plain mapping, where 1 is success.
    std::uint8_t b = 0;
    status = UsbQuery(ch, kReqStatusPoll, 0, 0, &b, 1);
    return status != KVLIB_ERR_SUCCESS ? status : MapStatusByte(b);
}

KvStatus PollRemoteStatus(const DeviceChannel& ch)
{
    Route route;
    KvStatus status = RouteOf(ch, &route);
    if (status != KVLIB_ERR_SUCCESS)
        return status;
    // Only the Rf route has a remote to poll; everything else is KVLIB_ERR_WRONG_PORT.
    return route == Route::Rf ? RfPollImpl(ch) : KVLIB_ERR_WRONG_PORT;
}

void EndTransfer(const DeviceChannel& ch)
{
    // Serial channels have no transfer to end.
    if (ch.connection != KV_CONNECTION_USB)
        return;
    std::uint8_t b = 0;
    std::size_t got = 0;
    // value is rfSubAddress << 8, so it is 0 when no sub-address is set. Status and answer are
    // ignored, so the pipe reset always follows.
    kvusb::VendorIn(ch.control, kReqEndTransfer, static_cast<std::uint16_t>(ch.rfSubAddress << 8), 0, &b, 1, &got);
    kvusb::ResetPipe(ch.inPipe);
}

KvStatus GetProgramName(const DeviceChannel& ch, std::uint8_t block, std::uint8_t* name)
{
    // name must hold kProgramNameSize bytes. Clearing it first leaves it zeroed on every failure
    // path.
    std::memset(name, 0, kProgramNameSize);
    Route route;
    KvStatus status = RouteOf(ch, &route);
    if (status != KVLIB_ERR_SUCCESS)
        return status;
    // Refused for the older models and for the OSM and IO-extension types on any route.
    if (route == Route::Older || ch.type == KV_TYPE_VEXA_OSM || ch.type == KV_TYPE_IO_EXTENSION)
        return kNotSupported;
    if (route == Route::Rf) {
        // Two characters per radio request.
        for (std::size_t offset = 0; offset < kProgramNameSize; offset += 2) {
            RfAnswer a;
            // index packs the block high and the character offset low; e.g. block 1 at offset 6
            // gives 0x0106.
            status = RfTunnel(ch, kRfProgramName, static_cast<std::uint16_t>(block << 8 | offset), &a);
            if (status == KVLIB_ERR_SUCCESS)
                status = RemoteStatus(a.remoteStatus);
            if (status != KVLIB_ERR_SUCCESS) {
                // A failure part-way clears the characters already copied, so the caller never
                // sees a partial name.
                std::memset(name, 0, kProgramNameSize);
                return status;
            }
            name[offset] = a.data[0];
            name[offset + 1] = a.data[1];
        }
        return KVLIB_ERR_SUCCESS;
    }
    std::uint8_t a[1 + kProgramNameSize];
    if (route == Route::Serial) {
        const std::uint8_t frame[] = {kReqProgramName, block};
        // A 5000 ms window, which means up to 25 read attempts.
        status = SerialQuery(*ch.port, frame, sizeof frame, a, sizeof a, 5000);
    } else {
        status = UsbQuery(ch, kReqProgramName, block, 0, a, sizeof a);
    }
    if (status == KVLIB_ERR_SUCCESS)
        status = MapStatusByte(a[0]);
    if (status == KVLIB_ERR_SUCCESS)
        std::memcpy(name, a + 1, kProgramNameSize);
    return status;
}

KvStatus ReadSettingsBlock(const DeviceChannel& ch, std::uint8_t* block)
{
    std::memset(block, 0, kSettingsBlockSize);
    Route route;
    KvStatus status = RouteOf(ch, &route);
    if (status != KVLIB_ERR_SUCCESS)
        return status;
    if (route == Route::Older || ch.type == KV_TYPE_VEXA_OSM || ch.type == KV_TYPE_IO_EXTENSION)
        return kNotSupported;
    std::uint8_t a[kSettingsBlockSize];
    // For an interface behind a link, the block is built from the link's remote-info answer. The
    // echo byte is written here so that the shared echo check below passes.
    if (ch.type == KV_TYPE_VEXA_RF) {
        std::uint8_t info[kRfInfoSize];
        // ReadRfRemoteInfo refuses a sub-address of 0 or above 8 as an invalid parameter.
        status = ReadRfRemoteInfo(ch, ch.rfSubAddress, info);
        if (status != KVLIB_ERR_SUCCESS)
            return status;
        a[0] = 0xFF - kSetReadBlock;
        // The 4 RF firmware bytes are copied in the order the info answer holds them.
        std::memcpy(a + 1, info + kRfInfoRfFirmware, 4);
        a[5] = info[kRfInfoRfFlags];
        a[6] = info[kRfInfoRfChannel];
        a[7] = info[kRfInfoRfMember];
    } else if (route == Route::Serial) {
        // The serial frame pads the request to six bytes with zeros.
        const std::uint8_t frame[] = {kReqSettings, kSetReadBlock, 0, 0, 0, 0};
        status = SerialQuery(*ch.port, frame, sizeof frame, a, sizeof a);
    } else {
        status = UsbQuery(ch, kReqSettings, kSetReadBlock, 0, a, sizeof a);
    }
    if (status != KVLIB_ERR_SUCCESS)
        return status;
    if (a[0] != 0xFF - kSetReadBlock)
        return KVLIB_ERR_WRONG_RETURN_VALUE;
    std::memcpy(block, a, kSettingsBlockSize);
    return KVLIB_ERR_SUCCESS;
}

// Unlike MapStatusByte, 0 is success here, and 1 would become a device error.
KvStatus RadioWriteStatus(std::uint8_t b)
{
    switch (b) {
    case 0:
        return KVLIB_ERR_SUCCESS;
    case 221:
        return KVLIB_ERR_RF_WRONG_SUB_CHANNEL;
    case 222:
        return KVLIB_ERR_RF_WRONG_CHANNEL;
    case 223:
        return KVLIB_ERR_RF_NOT_INSTALLED;
    default:
        return KvDeviceErrorStatus(b);
    }
}

KvStatus WriteSettingsBlock(const DeviceChannel& ch, std::uint8_t flags, std::uint8_t channel, std::uint8_t member)
{
    Route route;
    KvStatus status = RouteOf(ch, &route);
    if (status != KVLIB_ERR_SUCCESS)
        return status;
    // Only the interface behind a link is refused here. The link itself takes the Rf route with
    // another type and goes on to the USB request.
    if (ch.type == KV_TYPE_VEXA_RF)
        return KVLIB_ERR_FUNCTION_OVER_RF_NOT_ALLOWED;
    if (route == Route::Older || ch.type == KV_TYPE_VEXA_OSM || ch.type == KV_TYPE_IO_EXTENSION)
        return kNotSupported;
    std::uint8_t a[2];
    if (route == Route::Serial) {
        const std::uint8_t frame[] = {kReqSettings, kSetWriteBlock, flags, channel, member, 0};
        status = SerialQuery(*ch.port, frame, sizeof frame, a, sizeof a);
    } else {
        // value packs the flags high and the sub-command low. index packs the member high and the
        // channel low; e.g. channel 5 with member 2 gives 0x0205.
        status = UsbQuery(ch, kReqSettings, static_cast<std::uint16_t>(flags << 8 | kSetWriteBlock),
                          static_cast<std::uint16_t>(member << 8 | channel), a, sizeof a);
    }
    if (status != KVLIB_ERR_SUCCESS)
        return status;
    if (a[0] != 0xFF - kSetWriteBlock)
        return KVLIB_ERR_WRONG_RETURN_VALUE;
    // The answer is the echo byte followed by the radio's status byte.
    return RadioWriteStatus(a[1]);
}

std::array<std::uint8_t, kSerialSettingsDataSize> MakeSerialSettings(std::uint32_t serial2, std::uint32_t serial3,
                                                                     std::uint8_t info)
{
    // Zero-filled, so any bytes that no field writes stay 0. serial3 is not stored in the data; it
    // only enters the checksum. The info word is info OR'd with kSerialSettingsMarker.
    std::array<std::uint8_t, kSerialSettingsDataSize> data{};
    PutU32(&data[kSerialSettingsSerial2], serial2);
    PutU16(&data[kSerialSettingsCrc], SerialSettingsCrc(serial2, serial3, info));
    PutU32(&data[kSerialSettingsInfo], kSerialSettingsMarker | info);
    return data;
}

KvStatus WriteSerialSettings(const DeviceChannel& ch, const std::uint8_t* data)
{
    Route route;
    KvStatus status = RouteOf(ch, &route);
    if (status != KVLIB_ERR_SUCCESS)
        return status;
    if (ch.type == KV_TYPE_VEXA_RF)
        return KVLIB_ERR_FUNCTION_OVER_RF_NOT_ALLOWED;
    // Unlike the program and settings commands, the IO extension is accepted here.
    if (route == Route::Older || ch.type == KV_TYPE_VEXA_OSM)
        return kNotSupported;
    // data must hold kSerialSettingsDataSize bytes. The same frame (request, value, data) is
    // written on serial and sent as the payload on USB.
    std::uint8_t frame[2 + kSerialSettingsDataSize] = {kReqSerialSettings, kSerialSettingsValue};
    std::memcpy(frame + 2, data, kSerialSettingsDataSize);
    if (route == Route::Serial) {
        std::uint8_t a[2];
        // A 12000 ms window gives up to 60 read attempts for the flash write.
        status = SerialQuery(*ch.port, frame, sizeof frame, a, sizeof a, 12000);
        if (status != KVLIB_ERR_SUCCESS)
            return status;
        if (a[0] != 0xFF - kSerialSettingsValue)
            return KVLIB_ERR_WRONG_RETURN_VALUE;
        return MapStatusByte(a[1], kSerialSettingsTable);
    }
    // Writing the device's flash takes long: a longer pipe time-out for this one request.
    std::uint32_t saved = 0;
    // The current time-out is saved so it can be put back. If it cannot be read, nothing is
    // changed or sent.
    status = kvusb::GetPipeTimeout(ch.control, &saved);
    if (status != KVLIB_ERR_SUCCESS)
        return status;
    status = kvusb::SetPipeTimeout(ch.control, 22000);
    if (status == KVLIB_ERR_SUCCESS)
        status = kvusb::VendorOut(ch.control, kReqSerialSettings, kSerialSettingsValue, 0, frame, sizeof frame);
    // The time-out is restored whether or not the set or the write succeeded. A write failure is
    // reported in preference to a restore failure.
    KvStatus restored = kvusb::SetPipeTimeout(ch.control, saved);
    if (status != KVLIB_ERR_SUCCESS)
        return status;
    if (restored != KVLIB_ERR_SUCCESS)
        return restored;
    std::uint8_t b = 0;
    // The outcome of the write is read with a separate status poll and mapped through the settings
    // table.
    status = UsbQuery(ch, kReqStatusPoll, 0, 0, &b, 1);
    return status != KVLIB_ERR_SUCCESS ? status : MapStatusByte(b, kSerialSettingsTable);
}

KvStatus StartProgram(const DeviceChannel& ch, std::uint8_t block)
{
    Route route;
    KvStatus status = RouteOf(ch, &route);
    if (status != KVLIB_ERR_SUCCESS)
        return status;
    // Program control is refused over radio, both for the link and for the interface behind it.
    if (route == Route::Rf)
        return KVLIB_ERR_FUNCTION_OVER_RF_NOT_ALLOWED;
    if (route == Route::Older || ch.type == KV_TYPE_VEXA_OSM || ch.type == KV_TYPE_IO_EXTENSION)
        return kNotSupported;
    const std::uint8_t frame[] = {kSerStartProgram, block};
    // Serial sends the block in the frame and USB sends it as value. Serial allows a 5000 ms read
    // window.
    return StatusCommand(ch, route, frame, sizeof frame, 5000, kReqStartProgram, block, kStartTable);
}

KvStatus StopProgram(const DeviceChannel& ch)
{
    Route route;
    KvStatus status = RouteOf(ch, &route);
    if (status != KVLIB_ERR_SUCCESS)
        return status;
    if (route == Route::Older || ch.type == KV_TYPE_VEXA_OSM || ch.type == KV_TYPE_IO_EXTENSION)
        return kNotSupported;
    // The Rf route is reached by the link type here; the OSM and IO-extension types are already
    // refused.
    if (route == Route::Rf) {
        RfAnswer a;
        status = RfTunnel(ch, kRfStopProgram, 0, &a);
        // When remoteStatus is 0 the status is success, so returning it covers both early cases.
        if (status != KVLIB_ERR_SUCCESS || a.remoteStatus == 0)
            return status;
        // Remote 236 means no program is running; every other byte takes the generic device-error
        // mapping.
        return a.remoteStatus == 236 ? KVLIB_ERR_IF_NO_PROGRAM_IS_RUNNING : RemoteStatus(a.remoteStatus);
    }
    const std::uint8_t frame[] = {kSerStopProgram};
    // A quick command: one read attempt on serial.
    return StatusCommand(ch, route, frame, sizeof frame, 0, kReqStopProgram, 0, kStopTable);
}

KvStatus SetProgramActive(const DeviceChannel& ch, std::uint8_t block)
{
    Route route;
    KvStatus status = RouteOf(ch, &route);
    if (status != KVLIB_ERR_SUCCESS)
        return status;
    if (route == Route::Rf)
        return KVLIB_ERR_FUNCTION_OVER_RF_NOT_ALLOWED;
    if (route == Route::Older || ch.type == KV_TYPE_VEXA_OSM || ch.type == KV_TYPE_IO_EXTENSION)
        return kNotSupported;
    const std::uint8_t frame[] = {kSerSetActive, block};
    // Like StartProgram, a 5000 ms serial read window with the block as frame byte or USB value.
    return StatusCommand(ch, route, frame, sizeof frame, 5000, kReqSetActive, block, kActiveTable);
}

KvStatus ReadRfRemoteInfo(const DeviceChannel& ch, std::uint8_t subAddress, std::uint8_t* answer)
{
    std::memset(answer, 0, kRfInfoSize);
    Route route;
    KvStatus status = RouteOf(ch, &route);
    if (status != KVLIB_ERR_SUCCESS)
        return status;
    // Only the Rf route: a link or an interface behind one.
    if (route != Route::Rf)
        return kNotSupported;
    // Sub-addresses run from 1 to 8; 0 and 9 are refused before any request.
    if (subAddress < 1 || subAddress > 8)
        return KVLIB_ERR_INVALID_FUNCTION_PARAM;
    std::uint8_t a[kRfInfoSize];
    // value holds the sub-address high and the info sub-command low.
    status = UsbQuery(ch, kReqRfInfo, static_cast<std::uint16_t>(subAddress << 8 | kRfInfo), 0, a, sizeof a);
    if (status != KVLIB_ERR_SUCCESS)
        return status;
    if (a[0] != 0xFF - kRfInfo)
        return KVLIB_ERR_WRONG_RETURN_VALUE;
    // Default rules apply, so link byte 255 is a generic device error, not no connection.
    status = LinkStatus(a[1], RfRules{});
    if (status == KVLIB_ERR_SUCCESS)
        status = RemoteStatus(a[2]);
    if (status == KVLIB_ERR_SUCCESS)
        std::memcpy(answer, a, kRfInfoSize);
    return status;
}

// ---- Serial probes and the older protocol ---------------------------------------------

KvStatus ProbeOlderModel(kvserial::SerialPort& port)
{
    // The probe byte with two zero bytes; a device of the older protocol echoes the probe byte.
    const std::uint8_t frame[] = {kOldProbe, 0, 0};
    std::uint8_t b = 0;
    KvStatus status = SerialQuery(port, frame, sizeof frame, &b, 1);
    // Silence means no device on the line, while a wrong byte means something else answered.
    if (status == KVLIB_ERR_READ_COM_NOTHING)
        return KVLIB_ERR_DEVICE_NOT_FOUND;
    if (status != KVLIB_ERR_SUCCESS)
        return status;
    return b == kOldProbe ? KVLIB_ERR_SUCCESS : KVLIB_ERR_WRONG_RETURN_VALUE;
}

KvStatus ProbeOsmMode(kvserial::SerialPort& port)
{
    const std::uint8_t frame[] = {kOsmProbe, kOsmProbe};
    std::uint8_t b = 0;
    KvStatus status = SerialQuery(port, frame, sizeof frame, &b, 1);
    // Unlike the older-model probe, silence stays KVLIB_ERR_READ_COM_NOTHING.
    if (status != KVLIB_ERR_SUCCESS)
        return status;
    return b == kOsmProbeAnswer ? KVLIB_ERR_SUCCESS : KVLIB_ERR_WRONG_RETURN_VALUE;
}

KvStatus WakeUpVexa(kvserial::SerialPort& port, std::uint32_t* firmware)
{
    *firmware = 0;
    // The wake-up byte followed by 13 bytes copied from kWakeUpText, which must provide at least
    // 13.
    std::uint8_t frame[14] = {kSerWakeUp};
    std::memcpy(frame + 1, kWakeUpText, 13);
    std::uint8_t a[5];
    KvStatus status = SerialQuery(port, frame, sizeof frame, a, sizeof a);
    // As in the older-model probe, silence means no device and any other failure passes through.
    if (status == KVLIB_ERR_READ_COM_NOTHING)
        return KVLIB_ERR_DEVICE_NOT_FOUND;
    if (status != KVLIB_ERR_SUCCESS)
        return status;
    if (a[0] != kWakeUpAnswer)
        return KVLIB_ERR_WRONG_RETURN_VALUE;
    *firmware = GetU32(a + 1);
    return KVLIB_ERR_SUCCESS;
}

KvStatus OlderExchange(kvserial::SerialPort& port, OlderCycle kind, bool slave, std::uint8_t outputsMaster,
                       std::uint8_t outputsSlave, OlderAnswer* answer)
{
    *answer = OlderAnswer{};
    std::uint8_t command;
    switch (kind) {
    case OlderCycle::Digital:
        // The slave variants address both modules.
        command = slave ? kOldDigitalSlave : kOldDigital;
        break;
    case OlderCycle::AnalogX:
        command = slave ? kOldAnalogXSlave : kOldAnalogX;
        break;
    // Any kind other than Digital or AnalogX uses the AnalogY commands.
    default:
        command = slave ? kOldAnalogYSlave : kOldAnalogY;
        break;
    }
    const std::uint8_t frame[] = {command, outputsMaster, outputsSlave};
    const std::size_t inputs = slave ? 2 : 1;
    // One input byte per module, plus two analog bytes for the analog cycles. Slave AnalogX reads
    // 2 + 2 = 4 and master Digital reads 1, so a[4] fits every case.
    const std::size_t size = inputs + (kind == OlderCycle::Digital ? 0 : 2);
    std::uint8_t a[4];
    // Without a slave only the command and outputsMaster are sent; outputsSlave goes out only when
    // slave is set.
    KvStatus status = SerialQuery(port, frame, slave ? 3 : 2, a, size);
    if (status != KVLIB_ERR_SUCCESS)
        return status;
    answer->inputs[0] = a[0];
    if (slave)
        answer->inputs[1] = a[1];
    if (kind != OlderCycle::Digital)
        answer->analog = static_cast<std::uint16_t>(a[inputs] << 8 | a[inputs + 1]);
    return KVLIB_ERR_SUCCESS;
}

}  // namespace kvproto
