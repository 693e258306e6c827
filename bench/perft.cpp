// Move generation speed: perft with the last ply counted in bulk, as other engines' perft
// commands do, so the leaf nodes per second compare.

#include <benchmark/benchmark.h>

#include "tessel/Kernel.h"

namespace
{
char const* const START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
char const* const KIWIPETE = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";

void perft(benchmark::State& state, char const* fen)
{
    Partie partie(fen, "", Tessel());
    int tiefe = static_cast<int>(state.range(0));
    std::uint64_t blaetter = 0;
    for (auto _ : state)
    {
        blaetter = partie.Perft(tiefe);
        benchmark::DoNotOptimize(blaetter);
    }
    state.counters["leaves"] = static_cast<double>(blaetter);
    state.counters["leaves/s"] =
        benchmark::Counter(static_cast<double>(blaetter), benchmark::Counter::kIsIterationInvariantRate);
}
} // namespace

BENCHMARK_CAPTURE(perft, start, START)->Arg(5)->Arg(6)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(perft, kiwipete, KIWIPETE)->Arg(4)->Arg(5)->Unit(benchmark::kMillisecond);
