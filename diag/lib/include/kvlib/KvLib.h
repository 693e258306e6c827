#pragma once
// The interface library KvLib: flat functions that return a status code (KvStatus.h).
//
// Calling order: InitKvLib; InitKvUsbDeviceList (USB) or OpenKvCommDevice (serial); for
// USB GetKvUsbDeviceHandle or GetKvUsbDeviceHandleSerialNr, then OpenKvUsbDevice; then
// the transfer, download, RF and message operations; CloseKvDevice or CloseAllKvDevices;
// last CloseKvLib. A handle is the address of a device record in one of the library's
// two fixed tables; texts returned by the library belong to the library.

#include "kvlib/KvProtocol.h"
#include "kvlib/KvStatus.h"
#include "kvlib/KvTransferArea.h"

#include <cstdint>

using KvHandle = void*;

// Library version number, major in the high byte (1.61).
inline constexpr std::uint16_t KVLIB_VERSION = 0x013D;

// Firmware versions the library is made for.
inline constexpr std::uint32_t KVLIB_FW_VEXA_INTERFACE = 0x01420003;   // 1.66.0.3
inline constexpr std::uint32_t KVLIB_FW_IO_EXTENSION = 0x000C0003;     // 0.12.0.3
inline constexpr std::uint32_t KVLIB_FW_RF_DATA_LINK = 0x002C0003;     // 0.44.0.3

// Table sizes.
inline constexpr int KVLIB_USB_SLOTS = 80;
inline constexpr int KVLIB_COM_PORTS = 4;

// A message as the message queues keep it and as the message callback receives it.
#pragma pack(push, 1)
struct KvMessageEntry {
    std::uint8_t valid = 0;
    std::uint8_t reserved = 0;
    std::uint8_t hwId = 0;   // 0 the PC, 1 the interface, 2 and 3 over radio
    std::uint8_t subId = 0;
    std::uint32_t message = 0;
};
#pragma pack(pop)
static_assert(sizeof(KvMessageEntry) == 8, "a queue entry is 8 bytes");

// Notification after every transfer cycle; every field is optional (null or 0: none).
struct KvNotify {
    void (*cycleCallback)(std::uintptr_t user) = nullptr;
    std::uintptr_t user = 0;
    // An eventfd (or pipe) written with the value 1 after every cycle; 0 or negative: none.
    int eventFd = 0;
    // Takes the place of a posted window message: postMessage(window, message) after every cycle.
    void (*postMessage)(void* window, std::uint32_t message) = nullptr;
    void* window = nullptr;
    std::uint32_t message = 0;
    // Called for each message received from the device (transfer with communication).
    void (*messageCallback)(const KvMessageEntry* message) = nullptr;
};

// ---- Library ---------------------------------------------------------------------------
KvStatus InitKvLib();
KvStatus CloseKvLib();
std::uint16_t GetKvLibVersion();
KvStatus IsKvLibInit();

// ---- Devices ---------------------------------------------------------------------------
KvStatus InitKvUsbDeviceList();
int GetNumKvUsbDevice();
KvHandle GetKvUsbDeviceHandle(std::uint8_t index);
// type: 60, 80, 90, 110, or 1 for any type.
KvHandle GetKvUsbDeviceHandleSerialNr(std::uint32_t serialNumber, int type);
KvStatus OpenKvUsbDevice(KvHandle handle);
KvHandle OpenKvCommDevice(int port, int type, std::uint32_t analogScanCycles, KvStatus* status);
KvStatus CloseKvDevice(KvHandle handle);
KvStatus CloseAllKvDevices();

// Type code, or a status code for a bad handle.
std::uint32_t GetKvDeviceTyp(KvHandle handle);
std::uint32_t GetKvSerialNr(KvHandle handle);
const char* GetKvSerialNrStrg(KvHandle handle);
const char* GetKvFirmwareStrg(KvHandle handle);
const char* GetKvManufacturerStrg(KvHandle handle);
const char* GetKvShortNameStrg(KvHandle handle);
const char* GetKvLongNameStrg(KvHandle handle);
// Read live from the device; 0 on any failure.
std::uint32_t GetKvSerialNrRam(KvHandle handle);
std::uint32_t GetKvFirmware2(KvHandle handle);
KvStatus SetKvDeviceCommMode(KvHandle handle, std::uint8_t mode, std::uint8_t parameter, std::uint16_t* answer);

// ---- Transfer area ---------------------------------------------------------------------
KvStatus StartKvTransferArea(KvHandle handle, const KvNotify* notify);
KvStatus StartKvTransferAreaWithCommunication(KvHandle handle, const KvNotify* notify);
KvStatus StopKvTransferArea(KvHandle handle);
KvTransferArea* GetKvTransferAreaAddress(KvHandle handle);
KvStatus IsKvTransferActiv(KvHandle handle);
KvStatus ResetKvTransfer(KvHandle handle);

// ---- Programs, memory and firmware ---------------------------------------------------
// Memory blocks: 0 flash block 1, 1 flash block 2, 2 RAM. Refused while the transfer runs.
KvStatus GetKvMemoryLayout(KvHandle handle, std::uint8_t* buffer, std::uint32_t length);
// Download types 1, 2, 5, 6, 13, 14; the name is padded to 80 bytes.
KvStatus DownloadKvProgram(KvHandle handle, std::uint32_t block, const std::uint8_t* data, std::uint32_t length,
                           std::uint32_t downloadType, const char* name, std::uint32_t nameLength);
// The same, calling progress(blocks done, blocks in all, user) after each 128-byte block.
KvStatus DownloadKvProgramWithProgress(KvHandle handle, std::uint32_t block, const std::uint8_t* data,
                                       std::uint32_t length, std::uint32_t downloadType, const char* name,
                                       std::uint32_t nameLength,
                                       void (*progress)(std::uint32_t done, std::uint32_t total, void* user),
                                       void* user);
KvStatus StartKvProgram(KvHandle handle, std::uint32_t block);
KvStatus StopKvProgram(KvHandle handle);
KvStatus DeleteKvProgram(KvHandle handle, std::uint32_t block);
KvStatus SetProgramActiv(KvHandle handle, std::uint32_t block);
// 80 bytes of name (not terminated when all are used); the buffer must hold 80.
KvStatus GetKvProgramName(KvHandle handle, std::uint32_t block, char* buffer, std::uint32_t length);
// The memory test: bytes of the device's memory (RAM can be written, flash only read).
KvStatus GetKvMemoryData(KvHandle handle, std::uint32_t address, std::uint8_t* buffer, std::uint32_t length);
KvStatus WriteKvMemoryData(KvHandle handle, std::uint32_t address, const std::uint8_t* data, std::uint32_t length);
KvStatus Firmwareupdate(KvHandle handle, const std::uint8_t* file, std::uint32_t length);

// ---- RF diagnostics, settings, messages ------------------------------------------------
// The 31-byte diagnostic record of a radio chip register (buffer longer than 30 bytes).
KvStatus ReadKvRfDiagnoseData(KvHandle handle, std::uint8_t* buffer, std::uint32_t length, std::uint8_t reg);
// Writes *value to the register; *value becomes what the chip kept.
KvStatus WriteKvRfDiagnoseData(KvHandle handle, std::uint8_t reg, std::uint16_t* value);

struct KvDeviceSetting {
    std::uint32_t deviceType = 0;
    std::uint32_t serialNr[3] = {0, 0, 0};
    std::uint8_t serialInfo = 0;  // which serial number the device uses: 1 or 2
    std::uint32_t firmware = 0;
    char serialNrText[3][30] = {};
    char firmwareText[42] = {};
    char shortName[25] = {};
    char longName[82] = {};
    int extensionCount = 0;
    char extensionText[42] = {};
    std::uint32_t libFirmware[3] = {0, 0, 0};  // Vexa Interface, I/O Extension, RF Data Link
    char libFirmwareText[3][16] = {};
    char programName[3][85] = {};
    // Radio module; valid only when rfValid is set.
    std::uint8_t rfValid = 0;
    std::uint8_t rfModulePresent = 0;
    char rfModuleText[30] = {};
    std::uint8_t rfFlag[4] = {0, 0, 0, 0};  // bits 0..3 of the RF option byte
    std::uint8_t rfChannel = 0;             // 2..80
    std::uint8_t rfMember = 0;              // 1..3
    std::uint32_t rfFirmware = 0;
    char rfFirmwareText[42] = {};
};
KvStatus GetKvDeviceSetting(KvHandle handle, KvDeviceSetting* setting);
KvStatus SetKvDeviceSetting(KvHandle handle, KvDeviceSetting* setting);

// Queues a message while the transfer runs with communication: hardware id 0 (the PC's
// own callback), 1 (the interface), 2 or 3 (over radio). Option 0 always queues, 1 not
// when the last queued entry is the same, 2 not when any queued entry is the same. A full
// queue is retried every millisecond up to waitCount more times.
KvStatus SendKvMessage(KvHandle handle, std::uint8_t hwId, std::uint8_t subId, std::uint32_t message,
                       std::uint32_t waitCount, std::uint32_t option);
KvStatus ClearKvMessagePuffer(KvHandle handle);
