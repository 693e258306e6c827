// Library start-up, USB enumeration, opening and closing devices, through the simulator
// back end and the real serial code on pseudo-terminals.

#include "KvLibFixture.h"

#include <atomic>
#include <cstring>

using namespace kvtest;

namespace {

using DeviceTest = KvLibTest;

TEST_F(DeviceTest, InitTwiceAndBadHandles)
{
    // Every call made before InitKvLib reports KVLIB_ERR_LIB_IS_NOT_INITIALIZED, and CloseKvLib
    // does too, so the test needs the library to start out uninitialised.
    EXPECT_EQ(IsKvLibInit(), KVLIB_ERR_LIB_IS_NOT_INITIALIZED);
    EXPECT_EQ(OpenKvUsbDevice(nullptr), KVLIB_ERR_LIB_IS_NOT_INITIALIZED);
    EXPECT_EQ(CloseKvLib(), KVLIB_ERR_LIB_IS_NOT_INITIALIZED);

    // Concurrent callers: one initialises, the other waits for it.
    std::atomic<int> ok{0}, already{0};
    // Two threads race through InitKvLib. Exactly one may get success and the other
    // KVLIB_ERR_LIB_IS_INITIALIZED.
    std::thread t[2];
    for (auto& th : t)
        th = std::thread([&] {
            KvStatus s = InitKvLib();
            (s == KVLIB_ERR_SUCCESS ? ok : already)++;
            // Each thread checks this right after its own call returns. A caller that lost the
            // race therefore must not return before the winner has finished initialising.
            EXPECT_EQ(IsKvLibInit(), KVLIB_ERR_LIB_IS_INITIALIZED);
            if (s != KVLIB_ERR_SUCCESS) {
                EXPECT_EQ(s, KVLIB_ERR_LIB_IS_INITIALIZED);
            }
        });
    for (auto& th : t)
        th.join();
    // The counters are read only after both joins, so both threads' increments are visible here.
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(already, 1);
    // The version comes back as a fixed number and is only compared.
    EXPECT_EQ(GetKvLibVersion(), 0x013D);

    int local = 0;
    // A null handle and the address of an unrelated local variable are both rejected. A non-null
    // pointer the library never handed out is treated like null.
    for (KvHandle h : {static_cast<KvHandle>(nullptr), static_cast<KvHandle>(&local)}) {
        EXPECT_EQ(OpenKvUsbDevice(h), KVLIB_ERR_UNKNOWN_DEVICE_HANDLE);
        EXPECT_EQ(CloseKvDevice(h), KVLIB_ERR_UNKNOWN_DEVICE_HANDLE);
        EXPECT_EQ(StartKvTransferArea(h, nullptr), KVLIB_ERR_UNKNOWN_DEVICE_HANDLE);
        // Getters that return pointers signal an unknown handle with nullptr instead of a status.
        EXPECT_EQ(GetKvTransferAreaAddress(h), nullptr);
        EXPECT_EQ(GetKvSerialNrStrg(h), nullptr);
        EXPECT_EQ(GetKvDeviceTyp(h), KVLIB_ERR_UNKNOWN_DEVICE_HANDLE);
    }
    // A free slot is no handle either.
    EXPECT_EQ(GetKvUsbDeviceHandle(0), nullptr);
    // A successful CloseKvLib returns the library to the uninitialised state, so a later InitKvLib
    // starts afresh.
    EXPECT_EQ(CloseKvLib(), KVLIB_ERR_SUCCESS);
    EXPECT_EQ(IsKvLibInit(), KVLIB_ERR_LIB_IS_NOT_INITIALIZED);
}

TEST_F(DeviceTest, NoDeviceAttached)
{
    ASSERT_EQ(InitKvLib(), KVLIB_ERR_SUCCESS);
    // With nothing plugged into the back end, enumeration reports not found, the count stays at
    // zero and slot 0 has no handle.
    EXPECT_EQ(InitKvUsbDeviceList(), KVLIB_ERR_DEVICE_NOT_FOUND);
    EXPECT_EQ(GetNumKvUsbDevice(), 0);
    EXPECT_EQ(GetKvUsbDeviceHandle(0), nullptr);
}

TEST_F(DeviceTest, SeveralDevicesAndAnRfLinkWithRemoteInterfaces)
{
    auto vexa = Plug(KV_TYPE_VEXA_USB);
    // serial[0] is 0xA001. It comes back from GetKvSerialNr and as the eight-digit hex text
    // "0000A001".
    vexa->setSerialNumbers(0x0000A001, 2, 3, 1);
    auto link = Plug(KV_TYPE_RF_DATA_LINK);
    link->setSerialNumbers(0x00C0FFEE, 0, 0, 1);
    // r2 is not plugged itself; it sits behind the link at RF address 2. The second remote, at
    // address 5, keeps the simulator's default serials and firmware.
    auto r2 = std::make_shared<kvsim::SimDevice>(KV_TYPE_VEXA_RF);
    r2->setSerialNumbers(0x11, 0x22, 0x33, 2);
    r2->setFirmware(kvwire::PackVersion(1, 60, 0, 7));
    link->attachRemote(2, r2);
    link->attachRemote(5, std::make_shared<kvsim::SimDevice>(KV_TYPE_VEXA_RF));
    auto ext = Plug(KV_TYPE_IO_EXTENSION);

    // Three plugged devices give five handles. Each remote interface is listed right after its
    // link, in address order (2 then 5), and before the next plugged device.
    auto h = Enumerate();
    ASSERT_EQ(h.size(), 5u);
    const int types[] = {60, 110, 80, 80, 90};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(GetKvDeviceTyp(h[i]), static_cast<std::uint32_t>(types[i])) << i;
    EXPECT_STREQ(GetKvSerialNrStrg(h[0]), "0000A001");
    EXPECT_EQ(GetKvSerialNr(h[0]), 0xA001u);
    EXPECT_STREQ(GetKvFirmwareStrg(h[0]), "1.66.0.03");
    EXPECT_STREQ(GetKvShortNameStrg(h[0]), "Vexa Interface");
    EXPECT_STREQ(GetKvLongNameStrg(h[0]), "Kelvarin Vexa Interface");
    EXPECT_STREQ(GetKvManufacturerStrg(h[0]), "Kelvarin");
    EXPECT_STREQ(GetKvShortNameStrg(h[1]), "Vexa RF Data Link");
    // A remote interface's short name carries its RF address in brackets.
    EXPECT_STREQ(GetKvShortNameStrg(h[2]), "Vexa Interface (RF:2)");
    EXPECT_STREQ(GetKvLongNameStrg(h[3]), "Vexa Interface (RF:5)");
    EXPECT_STREQ(GetKvSerialNrStrg(h[2]), "00000011");
    EXPECT_STREQ(GetKvFirmwareStrg(h[2]), "1.60.0.07");
    // serial[2] is the third value passed to setSerialNumbers for r2.
    EXPECT_EQ(Record(h[2])->serial[2], 0x33u);
    EXPECT_EQ(Record(h[2])->rfSubAddress, 2);
    EXPECT_EQ(Record(h[3])->rfSubAddress, 5);
    // The link's record counts the two remote interfaces found behind it.
    EXPECT_EQ(Record(h[1])->extensionCount, 2);
    EXPECT_EQ(Record(h[1])->rfSubAddress, 2);  // the link talks to its first interface

    // Slots 0 to 4 are filled, so slot 5 is empty. 80 is a type, not a slot number, and finds
    // nothing.
    EXPECT_EQ(GetKvUsbDeviceHandle(5), nullptr);
    EXPECT_EQ(GetKvUsbDeviceHandle(80), nullptr);
    // Lookup by serial accepts 110 (the link's type) and 1 as the second argument. It rejects 60,
    // the Vexa's type.
    EXPECT_EQ(GetKvUsbDeviceHandleSerialNr(0x00C0FFEE, 110), h[1]);
    EXPECT_EQ(GetKvUsbDeviceHandleSerialNr(0x00C0FFEE, 1), h[1]);
    EXPECT_EQ(GetKvUsbDeviceHandleSerialNr(0x00C0FFEE, 60), nullptr);
    // Serial 0x11 with type 80 finds the remote interface at RF:2, not the link it sits behind.
    EXPECT_EQ(GetKvUsbDeviceHandleSerialNr(0x11, 80), h[2]);
}

TEST_F(DeviceTest, OldLinkFirmwareIsNotScanned)
{
    // With firmware 0.40 the remote behind the link is not listed. Only the link appears, and its
    // record still shows sub-address 1 and an extension count of 1.
    auto link = Plug(KV_TYPE_RF_DATA_LINK);
    link->setFirmware(kvwire::PackVersion(0, 40, 0, 1));
    link->attachRemote(1, std::make_shared<kvsim::SimDevice>(KV_TYPE_VEXA_RF));
    auto h = Enumerate();
    ASSERT_EQ(h.size(), 1u);
    EXPECT_EQ(Record(h[0])->rfSubAddress, 1);
    EXPECT_EQ(Record(h[0])->extensionCount, 1);
}

TEST_F(DeviceTest, LinkPipesFollowTheFirmware)
{
    // Firmware up to 0.23 and 0.42 has its data pipes on endpoint 1, the others on 2; a
    // wrong choice fails the bind. 0.42 also takes the classic transfer frame; before 0.29
    // a link has no transfer at all.
    struct Case {
        std::uint32_t firmware;
        // First byte the simulator should see in the frame sent by StartKvTransferArea.
        std::uint8_t command;
        // Expected frame length. 0 marks firmware on which a transfer cannot start.
        std::size_t size;
    } cases[] = {{kvwire::PackVersion(0, 23, 0, 1), 0, 0},
                 {kvwire::PackVersion(0, 42, 0, 1), 0xF2, 17},
                 {kvwire::PackVersion(0, 44, 0, 3), 0x8A, 18},
                 {kvwire::PackVersion(0, 50, 0, 0), 0x8A, 18}};
    for (const Case& c : cases) {
        // Tags any failure with the firmware value of the case.
        SCOPED_TRACE(c.firmware);
        auto link = Plug(KV_TYPE_RF_DATA_LINK);
        link->setFirmware(c.firmware);
        link->attachRemote(1, std::make_shared<kvsim::SimDevice>(KV_TYPE_VEXA_RF));
        auto h = Enumerate();
        ASSERT_EQ(OpenKvUsbDevice(h[0]), KVLIB_ERR_SUCCESS);
        if (c.size == 0) {
            // For 0.23 the start fails with a generic status. The firmware reason is left in the
            // record's threadStatus.
            EXPECT_EQ(StartKvTransferArea(h[0], nullptr), KVLIB_ERR_THREAD_NOT_STARTABLE_X3);
            EXPECT_EQ(Record(h[0])->threadStatus.load(), KVLIB_ERR_RF_FW_OLD1);
        } else {
            ASSERT_EQ(StartKvTransferArea(h[0], nullptr), KVLIB_ERR_SUCCESS);
            auto frame = link->lastTransferFrame();
            ASSERT_EQ(frame.size(), c.size);
            EXPECT_EQ(frame[0], c.command);
        }
        // The library is closed and the link unplugged at the end of each case. The next case then
        // enumerates one fresh link at h[0].
        EXPECT_EQ(CloseKvLib(), KVLIB_ERR_SUCCESS);
        backend_->unplug(link);
    }
}

TEST_F(DeviceTest, FullTableStopsAtSlot72)
{
    // 80 devices are plugged, but only 72 slots (0 to 71) fill. The rest are not listed and slot
    // 72 returns null.
    for (int i = 0; i < 80; ++i)
        Plug(KV_TYPE_VEXA_USB);
    auto h = Enumerate();
    EXPECT_EQ(h.size(), 72u);
    EXPECT_EQ(GetKvUsbDeviceHandle(72), nullptr);
    EXPECT_EQ(Record(h[71])->slotNumber, 71);
}

TEST_F(DeviceTest, UnknownShortNameLeavesTypeZeroAndCannotBeOpened)
{
    auto d = Plug(KV_TYPE_VEXA_USB);
    // Names the library does not know leave the enumerated device at type 0. Opening it is then
    // refused with KVLIB_ERR_DEVICE_NOT_SUPPORTET.
    d->setNames("Someone", "Some Gadget", "Gadget");
    auto h = Enumerate();
    ASSERT_EQ(h.size(), 1u);
    EXPECT_EQ(GetKvDeviceTyp(h[0]), 0u);
    EXPECT_EQ(OpenKvUsbDevice(h[0]), KVLIB_ERR_DEVICE_NOT_SUPPORTET);
}

TEST_F(DeviceTest, OpenTwiceCloseAndEnumerationWhileOpen)
{
    auto d = Plug(KV_TYPE_VEXA_USB);
    d->setSerialNumbers(0xCAFE, 0xBEEF, 0x1234, 2);
    auto h = Enumerate();
    ASSERT_EQ(h.size(), 1u);
    ASSERT_EQ(OpenKvUsbDevice(h[0]), KVLIB_ERR_SUCCESS);
    // A second open of an open handle is refused; it does not reopen the device.
    EXPECT_EQ(OpenKvUsbDevice(h[0]), KVLIB_ERR_DEVICE_IS_OPEN);
    // The open reads the serial words into the record. serial[1] is 0xBEEF, serialInfo is the
    // fourth value 2, and serialText[2] is the hex text of 0x1234.
    EXPECT_EQ(Record(h[0])->serial[1], 0xBEEFu);
    EXPECT_EQ(Record(h[0])->serialInfo, 2u);
    EXPECT_STREQ(Record(h[0])->serialText[2], "00001234");
    // The simulator is configured while the device is open and unconfigured after the close.
    EXPECT_TRUE(d->configured());

    // Enumeration is refused while any device is open, and the open handle stays in slot 0.
    EXPECT_EQ(InitKvUsbDeviceList(), KVLIB_ERR_SOME_DEVICES_ARE_OPEN);
    EXPECT_EQ(GetKvUsbDeviceHandle(0), h[0]);

    EXPECT_EQ(CloseKvDevice(h[0]), KVLIB_ERR_SUCCESS);
    EXPECT_FALSE(d->configured());
    // A second close reports KVLIB_ERR_PORT_NUMBER_IS_NULL. The handle itself stays valid and
    // opens again.
    EXPECT_EQ(CloseKvDevice(h[0]), KVLIB_ERR_PORT_NUMBER_IS_NULL);
    EXPECT_EQ(OpenKvUsbDevice(h[0]), KVLIB_ERR_SUCCESS);
    // After CloseAllKvDevices nothing is open, so enumeration is allowed again.
    EXPECT_EQ(CloseAllKvDevices(), KVLIB_ERR_SUCCESS);
    EXPECT_EQ(InitKvUsbDeviceList(), KVLIB_ERR_SUCCESS);
}

TEST_F(DeviceTest, LinkAndItsInterfaceShareTheInUseLock)
{
    auto link = Plug(KV_TYPE_RF_DATA_LINK);
    link->attachRemote(1, std::make_shared<kvsim::SimDevice>(KV_TYPE_VEXA_RF));
    auto h = Enumerate();
    ASSERT_EQ(h.size(), 2u);
    // h[1] is the remote interface behind the link. Opening it takes the lock it shares with the
    // link, so opening the link is refused as in use.
    ASSERT_EQ(OpenKvUsbDevice(h[1]), KVLIB_ERR_SUCCESS);
    EXPECT_EQ(OpenKvUsbDevice(h[0]), KVLIB_ERR_USB_DEVICE_IS_IN_USE);
    // The failed open left nothing behind.
    EXPECT_FALSE(Record(h[0])->open);
    // Closing the remote releases the lock, and the link then opens.
    EXPECT_EQ(CloseKvDevice(h[1]), KVLIB_ERR_SUCCESS);
    EXPECT_EQ(OpenKvUsbDevice(h[0]), KVLIB_ERR_SUCCESS);
}

TEST_F(DeviceTest, UsbOpenFailures)
{
    auto wrong = Plug(KV_TYPE_VEXA_USB);
    auto gone = Plug(KV_TYPE_IO_EXTENSION);
    auto h = Enumerate();
    ASSERT_EQ(h.size(), 2u);

    // A wrong answer to the serial-number request leaves zeros; the device opens.
    wrong->injectFault({kvsim::FaultKind::WrongFirstByte, 0, 1});
    // The open still succeeds; only the serial data is missing.
    ASSERT_EQ(OpenKvUsbDevice(h[0]), KVLIB_ERR_SUCCESS);
    EXPECT_EQ(GetKvSerialNr(h[0]), 0u);
    EXPECT_STREQ(GetKvSerialNrStrg(h[0]), "00000000");

    // No answer at all fails the open and closes the device again.
    EXPECT_EQ(CloseKvDevice(h[0]), KVLIB_ERR_SUCCESS);
    wrong->injectFault({kvsim::FaultKind::NoAnswer, 0, 1});
    EXPECT_EQ(OpenKvUsbDevice(h[0]), KVLIB_ERR_TIMEOUT);
    EXPECT_FALSE(Record(h[0])->open);
    EXPECT_FALSE(wrong->configured());

    // The device has vanished. Only a non-success status is required, but the failed open must
    // leave the record closed and openInterlock back at 0.
    gone->setGone(true);
    EXPECT_NE(OpenKvUsbDevice(h[1]), KVLIB_ERR_SUCCESS);
    EXPECT_FALSE(Record(h[1])->open);
    EXPECT_EQ(Record(h[1])->openInterlock, 0);
}

TEST_F(DeviceTest, WithoutUsbSerialDevicesStillWork)
{
    // With no simulator back end and the library variable pointing at a file that does not exist,
    // USB support cannot load.
    kvusb::InstallBackend(nullptr);
    setenv("KVLIB_USB_LIBRARY", "libkvlib-no-such-usb-library.so.0", 1);
    KvStatus init = InitKvLib();
    // The variable is removed right after InitKvLib, so later tests load USB normally.
    unsetenv("KVLIB_USB_LIBRARY");
    // Init reports that the OS does not support USB, yet the library counts as initialised.
    EXPECT_EQ(init, KVLIB_ERR_USB_NOT_SUPPORTET_FROM_OS);
    EXPECT_EQ(IsKvLibInit(), KVLIB_ERR_LIB_IS_INITIALIZED);
    // Only USB enumeration is refused; the serial path below still opens.
    EXPECT_EQ(InitKvUsbDeviceList(), KVLIB_ERR_USB_SUPPORT_IS_NOT_INITIALIZED);
    EXPECT_EQ(GetKvUsbDeviceHandle(0), nullptr);

    Serve(1, KV_TYPE_VEXA_COM);
    // status starts at 1, so a call that never writes it fails the check.
    KvStatus status = 1;
    KvHandle h = OpenKvCommDevice(1, KV_TYPE_VEXA_COM, 5, &status);
    EXPECT_EQ(status, KVLIB_ERR_SUCCESS);
    EXPECT_NE(h, nullptr);
}

struct CommCase {
    int deviceType;  // what answers on the line
    int asked;       // the type OpenKvCommDevice is given
    // Status expected from OpenKvCommDevice.
    KvStatus status;
    int type;        // the type the record ends with
    // Expected short and long names. Failing cases leave them empty and never compare them.
    const char* shortName;
    const char* longName;
};

class CommOpenTest : public KvLibTest, public ::testing::WithParamInterface<CommCase> {};

TEST_P(CommOpenTest, ProbesAndTexts)
{
    const CommCase& c = GetParam();
    auto device = Serve(2, c.deviceType);
    device->setSerialNumbers(0x00ABCDEF, 7, 8, 1);
    ASSERT_EQ(InitKvLib(), KVLIB_ERR_SUCCESS);
    // Preset to a non-zero value so the call must overwrite it.
    KvStatus status = 1;
    // The third argument, 3, is stored in the record as analogScanCycles.
    KvHandle h = OpenKvCommDevice(2, c.asked, 3, &status);
    EXPECT_EQ(status, c.status);
    if (c.status != KVLIB_ERR_SUCCESS) {
        EXPECT_EQ(h, nullptr);
        return;
    }
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(GetKvDeviceTyp(h), static_cast<std::uint32_t>(c.type));
    EXPECT_STREQ(GetKvShortNameStrg(h), c.shortName);
    EXPECT_STREQ(GetKvLongNameStrg(h), c.longName);
    EXPECT_STREQ(GetKvManufacturerStrg(h), "Kelvarin");
    // Ostral records report "00000001" and an empty firmware text, whatever serials the simulator
    // was given.
    if (c.type == KV_TYPE_OSTRAL || c.type == KV_TYPE_OSTRAL_SLAVE) {
        EXPECT_STREQ(GetKvSerialNrStrg(h), "00000001");
        EXPECT_STREQ(GetKvFirmwareStrg(h), "");
    } else {
        EXPECT_STREQ(GetKvSerialNrStrg(h), "00ABCDEF");
        EXPECT_EQ(GetKvSerialNrRam(h), 0x00ABCDEFu);
    }
    if (c.type == KV_TYPE_VEXA_COM) {
        EXPECT_STREQ(GetKvFirmwareStrg(h), "1.66.0.03");
        EXPECT_EQ(GetKvFirmware2(h), 0x01420003u);
    }
    EXPECT_EQ(Record(h)->analogScanCycles, 3u);
    KvStatus again = 0;
    // Opening the same port again returns null with KVLIB_ERR_DEVICE_IS_OPEN.
    EXPECT_EQ(OpenKvCommDevice(2, c.asked, 3, &again), nullptr);
    EXPECT_EQ(again, KVLIB_ERR_DEVICE_IS_OPEN);
    EXPECT_EQ(CloseKvDevice(h), KVLIB_ERR_SUCCESS);
    // A second close reports KVLIB_ERR_PORT_NUMBER_IS_NULL, as for USB handles.
    EXPECT_EQ(CloseKvDevice(h), KVLIB_ERR_PORT_NUMBER_IS_NULL);
}

// In these cases the record takes the type that answered: asking for 10 when 50 answers gives 50,
// and asking for 50 when 10 answers gives 10.
INSTANTIATE_TEST_SUITE_P(
    Types, CommOpenTest,
    ::testing::Values(
        CommCase{70, 70, KVLIB_ERR_SUCCESS, 70, "Vexa Interface", "Kelvarin Vexa Interface (Kelvarin)"},
        CommCase{50, 10, KVLIB_ERR_SUCCESS, 50, "Vexa Interface with OSM-Mode",
                 "Kelvarin Vexa Interface with OSM-Mode (Kelvarin)"},
        CommCase{10, 10, KVLIB_ERR_SUCCESS, 10, "Ostral Interface", "Kelvarin Ostral Interface (30402)"},
        CommCase{20, 20, KVLIB_ERR_SUCCESS, 20, "Ostral Interface with Extension Module",
                 "Kelvarin Ostral Interface with Extension Module"},
        CommCase{10, 50, KVLIB_ERR_SUCCESS, 10, "Ostral Interface", "Kelvarin Ostral Interface (30402)"},
        // The wrong family on the line: nothing it understands, so nothing comes back.
        CommCase{10, 70, KVLIB_ERR_DEVICE_NOT_FOUND, 0, "", ""},
        CommCase{70, 10, KVLIB_ERR_DEVICE_NOT_FOUND, 0, "", ""}));

TEST_F(DeviceTest, CommArgumentAndPortFailures)
{
    ASSERT_EQ(InitKvLib(), KVLIB_ERR_SUCCESS);
    KvStatus status = 0;
    // Port 0 and port 5 are both out of range.
    EXPECT_EQ(OpenKvCommDevice(0, 70, 5, &status), nullptr);
    EXPECT_EQ(status, KVLIB_ERR_PORT_NUMBER);
    EXPECT_EQ(OpenKvCommDevice(5, 70, 5, &status), nullptr);
    EXPECT_EQ(status, KVLIB_ERR_PORT_NUMBER);
    // Type 60 is not accepted for a serial open.
    EXPECT_EQ(OpenKvCommDevice(1, 60, 5, &status), nullptr);
    EXPECT_EQ(status, KVLIB_ERR_TYP);
    // The KVLIB_COM3 variable points port 3 at a path that does not exist.
    setenv("KVLIB_COM3", (dir_ + "/no-such-port").c_str(), 1);
    EXPECT_EQ(OpenKvCommDevice(3, 70, 5, &status), nullptr);
    EXPECT_EQ(status, KVLIB_ERR_PORT_NOT_FOUND);

    // A device that stays silent: three probes, then the port is free again.
    auto silent = Serve(4, KV_TYPE_VEXA_COM);
    // The fault covers three requests. The first open uses them all up and fails, so the second
    // open gets answers.
    silent->injectFault({kvsim::FaultKind::NoAnswer, 0, 3});
    EXPECT_EQ(OpenKvCommDevice(4, 70, 5, &status), nullptr);
    EXPECT_EQ(status, KVLIB_ERR_DEVICE_NOT_FOUND);
    // This open succeeds only because the failed attempt released the port.
    EXPECT_NE(OpenKvCommDevice(4, 70, 5, &status), nullptr);
    EXPECT_EQ(status, KVLIB_ERR_SUCCESS);
}

TEST_F(DeviceTest, CloseLibClosesEverything)
{
    auto d = Plug(KV_TYPE_VEXA_USB);
    Serve(1, KV_TYPE_VEXA_COM);
    auto h = Enumerate();
    ASSERT_EQ(OpenKvUsbDevice(h[0]), KVLIB_ERR_SUCCESS);
    KvStatus status;
    KvHandle com = OpenKvCommDevice(1, 70, 5, &status);
    ASSERT_NE(com, nullptr);
    // Both transfer areas must be running so that CloseKvLib has to stop them as well as close the
    // devices.
    ASSERT_EQ(StartKvTransferArea(h[0], nullptr), KVLIB_ERR_SUCCESS);
    ASSERT_EQ(StartKvTransferArea(com, nullptr), KVLIB_ERR_SUCCESS);
    EXPECT_EQ(CloseKvLib(), KVLIB_ERR_SUCCESS);
    // After CloseKvLib the USB device is unconfigured and the serial handle has no transfer area.
    EXPECT_FALSE(d->configured());
    EXPECT_EQ(GetKvTransferAreaAddress(com), nullptr);
    // The in-use lock is gone with the device: a new start of the library opens it again.
    h = Enumerate();
    EXPECT_EQ(OpenKvUsbDevice(h[0]), KVLIB_ERR_SUCCESS);
}

}  // namespace
