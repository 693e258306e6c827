// The public download, settings, RF and message functions on opened devices.

#include "KvLibFixture.h"
#include "kvlib/KvFirmwareFile.h"

#include <cstring>
#include <mutex>
#include <vector>

namespace {

using kvtest::Record;
using kvtest::WaitFor;

class ApiTest : public kvtest::KvLibTest {};

// Shared between the test thread and the thread that runs the message callback, so both sides take
// g_lock.
std::mutex g_lock;
std::vector<KvMessageEntry> g_received;

// Message callback given to the library; it copies each entry into g_received under the lock.
void Collect(const KvMessageEntry* e)
{
    std::lock_guard<std::mutex> lock(g_lock);
    g_received.push_back(*e);
}

std::size_t ReceivedCount()
{
    std::lock_guard<std::mutex> lock(g_lock);
    return g_received.size();
}

TEST_F(ApiTest, ProgramsThroughTheHandle)
{
    // The device served on COM1 is reached through the serial path with OpenKvCommDevice rather
    // than by USB enumeration.
    auto device = Serve(1, KV_TYPE_VEXA_COM);
    ASSERT_EQ(InitKvLib(), KVLIB_ERR_SUCCESS);
    KvStatus status = 0;
    KvHandle h = OpenKvCommDevice(1, KV_TYPE_VEXA_COM, 5, &status);
    ASSERT_NE(h, nullptr) << std::hex << status;

    std::uint8_t layout[30];
    // The memory layout needs 30 bytes: a size of 29 is refused and 30 succeeds.
    EXPECT_EQ(GetKvMemoryLayout(h, layout, 29), KVLIB_ERR_IF_BUFFER_TOO_SMALL);
    ASSERT_EQ(GetKvMemoryLayout(h, layout, sizeof layout), KVLIB_ERR_SUCCESS);
    std::vector<std::uint8_t> data(1000, 0x5A);
    std::vector<std::uint32_t> progress;
    auto report = [](std::uint32_t done, std::uint32_t, void* user) {
        static_cast<std::vector<std::uint32_t>*>(user)->push_back(done);
    };
    ASSERT_EQ(DownloadKvProgramWithProgress(h, 2, data.data(), 1000, 1, "Kran", 4, report, &progress),
              KVLIB_ERR_SUCCESS);
    // The callback's first argument counts finished steps, and this 1000-byte download reports
    // eight of them in order.
    EXPECT_EQ(progress, (std::vector<std::uint32_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    char name[80];
    // The name buffer must be 80 bytes; 79 is too small.
    EXPECT_EQ(GetKvProgramName(h, 2, name, 79), KVLIB_ERR_IF_BUFFER_TOO_SMALL);
    ASSERT_EQ(GetKvProgramName(h, 2, name, sizeof name), KVLIB_ERR_SUCCESS);
    EXPECT_STREQ(name, "Kran");
    std::uint8_t stored[4] = {};
    ASSERT_EQ(GetKvMemoryData(h, kvwire::kRamStart, stored, sizeof stored), KVLIB_ERR_SUCCESS);
    EXPECT_EQ(stored[3], 0x5A);
    const std::uint8_t patch[2] = {1, 2};
    ASSERT_EQ(WriteKvMemoryData(h, kvwire::kRamStart, patch, 2), KVLIB_ERR_SUCCESS);
    // The two-byte write changes only the first two bytes, and the third still holds the
    // downloaded 0x5A.
    EXPECT_EQ(device->memory(kvwire::kRamStart, 3), (std::vector<std::uint8_t>{1, 2, 0x5A}));
    EXPECT_EQ(SetProgramActiv(h, 2), KVLIB_ERR_SUCCESS);
    EXPECT_EQ(device->activeProgram(), 2);
    // Program 3 cannot be started, while program 2 starts. Deleting the running program 2 then
    // returns an info code, and only after StopKvProgram is it deleted and its name cleared.
    EXPECT_EQ(StartKvProgram(h, 3), KVLIB_ERR_DOWNLOAD_WRONG_MEM_BLOCK);
    ASSERT_EQ(StartKvProgram(h, 2), KVLIB_ERR_SUCCESS);
    EXPECT_EQ(DeleteKvProgram(h, 2), KVLIB_INFO_PROGRAM_2_IS_RUNNING);
    ASSERT_EQ(StopKvProgram(h), KVLIB_ERR_SUCCESS);
    EXPECT_EQ(DeleteKvProgram(h, 2), KVLIB_ERR_SUCCESS);
    EXPECT_EQ(device->programNameOf(2), "");

    // While the transfer runs the line belongs to it.
    ASSERT_EQ(StartKvTransferArea(h, nullptr), KVLIB_ERR_SUCCESS);
    // While the transfer area runs, download, firmware update and RF diagnose reads are all
    // refused.
    EXPECT_EQ(DownloadKvProgram(h, 2, data.data(), 10, 1, "x", 1), KVLIB_ERR_THREAD_IS_RUNNING);
    EXPECT_EQ(Firmwareupdate(h, data.data(), 10), KVLIB_ERR_THREAD_IS_RUNNING);
    std::uint8_t record[31];
    EXPECT_EQ(ReadKvRfDiagnoseData(h, record, sizeof record, 0), KVLIB_ERR_THREAD_IS_RUNNING);
    ASSERT_EQ(StopKvTransferArea(h), KVLIB_ERR_SUCCESS);
    // A null handle is reported as unknown even when the data arguments are valid.
    EXPECT_EQ(DownloadKvProgram(nullptr, 2, data.data(), 10, 1, "x", 1), KVLIB_ERR_UNKNOWN_DEVICE_HANDLE);
}

TEST_F(ApiTest, OlderModelsAndRemoteInterfacesAreRefused)
{
    // The setup is an older model on COM1 plus a remote interface behind a plugged RF data link.
    // Enumerate lists the link as h[0] and the remote interface as h[1].
    Serve(1, KV_TYPE_OSTRAL);
    auto link = Plug(KV_TYPE_RF_DATA_LINK);
    link->attachRemote(1, std::make_shared<kvsim::SimDevice>(KV_TYPE_VEXA_RF));
    auto h = Enumerate();
    ASSERT_EQ(h.size(), 2u);
    ASSERT_EQ(OpenKvUsbDevice(h[1]), KVLIB_ERR_SUCCESS);
    ASSERT_EQ(GetKvDeviceTyp(h[1]), static_cast<std::uint32_t>(KV_TYPE_VEXA_RF));
    std::uint8_t record[31];
    std::uint16_t value = 3;
    // Diagnose reads and writes, firmware updates and setting writes are refused on the remote
    // interface, which is reached over the radio.
    EXPECT_EQ(ReadKvRfDiagnoseData(h[1], record, sizeof record, 0), KVLIB_ERR_FUNCTION_OVER_RF_NOT_ALLOWED);
    EXPECT_EQ(WriteKvRfDiagnoseData(h[1], 0, &value), KVLIB_ERR_FUNCTION_OVER_RF_NOT_ALLOWED);
    const auto file = kvfw::BuildFile(kvfw::FirmwareKind::InterfaceMain, kvwire::PackVersion(1, 70, 0, 3));
    EXPECT_EQ(Firmwareupdate(h[1], file.data(), static_cast<std::uint32_t>(file.size())),
              KVLIB_ERR_FUNCTION_OVER_RF_NOT_ALLOWED);
    KvDeviceSetting s;
    EXPECT_EQ(SetKvDeviceSetting(h[1], &s), KVLIB_ERR_FUNCTION_OVER_RF_NOT_ALLOWED);

    KvStatus status = 0;
    KvHandle old = OpenKvCommDevice(1, KV_TYPE_OSTRAL, 5, &status);
    ASSERT_NE(old, nullptr) << std::hex << status;
    std::uint8_t layout[30];
    // The older model opens, but refuses memory layout, program start, firmware update and setting
    // writes.
    EXPECT_EQ(GetKvMemoryLayout(old, layout, sizeof layout), KVLIB_ERR_IF_FUNCTION_NOT_SUPPORT);
    EXPECT_EQ(StartKvProgram(old, 0), KVLIB_ERR_IF_FUNCTION_NOT_SUPPORT);
    EXPECT_EQ(Firmwareupdate(old, file.data(), static_cast<std::uint32_t>(file.size())),
              KVLIB_ERR_IF_FUNCTION_NOT_SUPPORT);
    EXPECT_EQ(SetKvDeviceSetting(old, &s), KVLIB_ERR_IF_FUNCTION_NOT_SUPPORT);
}

TEST_F(ApiTest, SettingsRoundTripWithTheirCrc)
{
    auto device = Plug(KV_TYPE_VEXA_USB);
    // The RF flags byte 0x05 sets flags 0 and 2, with channel 12 and member 2, as the checks below
    // read back.
    device->setRf(true, kvwire::PackVersion(0, 44, 0, 3), 0x05, 12, 2);
    device->setProgram(0, "Ampel");
    auto h = Enumerate();
    ASSERT_EQ(OpenKvUsbDevice(h[0]), KVLIB_ERR_SUCCESS);
    EXPECT_EQ(GetKvDeviceSetting(h[0], nullptr), KVLIB_ERR_INVALID_PARAM);
    KvDeviceSetting s;
    ASSERT_EQ(GetKvDeviceSetting(h[0], &s), KVLIB_ERR_SUCCESS);
    EXPECT_EQ(s.deviceType, static_cast<std::uint32_t>(KV_TYPE_VEXA_USB));
    EXPECT_STREQ(s.programName[0], "Ampel");
    EXPECT_STREQ(s.libFirmwareText[0], "01.66.00.03");
    EXPECT_STREQ(s.libFirmwareText[2], "00.44.00.03");
    ASSERT_EQ(s.rfValid, 1);
    EXPECT_EQ(s.rfModulePresent, 1);
    EXPECT_STREQ(s.rfModuleText, "RF Data Link");
    EXPECT_EQ(s.rfFlag[0], 1);
    EXPECT_EQ(s.rfFlag[1], 0);
    EXPECT_EQ(s.rfFlag[2], 1);
    EXPECT_EQ(s.rfChannel, 12);
    EXPECT_EQ(s.rfMember, 2);
    EXPECT_STREQ(s.rfFirmwareText, "0.44.0.03");

    s.serialNr[1] = 0x12345678;
    s.serialInfo = 2;
    s.rfChannel = 40;
    s.rfFlag[1] = 1;
    ASSERT_EQ(SetKvDeviceSetting(h[0], &s), KVLIB_ERR_SUCCESS);
    EXPECT_EQ(device->serialNumbers()[1], 0x12345678u);
    EXPECT_EQ(device->serialInfo(), 2);
    EXPECT_EQ(device->rfSettings()[1], 40);
    // Setting flag 1 on top of flags 0x05 gives 0x05 | 0x02 = 0x07 in the low nibble of the
    // device's first RF setting byte.
    EXPECT_EQ(device->rfSettings()[0] & 0x0F, 0x07);
    KvDeviceSetting again;
    ASSERT_EQ(GetKvDeviceSetting(h[0], &again), KVLIB_ERR_SUCCESS);
    EXPECT_EQ(again.serialNr[1], 0x12345678u);
    // The serial number text is the value in hexadecimal, so 0x12345678 gives "12345678".
    EXPECT_STREQ(again.serialNrText[1], "12345678");
    EXPECT_EQ(again.rfChannel, 40);
    // Nothing changed: nothing is written.
    const std::size_t before = device->requestCount();
    ASSERT_EQ(SetKvDeviceSetting(h[0], &again), KVLIB_ERR_SUCCESS);
    EXPECT_EQ(device->requestCount(), before);

    // The device checks the CRC over its own third serial number: a record that is out of
    // date is refused with the verify error, and the record keeps its values.
    auto numbers = device->serialNumbers();
    // Only the device's third serial number changes behind the library, so the CRC held in the
    // record no longer matches the device.
    device->setSerialNumbers(numbers[0], numbers[1], 0xABCDEF01, device->serialInfo());
    again.serialNr[1] = 0x0BADF00D;
    EXPECT_EQ(SetKvDeviceSetting(h[0], &again), KVLIB_ERR_IF_MEM_VERIFY);
    // The refused write leaves the cached record's second serial number at its earlier value.
    EXPECT_EQ(Record(h[0])->serial[1], 0x12345678u);
    // A channel the radio cannot use.
    again.serialNr[1] = 0x12345678;
    // Channel 81 is refused, while channels 12, 30 and 40 were accepted in these tests.
    again.rfChannel = 81;
    EXPECT_EQ(SetKvDeviceSetting(h[0], &again), KVLIB_ERR_RF_WRONG_CHANNEL);
}

TEST_F(ApiTest, SettingsOfDevicesWithoutRadioOrWithOldFirmware)
{
    auto plain = Plug(KV_TYPE_VEXA_USB);
    auto old = Plug(KV_TYPE_VEXA_USB);
    old->setFirmware(kvwire::PackVersion(1, 20, 0, 1));
    auto h = Enumerate();
    ASSERT_EQ(OpenKvUsbDevice(h[0]), KVLIB_ERR_SUCCESS);
    ASSERT_EQ(OpenKvUsbDevice(h[1]), KVLIB_ERR_SUCCESS);
    KvDeviceSetting s;
    ASSERT_EQ(GetKvDeviceSetting(h[0], &s), KVLIB_ERR_SUCCESS);
    // A device without a radio still reports valid RF data, with rfModulePresent 0 and the
    // no-module text.
    EXPECT_EQ(s.rfValid, 1);
    EXPECT_EQ(s.rfModulePresent, 0);
    EXPECT_STREQ(s.rfModuleText, "No Module installed");
    ASSERT_EQ(GetKvDeviceSetting(h[1], &s), KVLIB_ERR_SUCCESS);
    EXPECT_EQ(s.rfValid, 0);
}

TEST_F(ApiTest, SettingsOfALinkAndOfTheInterfaceBehindIt)
{
    auto link = Plug(KV_TYPE_RF_DATA_LINK);
    auto remote = std::make_shared<kvsim::SimDevice>(KV_TYPE_VEXA_RF);
    remote->setRf(true, kvwire::PackVersion(0, 44, 0, 3), 0x02, 30, 3);
    link->attachRemote(1, remote);
    auto h = Enumerate();
    ASSERT_EQ(h.size(), 2u);
    // The link and the interface behind it are one device to the in-use lock: one at a time.
    ASSERT_EQ(OpenKvUsbDevice(h[1]), KVLIB_ERR_SUCCESS);
    KvDeviceSetting s;
    ASSERT_EQ(GetKvDeviceSetting(h[1], &s), KVLIB_ERR_SUCCESS);
    EXPECT_EQ(s.rfValid, 1);
    EXPECT_EQ(s.rfChannel, 30);
    EXPECT_EQ(s.rfMember, 3);
    // These values come from the remote's setRf call: channel 30, member 3, and flags 0x02, which
    // sets flag 1.
    EXPECT_EQ(s.rfFlag[1], 1);
    ASSERT_EQ(CloseKvDevice(h[1]), KVLIB_ERR_SUCCESS);
    ASSERT_EQ(OpenKvUsbDevice(h[0]), KVLIB_ERR_SUCCESS);
    ASSERT_EQ(GetKvDeviceSetting(h[0], &s), KVLIB_ERR_SUCCESS);
    EXPECT_EQ(s.rfValid, 1);
    // The link reports its own channel 2, not the remote's 30.
    EXPECT_EQ(s.rfChannel, 2);
    // The link's own radio settings are written always.
    s.rfChannel = 9;
    ASSERT_EQ(SetKvDeviceSetting(h[0], &s), KVLIB_ERR_SUCCESS);
    EXPECT_EQ(link->rfSettings()[1], 9);
}

TEST_F(ApiTest, MessagesBothWaysWithTheThreeOptions)
{
    auto device = Plug(KV_TYPE_VEXA_USB);
    device->setMessageEcho(true);
    auto h = Enumerate();
    ASSERT_EQ(OpenKvUsbDevice(h[0]), KVLIB_ERR_SUCCESS);
    // No message can be sent before a transfer area is running.
    EXPECT_EQ(SendKvMessage(h[0], 1, 1, 1, 0, 0), KVLIB_ERR_THREAD_NOT_RUNNING);
    {
        std::lock_guard<std::mutex> lock(g_lock);
        g_received.clear();
    }
    KvNotify n;
    n.messageCallback = Collect;
    ASSERT_EQ(StartKvTransferAreaWithCommunication(h[0], &n), KVLIB_ERR_SUCCESS);
    // Hardware id 4 and option 3 are refused. Ids 0, 1 and 2 and options 0 to 2 are used below.
    EXPECT_EQ(SendKvMessage(h[0], 4, 1, 1, 0, 0), KVLIB_ERR_MSG_HWID_WRONG);
    EXPECT_EQ(SendKvMessage(h[0], 1, 1, 1, 0, 3), KVLIB_ERR_UNKNOWN_OPTION_VALUE);
    ASSERT_EQ(SendKvMessage(h[0], 1, 5, 0xCAFE, 10, 0), KVLIB_ERR_SUCCESS);
    ASSERT_EQ(SendKvMessage(h[0], 0, 6, 0xBEEF, 10, 0), KVLIB_ERR_SUCCESS);
    // The interface got the first, echoed it; the PC's own message came straight back.
    ASSERT_TRUE(WaitFor([&] { return ReceivedCount() >= 2; }));
    ASSERT_TRUE(WaitFor([&] { return !device->messagesFromHost().empty(); }));
    // The device received the first message, and byte 2 of its slot holds subId 5.
    const auto slot = device->messagesFromHost().front();
    EXPECT_EQ(slot[0], 0x50);
    EXPECT_EQ(slot[2], 5);
    {
        std::lock_guard<std::mutex> lock(g_lock);
        bool echo = false, local = false;
        for (const auto& e : g_received) {
            echo = echo || (e.hwId == 1 && e.subId == 5 && e.message == 0xCAFE);
            local = local || (e.hwId == 0 && e.subId == 6 && e.message == 0xBEEF);
        }
        EXPECT_TRUE(echo);
        EXPECT_TRUE(local);
    }

    // A device that stops answering keeps the queues as they are, to look at them.
    device->setAnswerDelay(1500);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    kvlib::KvMessageQueue& q = Record(h[0])->queues[kvlib::kQueueInterface];
    // count() reads the interface queue's count under the record's queueLock.
    auto count = [&] {
        std::lock_guard<std::mutex> lock(Record(h[0])->queueLock);
        return q.count;
    };
    const int start = count();
    ASSERT_EQ(SendKvMessage(h[0], 1, 7, 70, 0, 1), KVLIB_ERR_SUCCESS);
    ASSERT_EQ(SendKvMessage(h[0], 1, 7, 70, 0, 1), KVLIB_ERR_SUCCESS);  // same as the last: dropped
    EXPECT_EQ(count(), start + 1);
    ASSERT_EQ(SendKvMessage(h[0], 1, 8, 80, 0, 1), KVLIB_ERR_SUCCESS);
    ASSERT_EQ(SendKvMessage(h[0], 1, 7, 70, 0, 1), KVLIB_ERR_SUCCESS);  // not the last: queued
    EXPECT_EQ(count(), start + 3);
    ASSERT_EQ(SendKvMessage(h[0], 1, 8, 80, 0, 2), KVLIB_ERR_SUCCESS);  // queued earlier: dropped
    EXPECT_EQ(count(), start + 3);
    ASSERT_EQ(SendKvMessage(h[0], 1, 8, 80, 0, 0), KVLIB_ERR_SUCCESS);  // always queued
    EXPECT_EQ(count(), start + 4);
    // The queue is filled up to kQueueCapacity with distinct messages using option 0, which always
    // queues.
    for (int i = count(); i < kvlib::kQueueCapacity; ++i)
        ASSERT_EQ(SendKvMessage(h[0], 1, 9, static_cast<std::uint32_t>(i), 0, 0), KVLIB_ERR_SUCCESS);
    // With the queue full the send fails, whether the fourth argument is 0 or 3.
    EXPECT_EQ(SendKvMessage(h[0], 1, 9, 1000, 0, 0), KVLIB_ERR_MSG_BUFFER_FULL_TIMEOUT);
    EXPECT_EQ(SendKvMessage(h[0], 1, 9, 1000, 3, 0), KVLIB_ERR_MSG_BUFFER_FULL_TIMEOUT);
    // The RF queue is a queue of its own.
    EXPECT_EQ(SendKvMessage(h[0], 2, 9, 1000, 0, 0), KVLIB_ERR_SUCCESS);
    // Clearing empties the interface queue while the transfer is still running.
    ASSERT_EQ(ClearKvMessagePuffer(h[0]), KVLIB_ERR_SUCCESS);
    EXPECT_EQ(count(), 0);
    // The answer delay is lifted before the transfer is stopped.
    device->setAnswerDelay(0);
    ASSERT_EQ(StopKvTransferArea(h[0]), KVLIB_ERR_SUCCESS);
    // Without a transfer the device's buffers are emptied too.
    EXPECT_EQ(ClearKvMessagePuffer(h[0]), KVLIB_ERR_SUCCESS);
}

}  // namespace
