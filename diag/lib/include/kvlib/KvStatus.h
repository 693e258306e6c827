/*
 * Gives every status a fixed 32-bit value and groups the values into ranges, mostly by the second
 * byte from the bottom: 0xE00000xx through 0xE0050000 for driver-layer codes, 0xE00011xx to
 * 0xE00012xx for the library's own device, lock, thread, download and program codes, then
 * 0xE00016xx for mode information, 0xE00018xx firmware, 0xE00019xx serial port, 0xE0001Axx RF,
 * 0xE0001Bxx to 0xE0001Dxx library and options, and 0xE0001Fxx for error bytes sent by the device.
 * KvDeviceErrorStatus builds that last range from a raw byte, so its results compare equal to the
 * named KVLIB_ERR_INTERFACE_xx constants. KvErrorString maps any value back to a name or text.
 * Because success is 0, any test against KVLIB_ERR_SUCCESS treats every other constant here as not
 * success, the information codes included.
 */
#pragma once
// Status codes of the interface library. Every operation returns one of these:
// 0 is success, everything else has the top three bits set. A platform error number
// (errno) may also come back unchanged as a status; it looks up as unknown.

#include <cstdint>

using KvStatus = std::uint32_t;

// Name (kind 0) or English text (any other kind) of a status code. Unknown codes give
// "UNKNOWN_ERROR" / "Unknown Error". The texts are static and must not be freed.
const char* KvErrorString(KvStatus code, int kind);

// Status for a device error byte b that a command does not map otherwise.
constexpr KvStatus KvDeviceErrorStatus(std::uint8_t b) { return 0xE0001F00u + b; }

// Success.
inline constexpr KvStatus KVLIB_ERR_SUCCESS = 0x00000000u;

// Statuses of the USB driver layer, passed through unchanged.
inline constexpr KvStatus KVLIB_ERR_CRC = 0xE0000001u;
// The driver-layer codes from 0xE0000001 count up by one to 0xE0000013; 0xE000000E has no name
// here, and 0xE000000F follows 0xE000000D directly.
inline constexpr KvStatus KVLIB_ERR_BTSTUFF = 0xE0000002u;
inline constexpr KvStatus KVLIB_ERR_DATA_TOGGLE_MISMATCH = 0xE0000003u;
inline constexpr KvStatus KVLIB_ERR_STALL_PID = 0xE0000004u;
inline constexpr KvStatus KVLIB_ERR_DEV_NOT_RESPONDING = 0xE0000005u;
inline constexpr KvStatus KVLIB_ERR_PID_CHECK_FAILURE = 0xE0000006u;
inline constexpr KvStatus KVLIB_ERR_UNEXPECTED_PID = 0xE0000007u;
inline constexpr KvStatus KVLIB_ERR_DATA_OVERRUN = 0xE0000008u;
inline constexpr KvStatus KVLIB_ERR_DATA_UNDERRUN = 0xE0000009u;
inline constexpr KvStatus KVLIB_ERR_RESERVED1 = 0xE000000Au;
inline constexpr KvStatus KVLIB_ERR_RESERVED2 = 0xE000000Bu;
inline constexpr KvStatus KVLIB_ERR_BUFFER_OVERRUN = 0xE000000Cu;
inline constexpr KvStatus KVLIB_ERR_BUFFER_UNDERRUN = 0xE000000Du;
inline constexpr KvStatus KVLIB_ERR_NOT_ACCESSED = 0xE000000Fu;
inline constexpr KvStatus KVLIB_ERR_FIFO = 0xE0000010u;
inline constexpr KvStatus KVLIB_ERR_XACT_ERROR = 0xE0000011u;
inline constexpr KvStatus KVLIB_ERR_BABBLE_DETECTED = 0xE0000012u;
inline constexpr KvStatus KVLIB_ERR_DATA_BUFFER_ERROR = 0xE0000013u;
// Stands on its own at 0xE0000030, outside the run of single-step codes that ends at 0xE0000013.
inline constexpr KvStatus KVLIB_ERR_ENDPOINT_HALTED = 0xE0000030u;
// From here the driver codes step by 0x100 (0xE0000100, 0xE0000200, ...) up to 0xE0000F00;
// 0xE0000500 is not named.
inline constexpr KvStatus KVLIB_ERR_NO_MEMORY = 0xE0000100u;
inline constexpr KvStatus KVLIB_ERR_INVALID_URB_FUNCTION = 0xE0000200u;
inline constexpr KvStatus KVLIB_ERR_INVALID_PARAMETER = 0xE0000300u;
inline constexpr KvStatus KVLIB_ERR_ERROR_BUSY = 0xE0000400u;
inline constexpr KvStatus KVLIB_ERR_INVALID_PIPE_HANDLE = 0xE0000600u;
inline constexpr KvStatus KVLIB_ERR_NO_BANDWIDTH = 0xE0000700u;
inline constexpr KvStatus KVLIB_ERR_INTERNAL_HC_ERROR = 0xE0000800u;
inline constexpr KvStatus KVLIB_ERR_ERROR_SHORT_TRANSFER = 0xE0000900u;
inline constexpr KvStatus KVLIB_ERR_BAD_START_FRAME = 0xE0000A00u;
inline constexpr KvStatus KVLIB_ERR_ISOCH_REQUEST_FAILED = 0xE0000B00u;
inline constexpr KvStatus KVLIB_ERR_FRAME_CONTROL_OWNED = 0xE0000C00u;
inline constexpr KvStatus KVLIB_ERR_FRAME_CONTROL_NOT_OWNED = 0xE0000D00u;
inline constexpr KvStatus KVLIB_ERR_NOT_SUPPORTED = 0xE0000E00u;
inline constexpr KvStatus KVLIB_ERR_INVALID_CONFIGURATION_DESCRIPTOR = 0xE0000F00u;
// Opens a second run counting by one from 0xE0001000 to 0xE000101D; 0xE0001019 has no name in it.
inline constexpr KvStatus KVLIB_ERR_FAILED = 0xE0001000u;
inline constexpr KvStatus KVLIB_ERR_INVALID_INBUFFER = 0xE0001001u;
inline constexpr KvStatus KVLIB_ERR_INVALID_OUTBUFFER = 0xE0001002u;
inline constexpr KvStatus KVLIB_ERR_OUT_OF_MEMORY = 0xE0001003u;
inline constexpr KvStatus KVLIB_ERR_PENDING_REQUESTS = 0xE0001004u;
inline constexpr KvStatus KVLIB_ERR_ALREADY_CONFIGURED = 0xE0001005u;
inline constexpr KvStatus KVLIB_ERR_NOT_CONFIGURED = 0xE0001006u;
inline constexpr KvStatus KVLIB_ERR_OPEN_PIPES = 0xE0001007u;
inline constexpr KvStatus KVLIB_ERR_ALREADY_BOUND = 0xE0001008u;
inline constexpr KvStatus KVLIB_ERR_NOT_BOUND = 0xE0001009u;
inline constexpr KvStatus KVLIB_ERR_DEVICE_NOT_PRESENT = 0xE000100Au;
inline constexpr KvStatus KVLIB_ERR_CONTROL_NOT_SUPPORTED = 0xE000100Bu;
inline constexpr KvStatus KVLIB_ERR_TIMEOUT = 0xE000100Cu;
inline constexpr KvStatus KVLIB_ERR_INVALID_RECIPIENT = 0xE000100Du;
inline constexpr KvStatus KVLIB_ERR_INVALID_TYPE = 0xE000100Eu;
inline constexpr KvStatus KVLIB_ERR_INVALID_IOCTL = 0xE000100Fu;
inline constexpr KvStatus KVLIB_ERR_INVALID_DIRECTION = 0xE0001010u;
inline constexpr KvStatus KVLIB_ERR_TOO_MUCH_ISO_PACKETS = 0xE0001011u;
inline constexpr KvStatus KVLIB_ERR_POOL_EMPTY = 0xE0001012u;
inline constexpr KvStatus KVLIB_ERR_PIPE_NOT_FOUND = 0xE0001013u;
inline constexpr KvStatus KVLIB_ERR_INVALID_ISO_PACKET = 0xE0001014u;
inline constexpr KvStatus KVLIB_ERR_OUT_OF_ADDRESS_SPACE = 0xE0001015u;
inline constexpr KvStatus KVLIB_ERR_INTERFACE_NOT_FOUND = 0xE0001016u;
inline constexpr KvStatus KVLIB_ERR_INVALID_DEVICE_STATE = 0xE0001017u;
// A separate value from KVLIB_ERR_INVALID_PARAMETER (0xE0000300) and
// KVLIB_ERR_INVALID_FUNCTION_PARAM (0xE0001105), so comparing against one of them does not match
// the others.
inline constexpr KvStatus KVLIB_ERR_INVALID_PARAM = 0xE0001018u;
inline constexpr KvStatus KVLIB_ERR_INVALID_POWER_STATE = 0xE000101Au;
inline constexpr KvStatus KVLIB_ERR_POWER_DOWN = 0xE000101Bu;
inline constexpr KvStatus KVLIB_ERR_VERSION_MISMATCH = 0xE000101Cu;
inline constexpr KvStatus KVLIB_ERR_SET_CONFIGURATION_FAILED = 0xE000101Du;
// Not the same value as KVLIB_ERR_SET_CONFIGURATION_FAILED (0xE000101D); a check for configuration
// failure has to name both.
inline constexpr KvStatus KVLIB_ERR_SET_CONFIG_FAILED = 0xE0002000u;
// Distinct from KVLIB_ERR_IF_BUFFER_TOO_SMALL (0xE00012E4), which sits in the library's program
// range.
inline constexpr KvStatus KVLIB_ERR_USBD_BUFFER_TOO_SMALL = 0xE0003000u;
inline constexpr KvStatus KVLIB_ERR_USBD_INTERFACE_NOT_FOUND = 0xE0004000u;
inline constexpr KvStatus KVLIB_ERR_INVALID_PIPE_FLAGS = 0xE0005000u;
// One of several timeouts with different values: 0xE000100C, 0xE0006000 here, 0xE00012AC for the
// thread wait and 0xE0001909 for the serial setup.
inline constexpr KvStatus KVLIB_ERR_USBD_TIMEOUT = 0xE0006000u;
inline constexpr KvStatus KVLIB_ERR_DEVICE_GONE = 0xE0007000u;
inline constexpr KvStatus KVLIB_ERR_STATUS_NOT_MAPPED = 0xE0008000u;
// These five step in bits 16..19: 0xE0010000, 0xE0020000, up to 0xE0050000.
inline constexpr KvStatus KVLIB_ERR_CANCELED = 0xE0010000u;
inline constexpr KvStatus KVLIB_ERR_ISO_NOT_ACCESSED_BY_HW = 0xE0020000u;
inline constexpr KvStatus KVLIB_ERR_ISO_TD_ERROR = 0xE0030000u;
inline constexpr KvStatus KVLIB_ERR_ISO_NA_LATE_USBPORT = 0xE0040000u;
inline constexpr KvStatus KVLIB_ERR_ISO_NOT_ACCESSED_LATE = 0xE0050000u;
// The only code with bit 27 set (top byte 0xE8, binary 1110 1000). It still has the top three bits
// set, so a mask test against 0xE0000000 catches it, but a test for a top byte equal to 0xE0 does
// not.
inline constexpr KvStatus KVLIB_ERR_INSUFFICIENT_RESOURCES = 0xE8001000u;

// Restrictions reported by the USB driver layer.
inline constexpr KvStatus KVLIB_ERR_VID_RESTRICTION = 0xE0001080u;
// The restriction codes run 0xE0001080 to 0xE0001087, above the driver run that ends at 0xE000101D
// but inside the same 0xE00010xx byte.
inline constexpr KvStatus KVLIB_ERR_ISO_RESTRICTION = 0xE0001081u;
inline constexpr KvStatus KVLIB_ERR_BULK_RESTRICTION = 0xE0001082u;
inline constexpr KvStatus KVLIB_ERR_EP0_RESTRICTION = 0xE0001083u;
inline constexpr KvStatus KVLIB_ERR_PIPE_RESTRICTION = 0xE0001084u;
inline constexpr KvStatus KVLIB_ERR_PIPE_SIZE_RESTRICTION = 0xE0001085u;
inline constexpr KvStatus KVLIB_ERR_CONTROL_RESTRICTION = 0xE0001086u;
inline constexpr KvStatus KVLIB_ERR_INTERRUPT_RESTRICTION = 0xE0001087u;

// Device list and library state.
inline constexpr KvStatus KVLIB_ERR_DEVICE_NOT_FOUND = 0xE0001100u;
// The device-list and state codes count up by one from 0xE0001100 to 0xE0001108, then continue in
// a separate run at 0xE0001281.
inline constexpr KvStatus KVLIB_ERR_SOME_DEVICES_ARE_OPEN = 0xE0001101u;
inline constexpr KvStatus KVLIB_ERR_DEVICE_IS_OPEN = 0xE0001102u;
inline constexpr KvStatus KVLIB_ERR_DEVICE_NOT_OPEN = 0xE0001103u;
inline constexpr KvStatus KVLIB_ERR_NO_SUCH_DEVICE_INSTANCE = 0xE0001104u;
inline constexpr KvStatus KVLIB_ERR_INVALID_FUNCTION_PARAM = 0xE0001105u;
inline constexpr KvStatus KVLIB_ERR_DESTROY_DEVICE_LIST = 0xE0001106u;
inline constexpr KvStatus KVLIB_ERR_USB_NOT_SUPPORTET_FROM_OS = 0xE0001107u;
inline constexpr KvStatus KVLIB_ERR_CLOSE_DEVICE = 0xE0001108u;
// The second run starts at low byte 0x81, not 0x80; 0xE0001280 has no name.
inline constexpr KvStatus KVLIB_ERR_DEVICE_NOT_SUPPORTET = 0xE0001281u;
inline constexpr KvStatus KVLIB_ERR_WRONG_DEVICE_NUMBER = 0xE0001282u;
inline constexpr KvStatus KVLIB_ERR_UNKNOWN_DEVICE_HANDLE = 0xE0001283u;
inline constexpr KvStatus KVLIB_ERR_WRONG_USB_HANDLE = 0xE0001284u;
inline constexpr KvStatus KVLIB_ERR_WRONG_PATHNAME = 0xE0001285u;
inline constexpr KvStatus KVLIB_ERR_LIB_IS_INITIALIZED = 0xE0001286u;
// A different value from KVLIB_ERR_USB_SUPPORT_IS_NOT_INITIALIZED (0xE000128B), which concerns USB
// support rather than the library as a whole.
inline constexpr KvStatus KVLIB_ERR_LIB_IS_NOT_INITIALIZED = 0xE0001287u;
inline constexpr KvStatus KVLIB_ERR_SERIAL_NR_UNKNOWN = 0xE0001288u;
inline constexpr KvStatus KVLIB_ERR_POWER_TOO_LOW = 0xE0001289u;
inline constexpr KvStatus KVLIB_ERR_WRONG_RETURN_VALUE = 0xE000128Au;
inline constexpr KvStatus KVLIB_ERR_USB_SUPPORT_IS_NOT_INITIALIZED = 0xE000128Bu;

// Device-in-use lock.
inline constexpr KvStatus KVLIB_ERR_USB_MUT0 = 0xE0001290u;
// The lock codes are 0xE0001290 to 0xE0001293 and then 0xE0001295; a range test from 0x90 to 0x95
// in the low byte would also include the unnamed 0xE0001294.
inline constexpr KvStatus KVLIB_ERR_USB_MUT1 = 0xE0001291u;
inline constexpr KvStatus KVLIB_ERR_USB_MUT2 = 0xE0001292u;
inline constexpr KvStatus KVLIB_ERR_USB_MUT3 = 0xE0001293u;
inline constexpr KvStatus KVLIB_ERR_USB_DEVICE_IS_IN_USE = 0xE0001295u;

// Transfer thread.
inline constexpr KvStatus KVLIB_ERR_THREAD_NOT_STARTABLE = 0xE00012A0u;
// The thread codes are consecutive from 0xE00012A0 to 0xE00012AE, with no gaps.
inline constexpr KvStatus KVLIB_ERR_THREAD_NOT_STARTABLE_X1 = 0xE00012A1u;
inline constexpr KvStatus KVLIB_ERR_THREAD_NOT_STARTABLE_X2 = 0xE00012A2u;
inline constexpr KvStatus KVLIB_ERR_THREAD_NOT_STARTABLE_X3 = 0xE00012A3u;
inline constexpr KvStatus KVLIB_ERR_OTHER_THREAD_FOR_SAME_DEVICE_IS_RUN = 0xE00012A4u;
inline constexpr KvStatus KVLIB_ERR_THREAD_IS_RUNNING = 0xE00012A5u;
inline constexpr KvStatus KVLIB_ERR_THREAD_NOT_RUNNING = 0xE00012A6u;
inline constexpr KvStatus KVLIB_ERR_THREAD_X1 = 0xE00012A7u;
inline constexpr KvStatus KVLIB_ERR_THREAD_X2 = 0xE00012A8u;
// The USB and serial forms of a thread transfer failure are separate: write and read on USB are
// 0xE00012A9 and 0xE00012AA, on the serial port 0xE00012AD and 0xE00012AE.
inline constexpr KvStatus KVLIB_ERR_THREAD_WRITE_USB = 0xE00012A9u;
inline constexpr KvStatus KVLIB_ERR_THREAD_READ_USB = 0xE00012AAu;
// Despite the name it is nonzero, so a comparison with KVLIB_ERR_SUCCESS reports it as a failure.
inline constexpr KvStatus KVLIB_ERR_THREAD_IS_NORMAL_STOPPED = 0xE00012ABu;
inline constexpr KvStatus KVLIB_ERR_THREAD_WAIT_TIMEOUT = 0xE00012ACu;
inline constexpr KvStatus KVLIB_ERR_THREAD_WRITE_COM = 0xE00012ADu;
inline constexpr KvStatus KVLIB_ERR_THREAD_READ_COM = 0xE00012AEu;

// Program download.
inline constexpr KvStatus KVLIB_ERR_DOWNLOAD = 0xE00012C0u;
// The download codes run from 0xE00012C0 to 0xE00012CD; 0xE00012CC is not named, so
// KVLIB_ERR_DOWNLOAD_CRC follows KVLIB_ERR_DOWNLOAD_BLOCK_NR with a gap of two.
inline constexpr KvStatus KVLIB_ERR_DOWNLOAD_WRONG_PARAMETER = 0xE00012C1u;
inline constexpr KvStatus KVLIB_ERR_DOWNLOAD_WRONG_MEM_BLOCK = 0xE00012C2u;
inline constexpr KvStatus KVLIB_ERR_DOWNLOAD_DATA_SIZE_IS_NULL = 0xE00012C3u;
inline constexpr KvStatus KVLIB_ERR_DOWNLOAD_DATA_SIZE_TOO_BIG = 0xE00012C4u;
inline constexpr KvStatus KVLIB_ERR_DOWNLOAD_DATA_SIZE = 0xE00012C5u;
inline constexpr KvStatus KVLIB_ERR_DOWNLOAD_ERASE = 0xE00012C6u;
inline constexpr KvStatus KVLIB_ERR_DOWNLOAD_F5 = 0xE00012C7u;
inline constexpr KvStatus KVLIB_ERR_DOWNLOAD_PROG_SNF1 = 0xE00012C8u;
inline constexpr KvStatus KVLIB_ERR_DOWNLOAD_PROG_SNF2 = 0xE00012C9u;
inline constexpr KvStatus KVLIB_ERR_DOWNLOAD_BLOCK = 0xE00012CAu;
inline constexpr KvStatus KVLIB_ERR_DOWNLOAD_BLOCK_NR = 0xE00012CBu;
// Unrelated to the driver-layer KVLIB_ERR_CRC (0xE0000001), even though both names speak of a CRC.
inline constexpr KvStatus KVLIB_ERR_DOWNLOAD_CRC = 0xE00012CDu;

// Programs and memory in the device.
inline constexpr KvStatus KVLIB_ERR_IF_NO_PROGRAM = 0xE00012E0u;
// The codes for programs and memory in the device count up by one from 0xE00012E0 to 0xE00012E9.
inline constexpr KvStatus KVLIB_ERR_IF_PROGRAM_IS_RUNNING = 0xE00012E1u;
inline constexpr KvStatus KVLIB_ERR_IF_NO_PROGRAM_IS_RUNNING = 0xE00012E2u;
inline constexpr KvStatus KVLIB_ERR_IF_WRONG_PROG_NUMBER = 0xE00012E3u;
inline constexpr KvStatus KVLIB_ERR_IF_BUFFER_TOO_SMALL = 0xE00012E4u;
inline constexpr KvStatus KVLIB_ERR_IF_MEM_ADDRESS = 0xE00012E5u;
inline constexpr KvStatus KVLIB_ERR_IF_MEM_VERIFY = 0xE00012E6u;
inline constexpr KvStatus KVLIB_ERR_IF_NOT_SUPPORTET_MODUS = 0xE00012E7u;
inline constexpr KvStatus KVLIB_ERR_IF_FUNCTION_NOT_SUPPORT = 0xE00012E8u;
// Last code of the 0xE00012xx range.
inline constexpr KvStatus KVLIB_ERR_FUNCTION_OVER_RF_NOT_ALLOWED = 0xE00012E9u;

// Device mode information: not failures, they report what the device is doing.
inline constexpr KvStatus KVLIB_INFO_PROGRAM_0_IS_RUNNING = 0xE0001600u;
// The running program's number is the offset from KVLIB_INFO_PROGRAM_0_IS_RUNNING. For example,
// 0xE0001602 minus 0xE0001600 gives program 2. Only 0 to 2 are named.
inline constexpr KvStatus KVLIB_INFO_PROGRAM_1_IS_RUNNING = 0xE0001601u;
inline constexpr KvStatus KVLIB_INFO_PROGRAM_2_IS_RUNNING = 0xE0001602u;
// Sits at 0xE0001620, apart from the program codes at 0xE0001600..0xE0001602. Like them, it is
// nonzero and so is not KVLIB_ERR_SUCCESS.
inline constexpr KvStatus KVLIB_INFO_ONLINE_MODUS = 0xE0001620u;

// Firmware update.
inline constexpr KvStatus KVLIB_FIRMWARE_UPDATE_FILE_WRONG_0 = 0xE0001800u;
// The firmware update codes are 0xE0001800 to 0xE0001804, consecutive.
inline constexpr KvStatus KVLIB_FIRMWARE_UPDATE_CRC = 0xE0001801u;
inline constexpr KvStatus KVLIB_FIRMWARE_UPDATE_FILE_OLD = 0xE0001802u;
inline constexpr KvStatus KVLIB_FIRMWARE_UPDATE_FILE_WRONG_1 = 0xE0001803u;
inline constexpr KvStatus KVLIB_FIRMWARE_UPDATE_FILE_WRONG_2 = 0xE0001804u;

// Serial port.
inline constexpr KvStatus KVLIB_ERR_PORT_NUMBER = 0xE0001900u;
// The serial port codes count up by one from 0xE0001900 to 0xE000190D, with no gaps.
inline constexpr KvStatus KVLIB_ERR_WRONG_PORT = 0xE0001901u;
inline constexpr KvStatus KVLIB_ERR_PORT_NUMBER_IS_NULL = 0xE0001902u;
inline constexpr KvStatus KVLIB_ERR_TYP = 0xE0001903u;
inline constexpr KvStatus KVLIB_ERR_PORT_NOT_FOUND = 0xE0001904u;
inline constexpr KvStatus KVLIB_ERR_ACCESS_DENIED = 0xE0001905u;
inline constexpr KvStatus KVLIB_ERR_OPEN_COM = 0xE0001906u;
inline constexpr KvStatus KVLIB_ERR_CLOSE_COM = 0xE0001907u;
inline constexpr KvStatus KVLIB_ERR_INIT_COM = 0xE0001908u;
inline constexpr KvStatus KVLIB_ERR_INIT_COM_TIMEOUT = 0xE0001909u;
// The port-level write and read errors are separate values from the thread's
// KVLIB_ERR_THREAD_WRITE_COM and KVLIB_ERR_THREAD_READ_COM (0xE00012AD and 0xE00012AE).
inline constexpr KvStatus KVLIB_ERR_WRITE_COM = 0xE000190Au;
inline constexpr KvStatus KVLIB_ERR_READ_COM = 0xE000190Bu;
inline constexpr KvStatus KVLIB_ERR_READ_COM_NUMBER = 0xE000190Cu;
inline constexpr KvStatus KVLIB_ERR_READ_COM_NOTHING = 0xE000190Du;

// RF link.
inline constexpr KvStatus KVLIB_ERR_RF_NOT_INSTALLED = 0xE0001A00u;
// The RF codes run from 0xE0001A00 to 0xE0001A0E, with 0xE0001A07, 0xE0001A0B and 0xE0001A0C
// unnamed.
inline constexpr KvStatus KVLIB_ERR_RF_WRONG_CHANNEL = 0xE0001A01u;
inline constexpr KvStatus KVLIB_ERR_RF_WRONG_SUB_CHANNEL = 0xE0001A02u;
inline constexpr KvStatus KVLIB_ERR_RF_NO_CONNECTION = 0xE0001A03u;
inline constexpr KvStatus KVLIB_ERR_RF_NO_CONNECTION_A = 0xE0001A04u;
inline constexpr KvStatus KVLIB_ERR_RF_NO_CONNECTION_B = 0xE0001A05u;
inline constexpr KvStatus KVLIB_ERR_RF_NO_CONNECTION_C = 0xE0001A06u;
inline constexpr KvStatus KVLIB_ERR_RF_TIMEOUT_1 = 0xE0001A08u;
inline constexpr KvStatus KVLIB_ERR_RF_TIMEOUT_2 = 0xE0001A09u;
inline constexpr KvStatus KVLIB_ERR_RF_FW_OLD1 = 0xE0001A0Au;
inline constexpr KvStatus KVLIB_ERR_RF_INTERNAL_1 = 0xE0001A0Du;
inline constexpr KvStatus KVLIB_ERR_RF_NO_INTERFACE_MODULE_FOUND = 0xE0001A0Eu;

// Library file, messages, option values.
inline constexpr KvStatus KVLIB_ERR_DLL_NOT_LOADABLE = 0xE0001B00u;
// Each of the three families here starts at low byte 00 of its own block: 0xE0001B00, 0xE0001C00
// and 0xE0001D00.
inline constexpr KvStatus KVLIB_ERR_DLL_FUNCTION_ERROR = 0xE0001B01u;
inline constexpr KvStatus KVLIB_ERR_MSG_HWID_WRONG = 0xE0001C00u;
inline constexpr KvStatus KVLIB_ERR_MSG_BUFFER_FULL_TIMEOUT = 0xE0001C01u;
// The only named code in the 0xE0001Dxx block.
inline constexpr KvStatus KVLIB_ERR_UNKNOWN_OPTION_VALUE = 0xE0001D00u;

// Error byte b reported by the device itself: 0xE0001F00 + b (named for b = 0x00..0x0F, 0xD0..0xFF).
inline constexpr KvStatus KVLIB_ERR_INTERFACE_00 = 0xE0001F00u;
// Each name here equals KvDeviceErrorStatus of its suffix. For example, byte 0x0A gives 0xE0001F00
// + 0x0A = 0xE0001F0A, which is KVLIB_ERR_INTERFACE_0A. Because the argument is an 8-bit byte, the
// sum always stays between 0xE0001F00 and 0xE0001FFF and never carries into 0xE0002000.
inline constexpr KvStatus KVLIB_ERR_INTERFACE_01 = 0xE0001F01u;
inline constexpr KvStatus KVLIB_ERR_INTERFACE_02 = 0xE0001F02u;
inline constexpr KvStatus KVLIB_ERR_INTERFACE_03 = 0xE0001F03u;
inline constexpr KvStatus KVLIB_ERR_INTERFACE_04 = 0xE0001F04u;
inline constexpr KvStatus KVLIB_ERR_INTERFACE_05 = 0xE0001F05u;
inline constexpr KvStatus KVLIB_ERR_INTERFACE_06 = 0xE0001F06u;
inline constexpr KvStatus KVLIB_ERR_INTERFACE_07 = 0xE0001F07u;
inline constexpr KvStatus KVLIB_ERR_INTERFACE_08 = 0xE0001F08u;
inline constexpr KvStatus KVLIB_ERR_INTERFACE_09 = 0xE0001F09u;
inline constexpr KvStatus KVLIB_ERR_INTERFACE_0A = 0xE0001F0Au;
inline constexpr KvStatus KVLIB_ERR_INTERFACE_0B = 0xE0001F0Bu;
inline constexpr KvStatus KVLIB_ERR_INTERFACE_0C = 0xE0001F0Cu;
inline constexpr KvStatus KVLIB_ERR_INTERFACE_0D = 0xE0001F0Du;
inline constexpr KvStatus KVLIB_ERR_INTERFACE_0E = 0xE0001F0Eu;
// Bytes 0x10 to 0xCF have no constant here, although KvDeviceErrorStatus still produces values for
// them, for example 0xE0001F10 for byte 0x10.
inline constexpr KvStatus KVLIB_ERR_INTERFACE_0F = 0xE0001F0Fu;
// From here every byte from 0xD0 to 0xFF has a constant, with no gaps.
inline constexpr KvStatus KVLIB_ERR_INTERFACE_D0 = 0xE0001FD0u;
inline constexpr KvStatus KVLIB_ERR_INTERFACE_D1 = 0xE0001FD1u;
inline constexpr KvStatus KVLIB_ERR_INTERFACE_D2 = 0xE0001FD2u;
inline constexpr KvStatus KVLIB_ERR_INTERFACE_D3 = 0xE0001FD3u;
inline constexpr KvStatus KVLIB_ERR_INTERFACE_D4 = 0xE0001FD4u;
inline constexpr KvStatus KVLIB_ERR_INTERFACE_D5 = 0xE0001FD5u;
inline constexpr KvStatus KVLIB_ERR_INTERFACE_D6 = 0xE0001FD6u;
inline constexpr KvStatus KVLIB_ERR_INTERFACE_D7 = 0xE0001FD7u;
inline constexpr KvStatus KVLIB_ERR_INTERFACE_D8 = 0xE0001FD8u;
inline constexpr KvStatus KVLIB_ERR_INTERFACE_D9 = 0xE0001FD9u;
inline constexpr KvStatus KVLIB_ERR_INTERFACE_DA = 0xE0001FDAu;
inline constexpr KvStatus KVLIB_ERR_INTERFACE_DB = 0xE0001FDBu;
inline constexpr KvStatus KVLIB_ERR_INTERFACE_DC = 0xE0001FDCu;
inline constexpr KvStatus KVLIB_ERR_INTERFACE_DD = 0xE0001FDDu;
inline constexpr KvStatus KVLIB_ERR_INTERFACE_DE = 0xE0001FDEu;
inline constexpr KvStatus KVLIB_ERR_INTERFACE_DF = 0xE0001FDFu;
// Continues the unbroken run: the constant for byte b is again 0xE0001F00 + b, so 0xE0 gives
// 0xE0001FE0.
inline constexpr KvStatus KVLIB_ERR_INTERFACE_E0 = 0xE0001FE0u;
inline constexpr KvStatus KVLIB_ERR_INTERFACE_E1 = 0xE0001FE1u;
inline constexpr KvStatus KVLIB_ERR_INTERFACE_E2 = 0xE0001FE2u;
inline constexpr KvStatus KVLIB_ERR_INTERFACE_E3 = 0xE0001FE3u;
inline constexpr KvStatus KVLIB_ERR_INTERFACE_E4 = 0xE0001FE4u;
inline constexpr KvStatus KVLIB_ERR_INTERFACE_E5 = 0xE0001FE5u;
inline constexpr KvStatus KVLIB_ERR_INTERFACE_E6 = 0xE0001FE6u;
inline constexpr KvStatus KVLIB_ERR_INTERFACE_E7 = 0xE0001FE7u;
inline constexpr KvStatus KVLIB_ERR_INTERFACE_E8 = 0xE0001FE8u;
inline constexpr KvStatus KVLIB_ERR_INTERFACE_E9 = 0xE0001FE9u;
inline constexpr KvStatus KVLIB_ERR_INTERFACE_EA = 0xE0001FEAu;
inline constexpr KvStatus KVLIB_ERR_INTERFACE_EB = 0xE0001FEBu;
inline constexpr KvStatus KVLIB_ERR_INTERFACE_EC = 0xE0001FECu;
inline constexpr KvStatus KVLIB_ERR_INTERFACE_ED = 0xE0001FEDu;
inline constexpr KvStatus KVLIB_ERR_INTERFACE_EE = 0xE0001FEEu;
inline constexpr KvStatus KVLIB_ERR_INTERFACE_EF = 0xE0001FEFu;
// Byte 0xF0 maps to 0xE0001FF0, the start of the last sixteen named device codes.
inline constexpr KvStatus KVLIB_ERR_INTERFACE_F0 = 0xE0001FF0u;
inline constexpr KvStatus KVLIB_ERR_INTERFACE_F1 = 0xE0001FF1u;
inline constexpr KvStatus KVLIB_ERR_INTERFACE_F2 = 0xE0001FF2u;
inline constexpr KvStatus KVLIB_ERR_INTERFACE_F3 = 0xE0001FF3u;
inline constexpr KvStatus KVLIB_ERR_INTERFACE_F4 = 0xE0001FF4u;
inline constexpr KvStatus KVLIB_ERR_INTERFACE_F5 = 0xE0001FF5u;
inline constexpr KvStatus KVLIB_ERR_INTERFACE_F6 = 0xE0001FF6u;
inline constexpr KvStatus KVLIB_ERR_INTERFACE_F7 = 0xE0001FF7u;
inline constexpr KvStatus KVLIB_ERR_INTERFACE_F8 = 0xE0001FF8u;
inline constexpr KvStatus KVLIB_ERR_INTERFACE_F9 = 0xE0001FF9u;
inline constexpr KvStatus KVLIB_ERR_INTERFACE_FA = 0xE0001FFAu;
inline constexpr KvStatus KVLIB_ERR_INTERFACE_FB = 0xE0001FFBu;
inline constexpr KvStatus KVLIB_ERR_INTERFACE_FC = 0xE0001FFCu;
inline constexpr KvStatus KVLIB_ERR_INTERFACE_FD = 0xE0001FFDu;
inline constexpr KvStatus KVLIB_ERR_INTERFACE_FE = 0xE0001FFEu;
// The highest value KvDeviceErrorStatus can return: 0xE0001F00 + 0xFF = 0xE0001FFF.
inline constexpr KvStatus KVLIB_ERR_INTERFACE_FF = 0xE0001FFFu;
