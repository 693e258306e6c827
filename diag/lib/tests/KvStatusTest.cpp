// The status table: every documented row by value, name and text; the device-error rows;
// unknown codes; and that the table holds nothing beyond its rows.

#include "kvlib/KvStatus.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>

namespace {

// Checks KvErrorString, which maps a status code to its symbolic name when the kind argument is 0
// and to a readable text for any other kind. kTextRows pins both strings exactly. kDriverRows pins
// only the names and accepts any non-empty text that ends in a period and is not the unknown text.
// Device errors are produced by KvDeviceErrorStatus for all 256 byte values, and codes without a
// row must give "UNKNOWN_ERROR" and "Unknown Error". A final walk over every code in the used
// ranges counts the distinct names, so a row the library gains or loses without a matching change
// here fails.
struct Row {
    KvStatus code;
    const char* name;
    // The exact text expected for a non-zero kind; kDriverRows leaves it null because those texts
    // are only checked for their shape.
    const char* text;
};

// Every row whose text is given, as written in the product's documentation.
const Row kTextRows[] = {
    {0xE0000100, "KVLIB_ERR_NO_MEMORY", "USB-Error: A memory allocation attempt has failed."},
    {0xE0000700, "KVLIB_ERR_NO_BANDWIDTH", "USB-Error: There is not enough bandwidth for this USB-device available. - Please disconnect some other devices."},
    {0xE0001000, "KVLIB_ERR_FAILED", "USB operation has failed."},
    {0xE0001005, "KVLIB_ERR_ALREADY_CONFIGURED", "USB-Error: The device is already configured."},
    {0xE000100A, "KVLIB_ERR_DEVICE_NOT_PRESENT", "USB-Error: The device is not present."},
    {0xE000100C, "KVLIB_ERR_TIMEOUT", "USB-Error: The operation has been timed out."},
    {0xE000101C, "KVLIB_ERR_VERSION_MISMATCH", "USB-Error: This Library didn't work with the installed driver."},
    {0xE0007000, "KVLIB_ERR_DEVICE_GONE", "USB-Error: The USB Kelvarin device is gone."},
    {0xE0001100, "KVLIB_ERR_DEVICE_NOT_FOUND", "Error: The specified device is not found."},
    {0xE0001101, "KVLIB_ERR_SOME_DEVICES_ARE_OPEN", "Error: There are some devices open. You must first close all Devices."},
    {0xE0001102, "KVLIB_ERR_DEVICE_IS_OPEN", "Error: The Kelvarin device is already open."},
    {0xE0001103, "KVLIB_ERR_DEVICE_NOT_OPEN", "Error: You must first open the specified channel."},
    {0xE0001104, "KVLIB_ERR_NO_SUCH_DEVICE_INSTANCE", "Error: We can't find the specified device."},
    {0xE0001105, "KVLIB_ERR_INVALID_FUNCTION_PARAM", "Error: Invalid parameter for this function."},
    {0xE0001106, "KVLIB_ERR_DESTROY_DEVICE_LIST", "Error: We can't destroy the device list. "},
    {0xE0001107, "KVLIB_ERR_USB_NOT_SUPPORTET_FROM_OS", "Error: Your Operating Sytem doesn't support USB-Functions."},
    {0xE0001108, "KVLIB_ERR_CLOSE_DEVICE", "Error: We detect an error while closing the USB Device."},
    {0xE0001281, "KVLIB_ERR_DEVICE_NOT_SUPPORTET", "Error: We can't support the specified device."},
    {0xE0001282, "KVLIB_ERR_WRONG_DEVICE_NUMBER", "Error: A wrong device number is specified"},
    {0xE0001283, "KVLIB_ERR_UNKNOWN_DEVICE_HANDLE", "Error: The specified Device Handle is unknown."},
    {0xE0001284, "KVLIB_ERR_WRONG_USB_HANDLE", "Internal Error: The saved USB-Handle is wrong."},
    {0xE0001285, "KVLIB_ERR_WRONG_PATHNAME", "Error: The specified pathname for the device is wrong"},
    {0xE0001286, "KVLIB_ERR_LIB_IS_INITIALIZED", "Error: The Library is initialized"},
    {0xE0001287, "KVLIB_ERR_LIB_IS_NOT_INITIALIZED", "Error: The Library is not initialized."},
    {0xE0001288, "KVLIB_ERR_SERIAL_NR_UNKNOWN", "Error: The specified device serial number is unknown."},
    {0xE0001289, "KVLIB_ERR_POWER_TOO_LOW", "Error: The main power for this operation is too low. A minimum of 7.00 Volt is needed!"},
    {0xE000128A, "KVLIB_ERR_WRONG_RETURN_VALUE", "Error: The device sends an unexpected return code."},
    {0xE000128B, "KVLIB_ERR_USB_SUPPORT_IS_NOT_INITIALIZED", "Error: The USB-Support is not initialized or your operating system doesn't support USB-Function"},
    {0xE0001290, "KVLIB_ERR_USB_MUT0", "Error: You have no permission to close this Kelvarin USB-device because an other thread have opened it! (USB-MUT0)"},
    {0xE0001291, "KVLIB_ERR_USB_MUT1", "Error: We have detect an Internal USB-MUT1 Error"},
    {0xE0001292, "KVLIB_ERR_USB_MUT2", "Error: We have detect an Internal USB-MUT2 Error"},
    {0xE0001293, "KVLIB_ERR_USB_MUT3", "Error: We have detect an Internal USB-MUT3 Error"},
    {0xE0001295, "KVLIB_ERR_USB_DEVICE_IS_IN_USE", "Error: The Kelvarin USB-Device is going to be used by an other application"},
    {0xE00012A0, "KVLIB_ERR_THREAD_NOT_STARTABLE", "Error: The transfer thread is not startable."},
    {0xE00012A1, "KVLIB_ERR_THREAD_NOT_STARTABLE_X1", "Error: We have stopped the thread becouse it didn't work."},
    {0xE00012A2, "KVLIB_ERR_THREAD_NOT_STARTABLE_X2", "Error: The thread starts but it didn't work. But now the OS can't stopped it."},
    {0xE00012A3, "KVLIB_ERR_THREAD_NOT_STARTABLE_X3", "Error: The transfer thread isn't startable. A timeout has occured."},
    {0xE00012A4, "KVLIB_ERR_OTHER_THREAD_FOR_SAME_DEVICE_IS_RUN", "Error: A transfer thread for this device is running."},
    {0xE00012A5, "KVLIB_ERR_THREAD_IS_RUNNING", "Error: The operation is not allowed. Please stop first the transfer thread"},
    {0xE00012A6, "KVLIB_ERR_THREAD_NOT_RUNNING", "Error: The transfer thread is not running."},
    {0xE00012A7, "KVLIB_ERR_THREAD_X1", "Error: The handle for the transfer thread is wrong."},
    {0xE00012A8, "KVLIB_ERR_THREAD_X2", "Error: The internal event-handle for terminating is wrong."},
    {0xE00012A9, "KVLIB_ERR_THREAD_WRITE_USB", "USB-Error: There are a USB write error inside the transfer therad. Thread will be stopped."},
    {0xE00012AA, "KVLIB_ERR_THREAD_READ_USB", "USB-Error: There are a USB read error inside the transfer therad. Thread will be stopped."},
    {0xE00012AB, "KVLIB_ERR_THREAD_IS_NORMAL_STOPPED", "Information: Transferthread is normaly stopped."},
    {0xE00012AC, "KVLIB_ERR_THREAD_WAIT_TIMEOUT", "Error: No answer from the device. Is it gone? Transferthread will be stopped."},
    {0xE00012AD, "KVLIB_ERR_THREAD_WRITE_COM", "COM-Error: There are a serial write error inside the transfer therad. Thread will be stopped."},
    {0xE00012AE, "KVLIB_ERR_THREAD_READ_COM", "COM-Error: There are a serial read error inside the transfer therad. Is the device gone? Thread will be stopped."},
    {0xE00012C0, "KVLIB_ERR_DOWNLOAD", "Downloaderror: There is a memory error inside the device"},
    {0xE00012C1, "KVLIB_ERR_DOWNLOAD_WRONG_PARAMETER", "Downloaderror: A wrong parameter is found."},
    {0xE00012C2, "KVLIB_ERR_DOWNLOAD_WRONG_MEM_BLOCK", "Error: The specified number of the memory block is wrong"},
    {0xE00012C3, "KVLIB_ERR_DOWNLOAD_DATA_SIZE_IS_NULL", "Downloaderror: The specified size for the download is NULL. That is a wrong size!"},
    {0xE00012C4, "KVLIB_ERR_DOWNLOAD_DATA_SIZE_TOO_BIG", "Downloaderror: The specified size for the download is greater than the memory inside the device."},
    {0xE00012C5, "KVLIB_ERR_DOWNLOAD_DATA_SIZE", "Downloaderror: There is an internal error occured with the size of the transferable data."},
    {0xE00012C6, "KVLIB_ERR_DOWNLOAD_ERASE", "Downloaderror: The device can't erase the specified memory block."},
    {0xE00012C7, "KVLIB_ERR_DOWNLOAD_F5", "Downloaderror: This is an internal error (wrong memory type is saved)."},
    {0xE00012C8, "KVLIB_ERR_DOWNLOAD_PROG_SNF1", "Downloaderror: We have an problem with programming flash memory 1 after erasing."},
    {0xE00012C9, "KVLIB_ERR_DOWNLOAD_PROG_SNF2", "Downloaderror: We have an problem with readig the flash memory 1 after erasing."},
    {0xE00012CA, "KVLIB_ERR_DOWNLOAD_BLOCK", "Downloaderror: There was a problem with transfering a data block in the device."},
    {0xE00012CB, "KVLIB_ERR_DOWNLOAD_BLOCK_NR", "Downloaderror: A block-number error is occured."},
    {0xE00012CD, "KVLIB_ERR_DOWNLOAD_CRC", "Downloaderror: A crc-error is occured."},
    {0xE00012E0, "KVLIB_ERR_IF_NO_PROGRAM", "Program Error: No program is saved in the specified memory block."},
    {0xE00012E1, "KVLIB_ERR_IF_PROGRAM_IS_RUNNING", "Program Error: A program is running on the Kelvarin VEXA Interface."},
    {0xE00012E2, "KVLIB_ERR_IF_NO_PROGRAM_IS_RUNNING", "Stop Program Error: We can't stop a program because nothing is running inside the device."},
    {0xE00012E3, "KVLIB_ERR_IF_WRONG_PROG_NUMBER", "Error: The specified program number is wrong."},
    {0xE00012E4, "KVLIB_ERR_IF_BUFFER_TOO_SMALL", "Error: The size for the given databuffer is too small."},
    {0xE00012E5, "KVLIB_ERR_IF_MEM_ADDRESS", "Error: The specified adress isn't allowed."},
    {0xE00012E6, "KVLIB_ERR_IF_MEM_VERIFY", "Error: A verify error is occured at writing the data."},
    {0xE00012E7, "KVLIB_ERR_IF_NOT_SUPPORTET_MODUS", "Error: We get a unsupported modus information from the device."},
    {0xE00012E8, "KVLIB_ERR_IF_FUNCTION_NOT_SUPPORT", "Error: The called function is not support from this device."},
    {0xE00012E9, "KVLIB_ERR_FUNCTION_OVER_RF_NOT_ALLOWED", "Error: This function isn´t allowed because you use the Interface over RF."},
    {0xE0001600, "KVLIB_INFO_PROGRAM_0_IS_RUNNING", "FLASH1 Program is running"},
    {0xE0001601, "KVLIB_INFO_PROGRAM_1_IS_RUNNING", "FLASH2 Program is running"},
    {0xE0001602, "KVLIB_INFO_PROGRAM_2_IS_RUNNING", "RAM Rogram is running"},
    {0xE0001620, "KVLIB_INFO_ONLINE_MODUS", "The Device is in the Online mode."},
    {0xE0001800, "KVLIB_FIRMWARE_UPDATE_FILE_WRONG_0", "Error: The Firmware update file is wrong."},
    {0xE0001801, "KVLIB_FIRMWARE_UPDATE_CRC", "Error: The CRC for the Firmwareupdate is wrong."},
    {0xE0001802, "KVLIB_FIRMWARE_UPDATE_FILE_OLD", "Error: This firmware is not supported, since it is too old."},
    {0xE0001803, "KVLIB_FIRMWARE_UPDATE_FILE_WRONG_1", "Error: The Firmware update file is wrong. Please use a newer Firmware version."},
    {0xE0001804, "KVLIB_FIRMWARE_UPDATE_FILE_WRONG_2", "Error: You must first install the Interface Firmware Version 01.66.00.03."},
    {0xE0001900, "KVLIB_ERR_PORT_NUMBER", "Error: Only COM1...COM4 support."},
    {0xE0001901, "KVLIB_ERR_WRONG_PORT", "Error: The function can't work with the specified port."},
    {0xE0001902, "KVLIB_ERR_PORT_NUMBER_IS_NULL", "Error: The internal Port-Number is NULL. The function can't work with this number."},
    {0xE0001903, "KVLIB_ERR_TYP", "Error: A wrong device typ is given."},
    {0xE0001904, "KVLIB_ERR_PORT_NOT_FOUND", "Error: The specified port are not found. Is the port installed in the System?"},
    {0xE0001905, "KVLIB_ERR_ACCESS_DENIED", "Error: The access of the specified port is denied. Is the port free for use?"},
    {0xE0001906, "KVLIB_ERR_OPEN_COM", "Error while opening the serial (COM) port."},
    {0xE0001907, "KVLIB_ERR_CLOSE_COM", "Error while closing the serial (COM) port."},
    {0xE0001908, "KVLIB_ERR_INIT_COM", "Error while initializing the serial (COM) port."},
    {0xE0001909, "KVLIB_ERR_INIT_COM_TIMEOUT", "A serial timeout error is occured."},
    {0xE000190A, "KVLIB_ERR_WRITE_COM", "Error: writing to the serial (COM) device."},
    {0xE000190B, "KVLIB_ERR_READ_COM", "Error: reading from the serial (COM) device."},
    {0xE000190C, "KVLIB_ERR_READ_COM_NUMBER", "Error: reading from the serial (COM) device wrong number of bytes."},
    {0xE000190D, "KVLIB_ERR_READ_COM_NOTHING", "Error: No answer from the serial (COM) device. Is it gone?"},
    {0xE0001A00, "KVLIB_ERR_RF_NOT_INSTALLED", "Error: No answer from the RF Data Link Module. Is it installed?"},
    {0xE0001A01, "KVLIB_ERR_RF_WRONG_CHANNEL", "Error: The RF Data Link Channel is wrong!"},
    {0xE0001A02, "KVLIB_ERR_RF_WRONG_SUB_CHANNEL", "Error: The RF Data Link Sub-Channel number is wrong!!"},
    {0xE0001A03, "KVLIB_ERR_RF_NO_CONNECTION", "Error: We can´t connect the other RF module. Please check the RF-Settings (USB-Device and Interface-Device)."},
    {0xE0001A04, "KVLIB_ERR_RF_NO_CONNECTION_A", "Error RF-A: We can´t connect the other RF module!"},
    {0xE0001A05, "KVLIB_ERR_RF_NO_CONNECTION_B", "Error RF-B: We can´t connect the other RF module!"},
    {0xE0001A06, "KVLIB_ERR_RF_NO_CONNECTION_C", "Error RF-C: We can´t connect the Vexa-Interface over RF-Data-Link"},
    {0xE0001A08, "KVLIB_ERR_RF_TIMEOUT_1", "Error RF-D: We detect an TimeOutError! Is the RF-Port activate in the Vexa-Interface?"},
    {0xE0001A09, "KVLIB_ERR_RF_TIMEOUT_2", "Error RF-E: We detect an TimeOutError!"},
    {0xE0001A0A, "KVLIB_ERR_RF_FW_OLD1", "Error: The RF-Firmware is too old for this Application."},
    {0xE0001A0D, "KVLIB_ERR_RF_INTERNAL_1", "Error: Internal RF-Module Error (1) is occured."},
    {0xE0001A0E, "KVLIB_ERR_RF_NO_INTERFACE_MODULE_FOUND", "Error: We didn´t find a Vexa-Interface over RF-Connection."},
    {0xE0001B00, "KVLIB_ERR_DLL_NOT_LOADABLE", "Error with KvLib.DLL - Not found or not loadable."},
    {0xE0001B01, "KVLIB_ERR_DLL_FUNCTION_ERROR", "Error with KvLib.DLL - Some Functions not found."},
    {0xE0001C00, "KVLIB_ERR_MSG_HWID_WRONG", "Message-Error: Wrong Hardware Id."},
    {0xE0001C01, "KVLIB_ERR_MSG_BUFFER_FULL_TIMEOUT", "Message-Error: Message Buffer is full, Wait Time is over."},
    {0xE0001D00, "KVLIB_ERR_UNKNOWN_OPTION_VALUE", "Error: Unknown value in variable dwOption."},
};

// The USB driver codes, by name.
const Row kDriverRows[] = {
    {0xE0000001, "KVLIB_ERR_CRC", nullptr},
    {0xE0000002, "KVLIB_ERR_BTSTUFF", nullptr},
    {0xE0000003, "KVLIB_ERR_DATA_TOGGLE_MISMATCH", nullptr},
    {0xE0000004, "KVLIB_ERR_STALL_PID", nullptr},
    {0xE0000005, "KVLIB_ERR_DEV_NOT_RESPONDING", nullptr},
    {0xE0000006, "KVLIB_ERR_PID_CHECK_FAILURE", nullptr},
    {0xE0000007, "KVLIB_ERR_UNEXPECTED_PID", nullptr},
    {0xE0000008, "KVLIB_ERR_DATA_OVERRUN", nullptr},
    {0xE0000009, "KVLIB_ERR_DATA_UNDERRUN", nullptr},
    {0xE000000A, "KVLIB_ERR_RESERVED1", nullptr},
    {0xE000000B, "KVLIB_ERR_RESERVED2", nullptr},
    {0xE000000C, "KVLIB_ERR_BUFFER_OVERRUN", nullptr},
    {0xE000000D, "KVLIB_ERR_BUFFER_UNDERRUN", nullptr},
    {0xE000000F, "KVLIB_ERR_NOT_ACCESSED", nullptr},
    {0xE0000010, "KVLIB_ERR_FIFO", nullptr},
    {0xE0000011, "KVLIB_ERR_XACT_ERROR", nullptr},
    {0xE0000012, "KVLIB_ERR_BABBLE_DETECTED", nullptr},
    {0xE0000013, "KVLIB_ERR_DATA_BUFFER_ERROR", nullptr},
    {0xE0000030, "KVLIB_ERR_ENDPOINT_HALTED", nullptr},
    {0xE0000100, "KVLIB_ERR_NO_MEMORY", nullptr},
    {0xE0000200, "KVLIB_ERR_INVALID_URB_FUNCTION", nullptr},
    {0xE0000300, "KVLIB_ERR_INVALID_PARAMETER", nullptr},
    {0xE0000400, "KVLIB_ERR_ERROR_BUSY", nullptr},
    {0xE0000600, "KVLIB_ERR_INVALID_PIPE_HANDLE", nullptr},
    {0xE0000700, "KVLIB_ERR_NO_BANDWIDTH", nullptr},
    {0xE0000800, "KVLIB_ERR_INTERNAL_HC_ERROR", nullptr},
    {0xE0000900, "KVLIB_ERR_ERROR_SHORT_TRANSFER", nullptr},
    {0xE0000A00, "KVLIB_ERR_BAD_START_FRAME", nullptr},
    {0xE0000B00, "KVLIB_ERR_ISOCH_REQUEST_FAILED", nullptr},
    {0xE0000C00, "KVLIB_ERR_FRAME_CONTROL_OWNED", nullptr},
    {0xE0000D00, "KVLIB_ERR_FRAME_CONTROL_NOT_OWNED", nullptr},
    {0xE0000E00, "KVLIB_ERR_NOT_SUPPORTED", nullptr},
    {0xE0000F00, "KVLIB_ERR_INVALID_CONFIGURATION_DESCRIPTOR", nullptr},
    {0xE0001000, "KVLIB_ERR_FAILED", nullptr},
    {0xE0001001, "KVLIB_ERR_INVALID_INBUFFER", nullptr},
    {0xE0001002, "KVLIB_ERR_INVALID_OUTBUFFER", nullptr},
    {0xE0001003, "KVLIB_ERR_OUT_OF_MEMORY", nullptr},
    {0xE0001004, "KVLIB_ERR_PENDING_REQUESTS", nullptr},
    {0xE0001005, "KVLIB_ERR_ALREADY_CONFIGURED", nullptr},
    {0xE0001006, "KVLIB_ERR_NOT_CONFIGURED", nullptr},
    {0xE0001007, "KVLIB_ERR_OPEN_PIPES", nullptr},
    {0xE0001008, "KVLIB_ERR_ALREADY_BOUND", nullptr},
    {0xE0001009, "KVLIB_ERR_NOT_BOUND", nullptr},
    {0xE000100A, "KVLIB_ERR_DEVICE_NOT_PRESENT", nullptr},
    {0xE000100B, "KVLIB_ERR_CONTROL_NOT_SUPPORTED", nullptr},
    {0xE000100C, "KVLIB_ERR_TIMEOUT", nullptr},
    {0xE000100D, "KVLIB_ERR_INVALID_RECIPIENT", nullptr},
    {0xE000100E, "KVLIB_ERR_INVALID_TYPE", nullptr},
    {0xE000100F, "KVLIB_ERR_INVALID_IOCTL", nullptr},
    {0xE0001010, "KVLIB_ERR_INVALID_DIRECTION", nullptr},
    {0xE0001011, "KVLIB_ERR_TOO_MUCH_ISO_PACKETS", nullptr},
    {0xE0001012, "KVLIB_ERR_POOL_EMPTY", nullptr},
    {0xE0001013, "KVLIB_ERR_PIPE_NOT_FOUND", nullptr},
    {0xE0001014, "KVLIB_ERR_INVALID_ISO_PACKET", nullptr},
    {0xE0001015, "KVLIB_ERR_OUT_OF_ADDRESS_SPACE", nullptr},
    {0xE0001016, "KVLIB_ERR_INTERFACE_NOT_FOUND", nullptr},
    {0xE0001017, "KVLIB_ERR_INVALID_DEVICE_STATE", nullptr},
    {0xE0001018, "KVLIB_ERR_INVALID_PARAM", nullptr},
    {0xE000101A, "KVLIB_ERR_INVALID_POWER_STATE", nullptr},
    {0xE000101B, "KVLIB_ERR_POWER_DOWN", nullptr},
    {0xE000101C, "KVLIB_ERR_VERSION_MISMATCH", nullptr},
    {0xE000101D, "KVLIB_ERR_SET_CONFIGURATION_FAILED", nullptr},
    {0xE0001080, "KVLIB_ERR_VID_RESTRICTION", nullptr},
    {0xE0001081, "KVLIB_ERR_ISO_RESTRICTION", nullptr},
    {0xE0001082, "KVLIB_ERR_BULK_RESTRICTION", nullptr},
    {0xE0001083, "KVLIB_ERR_EP0_RESTRICTION", nullptr},
    {0xE0001084, "KVLIB_ERR_PIPE_RESTRICTION", nullptr},
    {0xE0001085, "KVLIB_ERR_PIPE_SIZE_RESTRICTION", nullptr},
    {0xE0001086, "KVLIB_ERR_CONTROL_RESTRICTION", nullptr},
    {0xE0001087, "KVLIB_ERR_INTERRUPT_RESTRICTION", nullptr},
    {0xE0002000, "KVLIB_ERR_SET_CONFIG_FAILED", nullptr},
    {0xE0003000, "KVLIB_ERR_USBD_BUFFER_TOO_SMALL", nullptr},
    {0xE0004000, "KVLIB_ERR_USBD_INTERFACE_NOT_FOUND", nullptr},
    {0xE0005000, "KVLIB_ERR_INVALID_PIPE_FLAGS", nullptr},
    {0xE0006000, "KVLIB_ERR_USBD_TIMEOUT", nullptr},
    {0xE0007000, "KVLIB_ERR_DEVICE_GONE", nullptr},
    {0xE0008000, "KVLIB_ERR_STATUS_NOT_MAPPED", nullptr},
    {0xE0010000, "KVLIB_ERR_CANCELED", nullptr},
    {0xE0020000, "KVLIB_ERR_ISO_NOT_ACCESSED_BY_HW", nullptr},
    {0xE0030000, "KVLIB_ERR_ISO_TD_ERROR", nullptr},
    {0xE0040000, "KVLIB_ERR_ISO_NA_LATE_USBPORT", nullptr},
    {0xE0050000, "KVLIB_ERR_ISO_NOT_ACCESSED_LATE", nullptr},
    {0xE8001000, "KVLIB_ERR_INSUFFICIENT_RESOURCES", nullptr},
};

// The first eight rows of kTextRows (NO_MEMORY through DEVICE_GONE) also appear in kDriverRows;
// this test fixes their text, while the driver test checks them only by name and sentence shape.
TEST(KvErrorString, DocumentedRowsHaveTheirNameAndText)
{
    // SCOPED_TRACE adds the row's name to any failure inside the loop, so a mismatch points at the
    // row and not just at the shared EXPECT line.
    for (const Row& row : kTextRows) {
        SCOPED_TRACE(row.name);
        EXPECT_STREQ(KvErrorString(row.code, 0), row.name);
        // Kind 1 stands for every non-zero kind here; AnyNonZeroKindGivesTheText covers other
        // values.
        EXPECT_STREQ(KvErrorString(row.code, 1), row.text);
    }
}

// Only the driver names are fixed; their texts are accepted as long as they look like a sentence
// and are not the fallback.
TEST(KvErrorString, UsbDriverRowsHaveTheirNameAndAnEnglishSentence)
{
    for (const Row& row : kDriverRows) {
        SCOPED_TRACE(row.name);
        EXPECT_STREQ(KvErrorString(row.code, 0), row.name);
        // The text is copied into a std::string so its last character can be read; emptiness is
        // asserted first because back() on an empty string is undefined, and ASSERT leaves the
        // test before that call.
        std::string text = KvErrorString(row.code, 1);
        // Rejects the fallback text by name, giving a clearer failure than the period check below
        // would for the same case.
        EXPECT_NE(text, "Unknown Error");
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(text.back(), '.');
    }
}

// The kind is only compared with zero: both 7 and -1 select the text, shown here on the timeout
// row.
TEST(KvErrorString, AnyNonZeroKindGivesTheText)
{
    EXPECT_STREQ(KvErrorString(KVLIB_ERR_TIMEOUT, 7), "USB-Error: The operation has been timed out.");
    EXPECT_STREQ(KvErrorString(KVLIB_ERR_TIMEOUT, -1), "USB-Error: The operation has been timed out.");
}

// This row's text ends in a blank; the separate test keeps that trailing space from being trimmed
// in the library unnoticed.
TEST(KvErrorString, DestroyDeviceListTextEndsWithABlank)
{
    EXPECT_STREQ(KvErrorString(KVLIB_ERR_DESTROY_DEVICE_LIST, 1), "Error: We can't destroy the device list. ");
}

// Code 0 has no row in either table, so its name and text are checked on their own.
TEST(KvErrorString, SuccessAndUnknownCodes)
{
    EXPECT_STREQ(KvErrorString(0, 0), "KVLIB_ERR_SUCCESS");
    EXPECT_STREQ(KvErrorString(0, 1), "Success");
    // Platform error numbers, gaps inside the ranges and the device-error codes without a row.
    for (KvStatus code : {5u, 2u, 0xE000000Eu, 0xE0001019u, 0xE0001294u, 0xE0001A07u, 0xE0001F10u, 0xE0001F17u,
                          0xE0001FCFu, 0xE0002001u, 0xFFFFFFFFu}) {
        // The numeric code goes into the failure trace, since these codes have no name to show.
        SCOPED_TRACE(code);
        // An unknown code falls back for both kinds: the name "UNKNOWN_ERROR" for kind 0, "Unknown
        // Error" for kind 1.
        EXPECT_STREQ(KvErrorString(code, 0), "UNKNOWN_ERROR");
        EXPECT_STREQ(KvErrorString(code, 1), "Unknown Error");
    }
}

// Every byte value is mapped through KvDeviceErrorStatus; the bytes 0x00 to 0x0F and 0xD0 to 0xFF
// have rows (16 + 48 = 64), the bytes in between have none.
TEST(KvErrorString, DeviceErrorRows)
{
    // The counter is unsigned and not uint8_t so it can reach 256 and end the loop; the cast
    // narrows it only for the call.
    for (unsigned b = 0; b < 256; ++b) {
        SCOPED_TRACE(b);
        KvStatus code = KvDeviceErrorStatus(static_cast<std::uint8_t>(b));
        if (b <= 0x0F || b >= 0xD0) {
            char name[32], text[64];
            // %02X gives two upper-case hex digits, so b = 0x0A expects "KVLIB_ERR_INTERFACE_0A"
            // and "Error: Device Error 0x0A."; the 32- and 64-byte buffers hold these with room to
            // spare.
            std::snprintf(name, sizeof name, "KVLIB_ERR_INTERFACE_%02X", b);
            std::snprintf(text, sizeof text, "Error: Device Error 0x%02X.", b);
            EXPECT_STREQ(KvErrorString(code, 0), name);
            EXPECT_STREQ(KvErrorString(code, 1), text);
        } else {
            // For the bytes without a row only the name is checked.
            EXPECT_STREQ(KvErrorString(code, 0), "UNKNOWN_ERROR");
        }
    }
    // Pins one mapping to a literal code, so the lookup below is checked by number and not only
    // through KvDeviceErrorStatus.
    EXPECT_EQ(KvDeviceErrorStatus(0xF5), KVLIB_ERR_INTERFACE_F5);
    EXPECT_STREQ(KvErrorString(0xE0001FF5, 0), "KVLIB_ERR_INTERFACE_F5");
    EXPECT_STREQ(KvErrorString(0xE0001FF5, 1), "Error: Device Error 0xF5.");
}

TEST(KvErrorString, NothingOutsideTheTableIsNamed)
{
    // Walk every code of the ranges in use: exactly the rows above have names, all distinct.
    std::set<std::string> names;
    // Collects every name other than the fallback; std::set::insert returns false in .second when
    // the name is already present, so two codes sharing a name fail and print that name.
    auto visit = [&](KvStatus code) {
        const char* name = KvErrorString(code, 0);
        if (std::strcmp(name, "UNKNOWN_ERROR") != 0) {
            EXPECT_TRUE(names.insert(name).second) << name;
        }
    };
    // Visits 0x60001 codes, from 0xE0000000 up to 0xE0060000 inclusive, which holds every table
    // row except 0xE8001000 and the success code, both visited after the loop, and also the
    // device-error code 0xE0001FF5 checked above.
    for (KvStatus code = 0xE0000000; code <= 0xE0060000; ++code)
        visit(code);
    visit(0xE8001000);
    visit(0);
    // Success, 83 USB driver codes, 103 codes of the library, 64 device errors.
    EXPECT_EQ(names.size(), 1u + 83u + 103u + 64u);
    // Ties the 83 in the sum to the table itself, so adding a driver row without updating the
    // count fails here as well.
    EXPECT_EQ(std::size(kDriverRows), 83u);
}

}  // namespace
