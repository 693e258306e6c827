// The transfer area and its threads: frames and decoders on hand-made bytes, then every
// device type against the simulator, start-up failures, a device that stops answering,
// stop and restart, several devices at once, notifications and messages.

#include "KvLibFixture.h"
#include "KvTransfer.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <sys/eventfd.h>

using namespace kvtest;
using namespace kvlib;

namespace {

// These helpers fetch the area through the handle on every call, so they see what the transfer
// thread last wrote; the offset is a byte offset such as KV_TA_AX.
std::uint16_t Get16(KvHandle h, std::size_t offset) { return KvAreaGet16(GetKvTransferAreaAddress(h), offset); }
std::uint8_t Get8(KvHandle h, std::size_t offset) { return KvAreaGet8(GetKvTransferAreaAddress(h), offset); }
// KV_TA_CYCLES holds a 32-bit count of completed exchanges, which the tests use to wait for
// progress and to check that it freezes after a stop.
std::uint32_t Cycles(KvHandle h) { return KvAreaGet32(GetKvTransferAreaAddress(h), KV_TA_CYCLES); }

// ---- Pure parts -------------------------------------------------------------------------------

TEST(TransferFrame, OutputsAndPwmPacking)
{
    // Value-initialized, so every byte not set below is zero; that is why bytes 5 to 12 of the
    // expected frame are zero.
    KvTransferArea area{};
    area.bytes[KV_TA_OUTPUTS] = 0xA5;
    area.bytes[KV_TA_OUTPUTS + 3] = 0x3C;
    // PWM levels are 3-bit values stored one byte per output in the area; outputs 1 to 8 get the
    // levels 0 to 7.
    for (int o = 0; o < 8; ++o)
        area.bytes[KV_TA_PWM + o] = static_cast<std::uint8_t>(o);  // levels 0..7
    // The fourth group of eight outputs gets level 7 throughout, which packs to 24 one bits, the
    // 0xFF 0xFF 0xFF at the end of the expected frame.
    for (int o = 0; o < 8; ++o)
        area.bytes[KV_TA_PWM + 24 + o] = 7;
    std::uint8_t f[64];

    // An online frame is 17 bytes: the command 0x8A, then four groups of one output byte followed
    // by three packed PWM bytes, low byte first; bytes 1 (0xA5) and 13 (0x3C) are output bytes 0
    // and 3.
    ASSERT_EQ(BuildFrame(FrameKind::Online, area, false, 0, f), 17u);
    // 0..7 in 3-bit fields, output 1 lowest: 0b111110101100011010001000 = 0xFAC688.
    const std::uint8_t expected[17] = {0x8A, 0xA5, 0x88, 0xC6, 0xFA, 0, 0, 0, 0, 0, 0, 0, 0, 0x3C, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(0, std::memcmp(f, expected, 17));

    // The classic kind changes only the command byte to 0xF2; the length stays 17.
    ASSERT_EQ(BuildFrame(FrameKind::Classic, area, false, 0, f), 17u);
    EXPECT_EQ(f[0], 0xF2);
    // With the radio flag set, the frame grows by one byte that carries the member number, here 3.
    ASSERT_EQ(BuildFrame(FrameKind::Online, area, true, 3, f), 18u);
    EXPECT_EQ(f[17], 3);
    // Only the length and command byte of the messages frame are checked here.
    ASSERT_EQ(BuildFrame(FrameKind::Messages, area, false, 0, f), 32u);
    EXPECT_EQ(f[0], 0x8B);

    // An extension frame carries only the first output group: command 0xF2, output byte 0xA5, the
    // three PWM bytes of outputs 1 to 8 and a closing 0x0F.
    ASSERT_EQ(BuildFrame(FrameKind::Extension, area, false, 0, f), 6u);
    const std::uint8_t ext[6] = {0xF2, 0xA5, 0x88, 0xC6, 0xFA, 0x0F};
    EXPECT_EQ(0, std::memcmp(f, ext, 6));
}

// Builds an interface answer by hand: each 10-bit analog value is a low byte plus two high bits
// from a shared bits byte, two bits per value in field order, so r[8] serves AX, AY, A1 and A2.
TEST(TransferDecode, InterfaceAnswerFields)
{
    std::uint8_t r[64] = {};
    r[0] = 0x81;
    r[1] = 0x02;
    r[3] = 0xF0;
    // AX 200 + 256*3 = 968, AY 1, A1 2 + 256, A2 255 + 512
    r[4] = 200, r[5] = 1, r[6] = 2, r[7] = 255;
    // High parts 3, 0, 1 and 2 give AX 968, AY 1, A1 258 and A2 767.
    r[8] = 0x3 | 0x0 << 2 | 0x1 << 4 | 0x2 << 6;
    // AZ 10, D1 20 + 768, D2 30, supply raw 300 = 44 + 256
    r[9] = 10, r[10] = 20, r[11] = 30, r[12] = 44;
    // High parts 0, 3, 0 and 1 for AZ, D1, D2 and the supply, so D1 is 20 + 768 = 788 and the
    // supply raw 300 is stored below as 900.
    r[13] = 0x0 | 0x3 << 2 | 0x0 << 4 | 0x1 << 6;
    r[14] = 0xF3;  // upper bits beyond 0x1F are dropped: key 3, second set
    // The number of extensions, read back from KV_TA_EXTENSIONS.
    r[15] = 2;
    // The extensions' AX low bytes, with high parts 1, 2 and 3 from r[20]: 356, 613 and 870.
    r[17] = 100, r[18] = 101, r[19] = 102;
    r[20] = 0x1 | 0x2 << 2 | 0x3 << 4;
    r[21] = 0;  // A1 of the extensions
    // Decoded as the extensions' A1 because r[21] is 0; only the third gets a high part (1 from
    // bits 4 and 5 of r[25]), giving 5, 6 and 263.
    r[22] = 5, r[23] = 6, r[24] = 7;
    r[25] = 0x1 << 4;

    KvTransferArea area{};
    // A non-zero value here must read 0 after the decode.
    area.bytes[KV_TA_CLEARED] = 9;
    DecodeInterfaceAnswer(r, FrameKind::Online, false, &area);
    EXPECT_EQ(KvAreaGet8(&area, 0), 0x81);
    EXPECT_EQ(KvAreaGet8(&area, 3), 0xF0);
    EXPECT_EQ(KvAreaGet16(&area, KV_TA_AX), 968);
    EXPECT_EQ(KvAreaGet16(&area, KV_TA_AY), 1);
    EXPECT_EQ(KvAreaGet16(&area, KV_TA_A1), 258);
    EXPECT_EQ(KvAreaGet16(&area, KV_TA_A2), 767);
    EXPECT_EQ(KvAreaGet16(&area, KV_TA_AZ), 10);
    EXPECT_EQ(KvAreaGet16(&area, KV_TA_D1), 788);
    EXPECT_EQ(KvAreaGet16(&area, KV_TA_D2), 30);
    EXPECT_EQ(KvAreaGet16(&area, KV_TA_SUPPLY), 900);
    EXPECT_EQ(KvAreaGet16(&area, KV_TA_EXT_AX), 356);
    EXPECT_EQ(KvAreaGet16(&area, KV_TA_EXT_AX + 2), 613);
    EXPECT_EQ(KvAreaGet16(&area, KV_TA_EXT_AX + 4), 870);
    EXPECT_EQ(KvAreaGet16(&area, KV_TA_EXT_A1 + 4), 263);
    EXPECT_EQ(KvAreaGet16(&area, KV_TA_EXT_SUPPLY), 0);
    // The resistance fields are ResistanceOhm of the matching raw values, computed by the decoder
    // for AX and for each extension's AX.
    EXPECT_EQ(KvAreaGet16(&area, KV_TA_AX_OHM), ResistanceOhm(968));
    EXPECT_EQ(KvAreaGet16(&area, KV_TA_EXT_AX_OHM + 2), ResistanceOhm(613));
    EXPECT_EQ(KvAreaGet8(&area, KV_TA_CLEARED), 0);
    // 0xF3 masked with 0x1F leaves 0x13.
    EXPECT_EQ(KvAreaGet8(&area, KV_TA_IR), 0x13);
    EXPECT_EQ(KvAreaGet8(&area, KV_TA_EXTENSIONS), 2);
    // Input bits are one 16-bit entry per input: r[0] = 0x81 fills entries 0 to 7 and r[3] = 0xF0
    // fills entries 24 to 31.
    for (int bit = 0; bit < 8; ++bit) {
        EXPECT_EQ(KvAreaGet16(&area, KV_TA_INPUT_BITS + 2 * bit), (0x81 >> bit) & 1);
        EXPECT_EQ(KvAreaGet16(&area, KV_TA_INPUT_BITS + 2 * (24 + bit)), (0xF0 >> bit) & 1);
    }
    // IR 0x13: the low part selects key 3 and bit 0x10 marks the second set, so key 3 is set in
    // KV_TA_IR_KEYS and KV_TA_IR_KEYS_SET2 only.
    for (int k = 1; k <= 11; ++k) {
        EXPECT_EQ(KvAreaGet16(&area, KV_TA_IR_KEYS + 2 * (k - 1)), k == 3);
        EXPECT_EQ(KvAreaGet16(&area, KV_TA_IR_KEYS_SET1 + 2 * (k - 1)), 0);
        EXPECT_EQ(KvAreaGet16(&area, KV_TA_IR_KEYS_SET2 + 2 * (k - 1)), k == 3);
    }
    // All three change flags rise, because every field moved from zero.
    EXPECT_EQ(KvAreaGet8(&area, KV_TA_INPUTS_CHANGED), 1);
    EXPECT_EQ(KvAreaGet8(&area, KV_TA_ANALOG_CHANGED), 1);
    EXPECT_EQ(KvAreaGet8(&area, KV_TA_IR_CHANGED), 1);

    // The same answer again changes nothing; the flags stay as the application left them.
    area.bytes[KV_TA_INPUTS_CHANGED] = area.bytes[KV_TA_ANALOG_CHANGED] = area.bytes[KV_TA_IR_CHANGED] = 0;
    DecodeInterfaceAnswer(r, FrameKind::Online, false, &area);
    EXPECT_EQ(KvAreaGet8(&area, KV_TA_INPUTS_CHANGED), 0);
    EXPECT_EQ(KvAreaGet8(&area, KV_TA_ANALOG_CHANGED), 0);
    EXPECT_EQ(KvAreaGet8(&area, KV_TA_IR_CHANGED), 0);

    // Flag bit 0: the same bytes are the extensions' supply readings, times three.
    r[21] = 1;
    // IR 0x05 means key 5 in the first set, replacing key 3 in the second.
    r[14] = 0x05;
    DecodeInterfaceAnswer(r, FrameKind::Online, false, &area);
    // The flag turns the same three bytes into supply readings times three: 5 × 3 = 15 and 263 × 3
    // = 789.
    EXPECT_EQ(KvAreaGet16(&area, KV_TA_EXT_SUPPLY), 15);
    EXPECT_EQ(KvAreaGet16(&area, KV_TA_EXT_SUPPLY + 4), 3 * 263);
    EXPECT_EQ(KvAreaGet16(&area, KV_TA_EXT_A1 + 4), 263);  // kept from before
    // Key 5 is entry index 4 of SET1, and key 3 (index 2) is now cleared.
    EXPECT_EQ(KvAreaGet16(&area, KV_TA_IR_KEYS_SET1 + 2 * 4), 1);
    EXPECT_EQ(KvAreaGet16(&area, KV_TA_IR_KEYS + 2 * 2), 0);
    // Only the IR value changed, so only its flag rises; the inputs are as before.
    EXPECT_EQ(KvAreaGet8(&area, KV_TA_IR_CHANGED), 1);
    EXPECT_EQ(KvAreaGet8(&area, KV_TA_INPUTS_CHANGED), 0);

    // A classic answer has no extension A1/supply part.
    KvTransferArea classic{};
    // The same bytes decoded as classic into a fresh area leave the extension A1 and supply fields
    // at zero.
    DecodeInterfaceAnswer(r, FrameKind::Classic, false, &classic);
    EXPECT_EQ(KvAreaGet16(&classic, KV_TA_EXT_SUPPLY), 0);
    EXPECT_EQ(KvAreaGet16(&classic, KV_TA_EXT_A1), 0);
}

// The low bytes sit in r[1] to r[3] and the high parts in r[4], bits 0-1 for AX, 2-3 for A1 and
// 4-5 for the supply.
TEST(TransferDecode, ExtensionAnswer)
{
    // AX 300 = 44 + 256, A1 513 = 1 + 512, supply raw 1000 = 232 + 256 * 3
    const std::uint8_t r[8] = {0x0F, 44, 1, 232, 0x1 | 0x2 << 2 | 0x3 << 4};
    KvTransferArea area{};
    DecodeExtensionAnswer(r, &area);
    EXPECT_EQ(KvAreaGet8(&area, 0), 0x0F);
    EXPECT_EQ(KvAreaGet16(&area, KV_TA_AX), 300);
    EXPECT_EQ(KvAreaGet16(&area, KV_TA_A1), 513);
    // The stored supply is three times the raw reading: 1000 becomes 3000.
    EXPECT_EQ(KvAreaGet16(&area, KV_TA_SUPPLY), 3000);
    EXPECT_EQ(KvAreaGet16(&area, KV_TA_AX_OHM), ResistanceOhm(300));
    EXPECT_EQ(KvAreaGet8(&area, KV_TA_INPUTS_CHANGED), 1);
    EXPECT_EQ(KvAreaGet8(&area, KV_TA_ANALOG_CHANGED), 1);
}

TEST(TransferDecode, ResistanceTable)
{
    // Expected values for the even raw values 0 to 30.
    const std::uint16_t start[16] = {0, 7, 13, 20, 26, 33, 39, 46, 53, 59, 66, 73, 79, 86, 93, 99};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(ResistanceOhm(static_cast<std::uint16_t>(2 * i)), start[i]);
    // 200 and 201, like 1022 and 1023, give the same value.
    EXPECT_EQ(ResistanceOhm(200), 711);
    EXPECT_EQ(ResistanceOhm(201), 711);
    EXPECT_EQ(ResistanceOhm(500), 2043);
    EXPECT_EQ(ResistanceOhm(1022), 5644);
    EXPECT_EQ(ResistanceOhm(1023), 5644);
    // ASSERT stops at the first decrease instead of reporting every later raw value.
    for (std::uint16_t r = 1; r < 1024; ++r)
        ASSERT_GE(ResistanceOhm(r), ResistanceOhm(static_cast<std::uint16_t>(r - 1))) << r;
}

TEST(TransferCounters, PeriodsAdvanceByWholeSteps)
{
    // The clock state carries the reference times between calls; the time argument is in
    // milliseconds.
    KvClockState clock;
    KvTransferArea area{};
    // The first call sets the reference; KV_TA_CLOCK keeps the low 16 bits of the time, so 100000
    // reads back as 34464.
    AdvanceCounters(clock, &area, 100000);
    EXPECT_EQ(KvAreaGet16(&area, KV_TA_CLOCK), static_cast<std::uint16_t>(100000));
    AdvanceCounters(clock, &area, 100030);
    // 30 ms after the reference: three 10 ms periods.
    EXPECT_EQ(KvAreaGet16(&area, KV_TA_COUNTER_10MS), 3);
    AdvanceCounters(clock, &area, 100039);  // 9 ms more: no whole period yet
    EXPECT_EQ(KvAreaGet16(&area, KV_TA_COUNTER_10MS), 3);
    AdvanceCounters(clock, &area, 100041);  // the reference advanced by whole periods, not to 100039
    // The reference had moved to 100030, so at 100041 one more whole period (100030 to 100040) has
    // passed; a reference moved to 100039 would still give 3.
    EXPECT_EQ(KvAreaGet16(&area, KV_TA_COUNTER_10MS), 4);
    // 61000 ms after the start: 6100 ten-ms periods, and the longer-period counters at +2, +4, +6
    // and +8 read 610, 61, 6 and 1, each counting whole periods only.
    AdvanceCounters(clock, &area, 100000 + 61000);
    EXPECT_EQ(KvAreaGet16(&area, KV_TA_COUNTER_10MS + 2), 610);
    EXPECT_EQ(KvAreaGet16(&area, KV_TA_COUNTER_10MS + 4), 61);
    EXPECT_EQ(KvAreaGet16(&area, KV_TA_COUNTER_10MS + 6), 6);
    EXPECT_EQ(KvAreaGet16(&area, KV_TA_COUNTER_10MS + 8), 1);
    // 161000 truncated to 16 bits is 29928.
    EXPECT_EQ(KvAreaGet16(&area, KV_TA_CLOCK), static_cast<std::uint16_t>(161000));
    // The clock going back restarts the periods; the counters keep their values.
    AdvanceCounters(clock, &area, 5000);
    // 20 ms after the new reference adds two to the 6100 already counted.
    AdvanceCounters(clock, &area, 5020);
    EXPECT_EQ(KvAreaGet16(&area, KV_TA_COUNTER_10MS), 6100 + 2);
}

// ---- Against the simulator ------------------------------------------------------------------

using TransferTest = KvLibTest;

struct TypeCase {
    const char* name;
    int type;      // the record's type
    int deviceType;  // the simulated device that answers (the remote for 80 and 110)
    // True: the device is served on port 1 and opened with OpenKvCommDevice; false: it is plugged
    // on USB, enumerated and opened with OpenKvUsbDevice.
    bool serial;
    // Scan cycles passed to OpenKvCommDevice (USB cases use 0); the cycle wait in the first test
    // is derived from it.
    std::uint32_t scan;
};

// Runs each test once per TypeCase below, opening the device the same way for every test.
class TransferTypeTest : public KvLibTest, public ::testing::WithParamInterface<TypeCase> {
protected:
    // Opens the device of the case; *device is where the inputs are set.
    KvHandle Open(std::shared_ptr<kvsim::SimDevice>* device, std::shared_ptr<kvsim::SimDevice>* usb = nullptr)
    {
        const TypeCase& c = GetParam();
        if (c.serial) {
            *device = Serve(1, c.deviceType);
            // InitKvLib is called only on the serial path; the USB path goes through Enumerate.
            EXPECT_EQ(InitKvLib(), KVLIB_ERR_SUCCESS);
            KvStatus status;
            // Failures are recorded with EXPECT and the handle is still returned, so the caller's
            // ASSERT_NE stops the test on a null handle.
            KvHandle h = OpenKvCommDevice(1, c.type, c.scan, &status);
            EXPECT_EQ(status, KVLIB_ERR_SUCCESS);
            return h;
        }
        std::shared_ptr<kvsim::SimDevice> plugged;
        // For the remote (80) and the link (110) alike, a link is plugged with a remote interface
        // at member 1, and the inputs are set on the remote in both cases.
        if (c.type == KV_TYPE_VEXA_RF || c.type == KV_TYPE_RF_DATA_LINK) {
            plugged = Plug(KV_TYPE_RF_DATA_LINK);
            plugged->attachRemote(1, std::make_shared<kvsim::SimDevice>(KV_TYPE_VEXA_RF));
            *device = plugged->remote(1);
        } else {
            plugged = Plug(c.type);
            *device = plugged;
        }
        // The plugged device, which is the link in the radio cases, so that stopAnsweringAfter can
        // silence the USB side.
        if (usb)
            *usb = plugged;
        auto h = Enumerate();
        // Enumeration lists the link before the interface behind it, so the remote case takes
        // index 1 and all others index 0; at() throws if that slot is missing.
        KvHandle handle = c.type == KV_TYPE_VEXA_RF ? h.at(1) : h.at(0);
        EXPECT_EQ(OpenKvUsbDevice(handle), KVLIB_ERR_SUCCESS);
        return handle;
    }
};

TEST_P(TransferTypeTest, InputsInOutputsOutCountersAndStop)
{
    const TypeCase& c = GetParam();
    std::shared_ptr<kvsim::SimDevice> device;
    KvHandle h = Open(&device);
    ASSERT_NE(h, nullptr);
    // The reset comes before the outputs are set, because it zeroes the outputs and sets every PWM
    // level to 7.
    ASSERT_EQ(ResetKvTransfer(h), KVLIB_ERR_SUCCESS);
    device->setInputs(0, 0x5A);
    device->setInputs(1, 0x24);
    device->setAnalog(200, 333);
    kvsim::SimDevice::LiveValues live;
    live.a1 = 123;
    live.ir = 0x12;
    live.extensions = 1;
    device->setLiveValues(live);
    KvTransferArea* area = GetKvTransferAreaAddress(h);
    KvAreaSet8(area, KV_TA_OUTPUTS, 0x96);
    KvAreaSet8(area, KV_TA_OUTPUTS + 1, 0x11);

    // Before the start there is no thread; a second start is refused with its own code, and so is
    // a reset while the thread runs.
    EXPECT_EQ(IsKvTransferActiv(h), KVLIB_ERR_THREAD_NOT_RUNNING);
    ASSERT_EQ(StartKvTransferArea(h, nullptr), KVLIB_ERR_SUCCESS);
    EXPECT_EQ(IsKvTransferActiv(h), KVLIB_ERR_THREAD_IS_RUNNING);
    EXPECT_EQ(StartKvTransferArea(h, nullptr), KVLIB_ERR_OTHER_THREAD_FOR_SAME_DEVICE_IS_RUN);
    EXPECT_EQ(ResetKvTransfer(h), KVLIB_ERR_THREAD_IS_RUNNING);
    // Enough cycles for the older protocol to read AX and AY once.
    ASSERT_TRUE(WaitFor([&] { return Cycles(h) >= 2 * (c.scan + 2) + 2; }));
    EXPECT_EQ(Get8(h, KV_TA_RUNNING), 1);
    EXPECT_EQ(Get8(h, KV_TA_INPUTS), 0x5A);
    EXPECT_EQ(Get16(h, KV_TA_INPUT_BITS + 2), 1);
    EXPECT_EQ(Get16(h, KV_TA_AX), 200);
    // The extension's answer has no AY, so it stays 0 there.
    EXPECT_EQ(Get16(h, KV_TA_AY), c.type == KV_TYPE_IO_EXTENSION ? 0 : 333);
    EXPECT_EQ(Get8(h, KV_TA_INPUTS_CHANGED), 1);
    EXPECT_EQ(Get8(h, KV_TA_ANALOG_CHANGED), 1);
    EXPECT_TRUE(WaitFor([&] { return device->outputs(0) == 0x96; }));

    // The older types 10, 20 and 50 skip the resistance, A1, supply and IR checks below.
    const bool older = c.type == KV_TYPE_OSTRAL || c.type == KV_TYPE_OSTRAL_SLAVE || c.type == KV_TYPE_VEXA_OSM;
    if (c.type == KV_TYPE_OSTRAL_SLAVE) {
        // Of the older types only the slave reports a second input byte and receives the second
        // output byte.
        EXPECT_EQ(Get8(h, KV_TA_INPUTS + 1), 0x24);
        EXPECT_TRUE(WaitFor([&] { return device->outputs(1) == 0x11; }));
    }
    if (!older) {
        // 711 is ResistanceOhm(200), from the AX set on the device above.
        EXPECT_EQ(Get16(h, KV_TA_AX_OHM), 711);
        EXPECT_EQ(Get16(h, KV_TA_A1), 123);
        EXPECT_EQ(Get16(h, KV_TA_SUPPLY), 900);
    }
    if (!older && c.type != KV_TYPE_IO_EXTENSION) {
        EXPECT_EQ(Get8(h, KV_TA_IR), 0x12);
        // IR 0x12 is key 2 in the second set, entry index 1.
        EXPECT_EQ(Get16(h, KV_TA_IR_KEYS_SET2 + 2), 1);
        EXPECT_EQ(Get8(h, KV_TA_EXTENSIONS), 1);
        EXPECT_EQ(Get8(h, KV_TA_INPUTS + 1), 0x24);
    }
    // 255 for every case without a radio; the remote and link cases read 1, the member the remote
    // was attached as.
    const std::uint16_t member = c.type == KV_TYPE_IO_EXTENSION || older ? 255
                                 : c.type == KV_TYPE_VEXA_USB || c.type == KV_TYPE_VEXA_COM ? 255
                                                                                             : 1;
    EXPECT_EQ(Get16(h, KV_TA_RF_MEMBER), member);

    // A change after start is seen, and only the thread sets the flags again.
    KvAreaSet8(area, KV_TA_INPUTS_CHANGED, 0);
    device->setInputs(0, 0x01);
    // The change flag was cleared by the test, so seeing it at 1 again shows the thread set it for
    // the new input byte.
    EXPECT_TRUE(WaitFor([&] { return Get8(h, KV_TA_INPUTS) == 0x01; }));
    EXPECT_EQ(Get8(h, KV_TA_INPUTS_CHANGED), 1);

    EXPECT_EQ(StopKvTransferArea(h), KVLIB_ERR_SUCCESS);
    EXPECT_EQ(IsKvTransferActiv(h), KVLIB_ERR_THREAD_NOT_RUNNING);
    // A requested stop leaves the normal-stop code as the thread's final status.
    EXPECT_EQ(Record(h)->threadStatus.load(), KVLIB_ERR_THREAD_IS_NORMAL_STOPPED);
    EXPECT_EQ(Get8(h, KV_TA_RUNNING), 0);
    const std::uint32_t after = Cycles(h);
    // A 30 ms pause without a new cycle shows the thread has really ended, not just the running
    // byte.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(Cycles(h), after);
    EXPECT_EQ(StopKvTransferArea(h), KVLIB_ERR_SUCCESS);  // harmless when stopped

    // Restart after a stop.
    ASSERT_EQ(StartKvTransferArea(h, nullptr), KVLIB_ERR_SUCCESS);
    EXPECT_EQ(IsKvTransferActiv(h), KVLIB_ERR_THREAD_IS_RUNNING);
    // Closing the device while the thread runs stops it; afterwards the handle is no longer known
    // at all.
    EXPECT_EQ(CloseKvDevice(h), KVLIB_ERR_SUCCESS);
    EXPECT_EQ(IsKvTransferActiv(h), KVLIB_ERR_DEVICE_NOT_FOUND);
}

TEST_P(TransferTypeTest, DeviceThatStopsAnsweringEndsTheThread)
{
    const TypeCase& c = GetParam();
    std::shared_ptr<kvsim::SimDevice> device, usb;
    KvHandle h = Open(&device, &usb);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(StartKvTransferArea(h, nullptr), KVLIB_ERR_SUCCESS);
    (c.serial ? device : usb)->stopAnsweringAfter(3);
    ASSERT_TRUE(WaitFor([&] { return IsKvTransferActiv(h) == KVLIB_ERR_THREAD_NOT_RUNNING; }));
    // A silent serial device ends the thread with a read error, a silent USB device with a wait
    // timeout.
    EXPECT_EQ(Record(h)->threadStatus.load(), c.serial ? KVLIB_ERR_THREAD_READ_COM : KVLIB_ERR_THREAD_WAIT_TIMEOUT);
    EXPECT_EQ(Get8(h, KV_TA_RUNNING), 0);

    // The application stops (harmless) and starts again once the device is back.
    EXPECT_EQ(StopKvTransferArea(h), KVLIB_ERR_SUCCESS);
    (c.serial ? device : usb)->stopAnsweringAfter(-1);
    EXPECT_EQ(StartKvTransferArea(h, nullptr), KVLIB_ERR_SUCCESS);
    EXPECT_EQ(IsKvTransferActiv(h), KVLIB_ERR_THREAD_IS_RUNNING);
}

TEST_P(TransferTypeTest, DeviceNeverAnsweringFailsTheStart)
{
    const TypeCase& c = GetParam();
    std::shared_ptr<kvsim::SimDevice> device, usb;
    KvHandle h = Open(&device, &usb);
    ASSERT_NE(h, nullptr);
    (c.serial ? device : usb)->stopAnsweringAfter(0);
    EXPECT_EQ(StartKvTransferArea(h, nullptr), KVLIB_ERR_THREAD_NOT_STARTABLE_X3);
    EXPECT_EQ(IsKvTransferActiv(h), KVLIB_ERR_THREAD_NOT_RUNNING);
    (c.serial ? device : usb)->stopAnsweringAfter(-1);
    EXPECT_EQ(StartKvTransferArea(h, nullptr), KVLIB_ERR_SUCCESS);
}

// The name becomes the test-name suffix, e.g.
// Types/TransferTypeTest.InputsInOutputsOutCountersAndStop/RfLink.
INSTANTIATE_TEST_SUITE_P(
    Types, TransferTypeTest,
    ::testing::Values(TypeCase{"UsbInterface", 60, 60, false, 0}, TypeCase{"IoExtension", 90, 90, false, 0},
                      TypeCase{"RfLink", 110, 80, false, 0}, TypeCase{"RfRemote", 80, 80, false, 0},
                      TypeCase{"SerialVexa", 70, 70, true, 5}, TypeCase{"Ostral", 10, 10, true, 2},
                      TypeCase{"OstralSlave", 20, 20, true, 1}, TypeCase{"OsmMode", 50, 50, true, 3}),
    [](const ::testing::TestParamInfo<TypeCase>& info) { return std::string(info.param.name); });

TEST_F(TransferTest, FramesByFirmwareAndMode)
{
    auto fresh = Plug(KV_TYPE_VEXA_USB);
    auto old = Plug(KV_TYPE_VEXA_USB);
    old->setFirmware(kvwire::PackVersion(1, 53, 0, 9));
    auto h = Enumerate();
    ASSERT_EQ(OpenKvUsbDevice(h[0]), KVLIB_ERR_SUCCESS);
    ASSERT_EQ(OpenKvUsbDevice(h[1]), KVLIB_ERR_SUCCESS);
    ASSERT_EQ(ResetKvTransfer(h[0]), KVLIB_ERR_SUCCESS);
    KvTransferArea* a = GetKvTransferAreaAddress(h[0]);
    KvAreaSet8(a, KV_TA_OUTPUTS, 0x0F);
    // Output 1 at level 3 with the others left at 7 by the reset packs to 3 | 7 << 3 = 0xFB in the
    // first PWM byte; the other two bytes and the other groups are 0xFF.
    KvAreaSet8(a, KV_TA_PWM, 3);

    ASSERT_EQ(StartKvTransferArea(h[0], nullptr), KVLIB_ERR_SUCCESS);
    // Read right after the start with no wait, as are later checks, so this relies on the start
    // returning after a first exchange.
    auto frame = fresh->lastTransferFrame();
    const std::vector<std::uint8_t> expected = {0x8A, 0x0F, 0xFB, 0xFF, 0xFF, 0, 0xFF, 0xFF, 0xFF,
                                                0,    0xFF, 0xFF, 0xFF, 0,    0xFF, 0xFF, 0xFF};
    EXPECT_EQ(frame, expected);
    // The stop is needed before the restart, since starting on a running device is refused.
    ASSERT_EQ(StopKvTransferArea(h[0]), KVLIB_ERR_SUCCESS);
    ASSERT_EQ(StartKvTransferAreaWithCommunication(h[0], nullptr), KVLIB_ERR_SUCCESS);
    frame = fresh->lastTransferFrame();
    ASSERT_EQ(frame.size(), 32u);
    EXPECT_EQ(frame[0], 0x8B);

    // The old firmware gets the 17-byte classic frame even when communication was asked for.
    ASSERT_EQ(StartKvTransferAreaWithCommunication(h[1], nullptr), KVLIB_ERR_SUCCESS);
    frame = old->lastTransferFrame();
    ASSERT_EQ(frame.size(), 17u);
    EXPECT_EQ(frame[0], 0xF2);
}

TEST_F(TransferTest, StartRefusals)
{
    auto running = Plug(KV_TYPE_VEXA_USB);
    running->setProgram(1, "Ampel");
    running->setRunningProgram(1);
    auto link = Plug(KV_TYPE_RF_DATA_LINK);
    auto remote = std::make_shared<kvsim::SimDevice>(KV_TYPE_VEXA_RF);
    link->attachRemote(1, remote);
    auto oldLink = Plug(KV_TYPE_RF_DATA_LINK);
    oldLink->setFirmware(kvwire::PackVersion(0, 28, 0, 1));
    oldLink->attachRemote(1, std::make_shared<kvsim::SimDevice>(KV_TYPE_VEXA_RF));
    auto h = Enumerate();
    // Four handles: the interface with a running program, the link, the interface behind that link
    // and the old link.
    ASSERT_EQ(h.size(), 4u);

    EXPECT_EQ(StartKvTransferArea(h[0], nullptr), KVLIB_ERR_DEVICE_NOT_OPEN);
    ASSERT_EQ(OpenKvUsbDevice(h[0]), KVLIB_ERR_SUCCESS);
    // The running program is reported with its info code and not a single frame reaches the
    // device.
    EXPECT_EQ(StartKvTransferArea(h[0], nullptr), KVLIB_INFO_PROGRAM_1_IS_RUNNING);
    EXPECT_EQ(IsKvTransferActiv(h[0]), KVLIB_ERR_THREAD_NOT_RUNNING);
    EXPECT_EQ(running->transferFrames(), 0u);

    // The interface behind the link has gone out of reach: the radio times out.
    ASSERT_EQ(OpenKvUsbDevice(h[2]), KVLIB_ERR_SUCCESS);
    remote->setGone(true);
    // With the remote gone, the start fails with the radio timeout and the link sees no frames.
    EXPECT_EQ(StartKvTransferArea(h[2], nullptr), KVLIB_ERR_RF_TIMEOUT_1);
    EXPECT_EQ(link->transferFrames(), 0u);
    EXPECT_EQ(CloseKvDevice(h[2]), KVLIB_ERR_SUCCESS);

    // A link too old for transfers: the thread ends at once with its reason.
    ASSERT_EQ(OpenKvUsbDevice(h[3]), KVLIB_ERR_SUCCESS);
    EXPECT_EQ(StartKvTransferArea(h[3], nullptr), KVLIB_ERR_THREAD_NOT_STARTABLE_X3);
    // The start reports X3, while the thread status keeps the reason, the outdated radio firmware.
    EXPECT_EQ(Record(h[3])->threadStatus.load(), KVLIB_ERR_RF_FW_OLD1);
    EXPECT_EQ(oldLink->transferFrames(), 0u);
}

TEST_F(TransferTest, NotificationsAfterEveryCycle)
{
    Plug(KV_TYPE_VEXA_USB);
    auto h = Enumerate();
    ASSERT_EQ(OpenKvUsbDevice(h[0]), KVLIB_ERR_SUCCESS);
    // The callbacks are captureless lambdas so they can convert to plain function pointers; that
    // is why the state they touch is static, and it is reset below so a repeated run starts at
    // zero.
    static std::atomic<int> callbacks{0}, posts{0};
    static std::atomic<std::uintptr_t> user{0};
    static std::atomic<std::uint32_t> message{0};
    callbacks = posts = 0;
    // Each cycle is expected to add 1 to this counter.
    int efd = eventfd(0, EFD_CLOEXEC);
    ASSERT_GE(efd, 0);
    int window = 0;
    KvNotify n;
    n.cycleCallback = [](std::uintptr_t u) {
        user = u;
        ++callbacks;
    };
    n.user = 4711;
    n.eventFd = efd;
    // Receives the window pointer and the message number set below; the window is not looked at.
    n.postMessage = [](void*, std::uint32_t m) {
        message = m;
        ++posts;
    };
    n.window = &window;
    n.message = 0x0401;
    ASSERT_EQ(StartKvTransferArea(h[0], &n), KVLIB_ERR_SUCCESS);
    ASSERT_TRUE(WaitFor([&] { return Cycles(h[0]) >= 10; }));
    ASSERT_EQ(StopKvTransferArea(h[0]), KVLIB_ERR_SUCCESS);
    const std::uint32_t cycles = Cycles(h[0]);
    // After the stop the counts match the cycle counter exactly: one callback and one post per
    // cycle and none after the stop.
    EXPECT_EQ(static_cast<std::uint32_t>(callbacks.load()), cycles);
    EXPECT_EQ(static_cast<std::uint32_t>(posts.load()), cycles);
    EXPECT_EQ(user.load(), 4711u);
    EXPECT_EQ(message.load(), 0x0401u);
    std::uint64_t count = 0;
    // A read on an eventfd returns the sum of all writes and clears it, so the value equals the
    // number of cycles.
    ASSERT_EQ(read(efd, &count, sizeof count), static_cast<ssize_t>(sizeof count));
    EXPECT_EQ(count, cycles);
    close(efd);
    // The record forgets the notification at the stop.
    EXPECT_EQ(Record(h[0])->notify.cycleCallback, nullptr);
}

TEST_F(TransferTest, MessagesTravelInBothDirections)
{
    auto device = Plug(KV_TYPE_VEXA_USB);
    auto h = Enumerate();
    ASSERT_EQ(OpenKvUsbDevice(h[0]), KVLIB_ERR_SUCCESS);
    // Static for the same reason as above; the mutex is needed because the callback runs on the
    // transfer thread while the test thread reads the vector.
    static std::mutex lock;
    static std::vector<KvMessageEntry> received;
    received.clear();
    KvNotify n;
    n.messageCallback = [](const KvMessageEntry* e) {
        std::lock_guard<std::mutex> g(lock);
        received.push_back(*e);
    };
    ASSERT_EQ(StartKvTransferAreaWithCommunication(h[0], &n), KVLIB_ERR_SUCCESS);
    KvDeviceRecord* d = Record(h[0]);
    {
        // The three entries are pushed while holding queueLock so the thread never sees a
        // half-filled queue.
        std::lock_guard<std::mutex> g(d->queueLock);
        KvMessageEntry e;
        e.valid = 1;
        e.hwId = 1;
        e.subId = 7;
        e.message = 0xDEADBEEF;
        // Queue for the interface itself; the device should receive it.
        d->queues[kQueueInterface].push(e);
        e.hwId = 0;  // to the PC itself
        e.subId = 9;
        // The local queue's entry never reaches the device; it comes back through the message
        // callback.
        d->queues[kQueueLocal].push(e);
        e.hwId = 2;  // over radio
        e.subId = 11;
        // The radio queue's entry is the second message the device receives.
        d->queues[kQueueRf].push(e);
    }
    device->queueMessageToHost(3, 42, 0x01020304);
    // Two arrive: the interface entry and the radio entry.
    ASSERT_TRUE(WaitFor([&] { return device->messagesFromHost().size() >= 2; }));
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard<std::mutex> g(lock);
        return received.size() >= 2;
    }));
    auto sent = device->messagesFromHost();
    // Sorting by the first byte makes the checks independent of the order the queues were sent in.
    std::sort(sent.begin(), sent.end());
    EXPECT_EQ(sent[0][0], 0x50);  // 0x40 + id 1 * 16
    EXPECT_EQ(sent[0][2], 7);
    EXPECT_EQ(kvwire::GetU32(&sent[0][3]), 0xDEADBEEFu);
    // 0x60 = 0x40 + 2 × 16 for the radio entry with id 2.
    EXPECT_EQ(sent[1][0], 0x60);
    EXPECT_EQ(sent[1][2], 11);
    ASSERT_EQ(StopKvTransferArea(h[0]), KVLIB_ERR_SUCCESS);
    std::lock_guard<std::mutex> g(lock);
    // Exactly two callbacks: the local entry and the device's own message, nothing more after the
    // stop.
    ASSERT_EQ(received.size(), 2u);
    bool local = false, fromDevice = false;
    for (const auto& e : received) {
        local |= e.hwId == 0 && e.subId == 9;
        fromDevice |= e.hwId == 3 && e.subId == 42 && e.message == 0x01020304;
    }
    EXPECT_TRUE(local);
    EXPECT_TRUE(fromDevice);
}

TEST_F(TransferTest, ResetKvTransferSetsTheArea)
{
    auto device = Plug(KV_TYPE_VEXA_USB);
    auto h = Enumerate();
    ASSERT_EQ(OpenKvUsbDevice(h[0]), KVLIB_ERR_SUCCESS);
    KvTransferArea* a = GetKvTransferAreaAddress(h[0]);
    KvAreaSet8(a, KV_TA_OUTPUTS, 0xFF);
    // A measured field is written as well, to show the reset also clears it.
    KvAreaSet8(a, KV_TA_AX, 0x12);
    EXPECT_EQ(ResetKvTransfer(h[0]), KVLIB_ERR_SUCCESS);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(KvAreaGet8(a, KV_TA_OUTPUTS + i), 0);
        // Each of the four output groups gets the reset mark 15.
        EXPECT_EQ(KvAreaGet8(a, KV_TA_RESET_MARKS + i), 15);
    }
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(KvAreaGet8(a, KV_TA_PWM + i), 7);
    EXPECT_EQ(KvAreaGet8(a, KV_TA_AX), 0);
    // A failing command is reported; the area is reset all the same.
    KvAreaSet8(a, KV_TA_OUTPUTS, 0xFF);
    // One injected answer with error byte 0xF5.
    device->injectFault({kvsim::FaultKind::ErrorByte, 0xF5, 1});
    // The failed command comes back as the device-error status for that byte, yet the outputs are
    // still zero.
    EXPECT_EQ(ResetKvTransfer(h[0]), KvDeviceErrorStatus(0xF5));
    EXPECT_EQ(KvAreaGet8(a, KV_TA_OUTPUTS), 0);
}

TEST_F(TransferTest, OlderModelWithoutScanCyclesNeverReadsAnalog)
{
    auto device = Serve(3, KV_TYPE_OSTRAL);
    device->setAnalog(500, 600);
    ASSERT_EQ(InitKvLib(), KVLIB_ERR_SUCCESS);
    KvStatus status;
    // Scan cycles 0 on the older model: the analog values 500 and 600 set above never reach the
    // area, even after 20 cycles.
    KvHandle h = OpenKvCommDevice(3, KV_TYPE_OSTRAL, 0, &status);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(StartKvTransferArea(h, nullptr), KVLIB_ERR_SUCCESS);
    ASSERT_TRUE(WaitFor([&] { return Cycles(h) >= 20; }));
    EXPECT_EQ(Get16(h, KV_TA_AX), 0);
    EXPECT_EQ(Get16(h, KV_TA_AY), 0);
}

TEST_F(TransferTest, SeveralDevicesAtOnce)
{
    // Two USB devices and two serial devices on ports 1 and 2, each answering with its own input
    // byte.
    std::shared_ptr<kvsim::SimDevice> devices[4] = {Plug(KV_TYPE_VEXA_USB), Plug(KV_TYPE_IO_EXTENSION),
                                                    Serve(1, KV_TYPE_VEXA_COM), Serve(2, KV_TYPE_OSTRAL)};
    auto h = Enumerate();
    KvStatus status;
    h.push_back(OpenKvCommDevice(1, KV_TYPE_VEXA_COM, 5, &status));
    h.push_back(OpenKvCommDevice(2, KV_TYPE_OSTRAL, 2, &status));
    ASSERT_EQ(h.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        devices[i]->setInputs(0, static_cast<std::uint8_t>(0x10 + i));
        // The serial handles are already open from OpenKvCommDevice; only the USB ones need
        // opening.
        if (i < 2) {
            ASSERT_EQ(OpenKvUsbDevice(h[i]), KVLIB_ERR_SUCCESS);
        }
        ASSERT_EQ(StartKvTransferArea(h[i], nullptr), KVLIB_ERR_SUCCESS) << i;
    }
    for (int i = 0; i < 4; ++i) {
        // Values differ per index, so a frame or answer delivered to the wrong device would show
        // up.
        KvAreaSet8(GetKvTransferAreaAddress(h[i]), KV_TA_OUTPUTS, static_cast<std::uint8_t>(0x20 + i));
        EXPECT_TRUE(WaitFor([&] { return Get8(h[i], KV_TA_INPUTS) == 0x10 + i; })) << i;
        EXPECT_TRUE(WaitFor([&] { return devices[i]->outputs(0) == 0x20 + i; })) << i;
    }
    // Closing all devices stops all four threads; none of the handles is known afterwards.
    EXPECT_EQ(CloseAllKvDevices(), KVLIB_ERR_SUCCESS);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(IsKvTransferActiv(h[i]), KVLIB_ERR_DEVICE_NOT_FOUND);
}

}  // namespace

namespace {

TEST_F(TransferTest, DeviceGoneMidTransfer)
{
    auto device = Plug(KV_TYPE_VEXA_USB);
    auto h = Enumerate();
    ASSERT_EQ(OpenKvUsbDevice(h[0]), KVLIB_ERR_SUCCESS);
    ASSERT_EQ(StartKvTransferArea(h[0], nullptr), KVLIB_ERR_SUCCESS);
    // The device disappears while the thread runs.
    device->setGone(true);
    ASSERT_TRUE(WaitFor([&] { return IsKvTransferActiv(h[0]) == KVLIB_ERR_THREAD_NOT_RUNNING; }));
    // Gone between frames or while the answer was awaited: the pipe reset fails either way.
    const KvStatus s = Record(h[0])->threadStatus;
    EXPECT_TRUE(s == KVLIB_ERR_THREAD_WRITE_USB || s == KVLIB_ERR_THREAD_READ_USB) << std::hex << s;
    // The last OS error holds the device-not-present status code as an int.
    EXPECT_EQ(Record(h[0])->lastOsError.load(), static_cast<int>(KVLIB_ERR_DEVICE_NOT_PRESENT));
    EXPECT_EQ(CloseKvDevice(h[0]), KVLIB_ERR_SUCCESS);
}

TEST_F(TransferTest, RadioValuesAndMemberNumber)
{
    auto link = Plug(KV_TYPE_RF_DATA_LINK);
    link->attachRemote(1, std::make_shared<kvsim::SimDevice>(KV_TYPE_VEXA_RF));
    kvsim::SimDevice::LiveValues radio;
    radio.rfSignal = -73;
    radio.rfError = 4;
    link->setLiveValues(radio);
    auto withRadio = Plug(KV_TYPE_VEXA_USB);
    withRadio->setRf(true, kvwire::PackVersion(0, 44, 0, 3), 0x01, 40, 3);
    auto h = Enumerate();
    // Three handles: the link, the interface behind it and the interface with its own radio.
    ASSERT_EQ(h.size(), 3u);
    ASSERT_EQ(OpenKvUsbDevice(h[1]), KVLIB_ERR_SUCCESS);
    ASSERT_EQ(StartKvTransferArea(h[1], nullptr), KVLIB_ERR_SUCCESS);
    // The radio values are stored as 16-bit words and read back signed; like the member number
    // they are there as soon as the start returns.
    EXPECT_EQ(static_cast<std::int16_t>(Get16(h[1], KV_TA_RF_SIGNAL)), -73);
    EXPECT_EQ(static_cast<std::int16_t>(Get16(h[1], KV_TA_RF_ERROR)), 4);
    EXPECT_EQ(Get16(h[1], KV_TA_RF_MEMBER), 1);
    // The RF frame names the interface behind the link.
    auto frame = link->lastTransferFrame();
    // The frame sent over the link has the extra radio byte, naming member 1.
    ASSERT_EQ(frame.size(), 18u);
    EXPECT_EQ(frame[17], 1);

    ASSERT_EQ(OpenKvUsbDevice(h[2]), KVLIB_ERR_SUCCESS);
    ASSERT_EQ(StartKvTransferArea(h[2], nullptr), KVLIB_ERR_SUCCESS);
    // The member number comes from the last argument given to setRf.
    EXPECT_EQ(Get16(h[2], KV_TA_RF_MEMBER), 3);
}

TEST_F(TransferTest, CommunicationMode)
{
    auto vexa = Plug(KV_TYPE_VEXA_USB);
    Plug(KV_TYPE_IO_EXTENSION);
    auto link = Plug(KV_TYPE_RF_DATA_LINK);
    auto remote = std::make_shared<kvsim::SimDevice>(KV_TYPE_VEXA_RF);
    link->attachRemote(1, remote);
    Serve(1, KV_TYPE_VEXA_COM);
    auto h = Enumerate();
    ASSERT_EQ(h.size(), 4u);
    std::uint16_t answer = 0;
    // The mode can only be set on an open device.
    EXPECT_EQ(SetKvDeviceCommMode(h[0], 3, 0, &answer), KVLIB_ERR_DEVICE_NOT_OPEN);
    // The link (slot 2) and its interface (slot 3) share one in-use lock: the interface is opened.
    for (int i : {0, 1, 3})
        ASSERT_EQ(OpenKvUsbDevice(h[i]), KVLIB_ERR_SUCCESS) << i;
    // Mode 3 and the second argument 2 come back as 0x0203, the second value in the high byte; the
    // device stores the same word.
    EXPECT_EQ(SetKvDeviceCommMode(h[0], 3, 2, &answer), KVLIB_ERR_SUCCESS);
    EXPECT_EQ(answer, 0x0203);
    EXPECT_EQ(vexa->commMode(), 0x0203);
    // The IO extension refuses; the remote behind the link takes mode 3 as a plain 3.
    EXPECT_EQ(SetKvDeviceCommMode(h[1], 3, 0, &answer), KVLIB_ERR_DEVICE_NOT_SUPPORTET);
    EXPECT_EQ(SetKvDeviceCommMode(h[3], 3, 0, &answer), KVLIB_ERR_SUCCESS);
    EXPECT_EQ(remote->commMode(), 3);

    ASSERT_EQ(StartKvTransferArea(h[0], nullptr), KVLIB_ERR_SUCCESS);
    // Refused while the transfer thread runs.
    EXPECT_EQ(SetKvDeviceCommMode(h[0], 1, 0, &answer), KVLIB_ERR_THREAD_IS_RUNNING);

    KvStatus status;
    KvHandle com = OpenKvCommDevice(1, KV_TYPE_VEXA_COM, 5, &status);
    ASSERT_NE(com, nullptr);
    // A device opened by COM port is refused with WRONG_PORT.
    EXPECT_EQ(SetKvDeviceCommMode(com, 1, 0, &answer), KVLIB_ERR_WRONG_PORT);
}

}  // namespace

namespace {

TEST_F(TransferTest, SerialFramesByScanCyclesAndMode)
{
    auto plain = Serve(1, KV_TYPE_VEXA_COM);
    auto messages = Serve(2, KV_TYPE_VEXA_COM);
    plain->setInputs(0, 0x42);
    kvsim::SimDevice::LiveValues live;
    // The three extension A1 values sent by both devices.
    live.extA1 = {100, 200, 300};
    plain->setLiveValues(live);
    messages->setLiveValues(live);
    ASSERT_EQ(InitKvLib(), KVLIB_ERR_SUCCESS);
    KvStatus status;
    // Without analog scans the short frame and its 21-byte answer.
    KvHandle h0 = OpenKvCommDevice(1, KV_TYPE_VEXA_COM, 0, &status);
    ASSERT_NE(h0, nullptr);
    ASSERT_EQ(StartKvTransferArea(h0, nullptr), KVLIB_ERR_SUCCESS);
    auto frame = plain->lastTransferFrame();
    ASSERT_EQ(frame.size(), 17u);
    EXPECT_EQ(frame[0], 0xF2);
    EXPECT_EQ(Get8(h0, KV_TA_INPUTS), 0x42);
    // Without scan cycles the classic frame is used, and the extension A1 values stay at 0.
    EXPECT_EQ(Get16(h0, KV_TA_EXT_A1), 0);

    // Static so the captureless callback can reach it; it only counts the message queued below.
    static std::atomic<int> received{0};
    received = 0;
    KvNotify n;
    n.messageCallback = [](const KvMessageEntry* e) {
        if (e->hwId == 1 && e->subId == 5 && e->message == 77)
            ++received;
    };
    KvHandle h1 = OpenKvCommDevice(2, KV_TYPE_VEXA_COM, 5, &status);
    ASSERT_NE(h1, nullptr);
    // Queued before the start, so the first exchanges can deliver it.
    messages->queueMessageToHost(1, 5, 77);
    ASSERT_EQ(StartKvTransferAreaWithCommunication(h1, &n), KVLIB_ERR_SUCCESS);
    frame = messages->lastTransferFrame();
    ASSERT_EQ(frame.size(), 32u);
    EXPECT_EQ(frame[0], 0x8B);
    EXPECT_TRUE(WaitFor([&] { return received == 1; }));
    // The third extension A1 value arrives as 300 in messages mode.
    EXPECT_TRUE(WaitFor([&] { return Get16(h1, KV_TA_EXT_A1 + 4) == 300; }));
}

}  // namespace
