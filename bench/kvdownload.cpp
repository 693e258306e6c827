// Download speed of a 64 KiB program against the simulator: over the serial line at
// 38400 baud (the simulator paces its answers by the line's 10 bits a byte), and over USB
// (no line limit: the library's own cost). Bytes per second are in the counters.

#include "KvDownload.h"
#include "SerialPort.h"
#include "SimUsbBackend.h"
#include "UsbLayer.h"
#include "kvsim/SimDevice.h"
#include "kvsim/SimSerialServer.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t kProgramSize = 64 * 1024;

std::vector<std::uint8_t> Program()
{
    std::vector<std::uint8_t> p(kProgramSize);
    for (std::size_t i = 0; i < p.size(); ++i)
        p[i] = static_cast<std::uint8_t>(i * 13 + 7);
    return p;
}

void Report(benchmark::State& state)
{
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kProgramSize);
    // What the line carries at most with this protocol: 10 bits a byte, and every 128
    // data bytes cost a 134-byte frame and a 3-byte answer, one after the other.
    state.counters["line_max_Bps"] = 38400.0 / 10 * 128 / 137;
}

void SerialDownload(benchmark::State& state)
{
    auto device = std::make_shared<kvsim::SimDevice>(KV_TYPE_VEXA_COM);
    kvsim::SimSerialServer server(device);
    std::string error;
    if (!server.start(&error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    kvserial::SerialPort port;
    port.openPath(server.slavePath());
    port.configure(38400);
    port.setReadTimeout(200);
    kvproto::DeviceChannel ch;
    ch.type = KV_TYPE_VEXA_COM;
    ch.connection = KV_CONNECTION_SERIAL;
    ch.port = &port;
    const auto program = Program();
    for (auto _ : state) {
        if (kvdl::DownloadProgram(ch, 0, program.data(), kProgramSize, 1, "bench", 5) != KVLIB_ERR_SUCCESS)
            state.SkipWithError("download failed");
    }
    Report(state);
}

void UsbDownload(benchmark::State& state)
{
    auto device = std::make_shared<kvsim::SimDevice>(KV_TYPE_VEXA_USB);
    auto backend = std::make_shared<kvusb::SimUsbBackend>();
    backend->plug(device);
    std::vector<std::string> paths;
    backend->listDevices(&paths);
    std::unique_ptr<kvusb::UsbHandle> control;
    backend->open(paths.at(0), &control);
    kvusb::SelectConfiguration(control.get(), kvwire::kUsbConfiguration);
    kvproto::DeviceChannel ch;
    ch.type = KV_TYPE_VEXA_USB;
    ch.connection = KV_CONNECTION_USB;
    ch.control = control.get();
    const auto program = Program();
    for (auto _ : state) {
        if (kvdl::DownloadProgram(ch, 0, program.data(), kProgramSize, 1, "bench", 5) != KVLIB_ERR_SUCCESS)
            state.SkipWithError("download failed");
    }
    Report(state);
}

}  // namespace

BENCHMARK(SerialDownload)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(UsbDownload)->Unit(benchmark::kMillisecond)->UseRealTime();
