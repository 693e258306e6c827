// Transfer thread speed against the simulator: cycles per second when the device answers
// at once (the library's own cost per cycle), and the CPU time the thread takes when the
// device answers every 10 ms (it must wait, not spin).

#include "SimUsbBackend.h"
#include "kvlib/KvLib.h"
#include "kvsim/SimDevice.h"
#include "kvsim/SimSerialServer.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <thread>

namespace {

double ProcessCpuSeconds()
{
    // std::clock is the process's CPU time, all threads included.
    return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

std::uint32_t Cycles(KvHandle h) { return KvAreaGet32(GetKvTransferAreaAddress(h), KV_TA_CYCLES); }

// One simulated USB device of `type`, opened and transferring for the benchmark's life.
class UsbTransfer {
public:
    UsbTransfer(int type, int answerDelayMs)
    {
        setenv("KVLIB_LOCK_DIR", "/tmp", 0);
        auto backend = std::make_shared<kvusb::SimUsbBackend>();
        device = std::make_shared<kvsim::SimDevice>(type);
        device->setAnswerDelay(answerDelayMs);
        backend->plug(device);
        kvusb::InstallBackend(backend);
        InitKvLib();
        InitKvUsbDeviceList();
        handle = GetKvUsbDeviceHandle(0);
        ok = OpenKvUsbDevice(handle) == KVLIB_ERR_SUCCESS && StartKvTransferArea(handle, nullptr) == KVLIB_ERR_SUCCESS;
    }
    ~UsbTransfer()
    {
        CloseKvLib();
        kvusb::InstallBackend(nullptr);
    }
    std::shared_ptr<kvsim::SimDevice> device;
    KvHandle handle = nullptr;
    bool ok = false;
};

void RunCycles(benchmark::State& state, KvHandle h)
{
    const std::uint32_t batch = static_cast<std::uint32_t>(state.range(0));
    std::uint64_t total = 0;
    for (auto _ : state) {
        const std::uint32_t start = Cycles(h);
        while (Cycles(h) - start < batch)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        total += Cycles(h) - start;
    }
    state.counters["cycles_per_s"] = benchmark::Counter(static_cast<double>(total), benchmark::Counter::kIsRate);
}

void BM_UsbCyclesNoLatency(benchmark::State& state)
{
    UsbTransfer t(static_cast<int>(state.range(1)), 0);
    if (!t.ok) {
        state.SkipWithError("transfer did not start");
        return;
    }
    RunCycles(state, t.handle);
}
BENCHMARK(BM_UsbCyclesNoLatency)->Args({20000, KV_TYPE_VEXA_USB})->Args({20000, KV_TYPE_IO_EXTENSION})->UseRealTime()->Unit(benchmark::kMillisecond);

// A serial Vexa Interface on a pseudo-terminal at full speed: the line code's cost per cycle.
void BM_SerialCyclesFullSpeed(benchmark::State& state)
{
    setenv("KVLIB_LOCK_DIR", "/tmp", 0);
    auto device = std::make_shared<kvsim::SimDevice>(KV_TYPE_VEXA_COM);
    kvsim::SimSerialServer server(device);
    server.setFullSpeed(true);
    std::string error;
    if (!server.start(&error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    setenv("KVLIB_COM1", server.slavePath().c_str(), 1);
    kvusb::InstallBackend(std::make_shared<kvusb::SimUsbBackend>());
    InitKvLib();
    KvStatus status;
    KvHandle h = OpenKvCommDevice(1, KV_TYPE_VEXA_COM, 5, &status);
    if (!h || StartKvTransferArea(h, nullptr) != KVLIB_ERR_SUCCESS) {
        state.SkipWithError("transfer did not start");
    } else {
        RunCycles(state, h);
    }
    CloseKvLib();
    kvusb::InstallBackend(nullptr);
}
BENCHMARK(BM_SerialCyclesFullSpeed)->Arg(2000)->UseRealTime()->Unit(benchmark::kMillisecond);

// The device answers every 10 ms: the process's CPU time per second of transfer. The
// benchmark's own thread sleeps, so the figure is the transfer thread's (and the simulated
// device's, which runs in it).
void BM_UsbThreadCpuAt10ms(benchmark::State& state)
{
    UsbTransfer t(KV_TYPE_VEXA_USB, 10);
    if (!t.ok) {
        state.SkipWithError("transfer did not start");
        return;
    }
    double cpu = 0, wall = 0;
    std::uint64_t cycles = 0;
    for (auto _ : state) {
        const double c0 = ProcessCpuSeconds();
        const auto w0 = std::chrono::steady_clock::now();
        const std::uint32_t n0 = Cycles(t.handle);
        std::this_thread::sleep_for(std::chrono::seconds(1));
        cpu += ProcessCpuSeconds() - c0;
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
        cycles += Cycles(t.handle) - n0;
    }
    state.counters["cpu_ms_per_s"] = 1000.0 * cpu / wall;
    state.counters["cycles_per_s"] = static_cast<double>(cycles) / wall;
    state.counters["cpu_us_per_cycle"] = cycles ? 1e6 * cpu / static_cast<double>(cycles) : 0.0;
}
BENCHMARK(BM_UsbThreadCpuAt10ms)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
