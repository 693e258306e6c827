// The computer player: one opening-book lookup (the whole file is replayed per request) and
// the search per level, book off, on an opening and a middle-game position.

#include <benchmark/benchmark.h>

#include <string>

#include "tessel/Kernel.h"

namespace
{
std::string const BUCH = std::string(TESSEL_SOURCE_DIR) + "/kernel/data/Eroeffnung.txt";

Partie nach(char const* fen, std::initializer_list<Zug> zuege)
{
    Partie p(std::string(fen), BUCH, Tessel());
    for (Zug const& z : zuege)
        p.Setzen(z);
    return p;
}

// A position no line reaches: every line is replayed to its end.
void BM_BuchOhneTreffer(benchmark::State& state)
{
    Partie p = nach("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", {Zug(0, 1, 0, 2), Zug(0, 6, 0, 5)});
    for (auto _ : state)
    {
        Partie kopie = p;
        benchmark::DoNotOptimize(kopie.BerechneZug(true, 1, false));
    }
}
BENCHMARK(BM_BuchOhneTreffer)->Unit(benchmark::kMillisecond);

// A position inside the book (1. e4 e5 2. Nf3): the lines stop where they match.
void BM_BuchMitTreffer(benchmark::State& state)
{
    Partie p = nach("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
                    {Zug(4, 1, 4, 3), Zug(4, 6, 4, 4), Zug(6, 0, 5, 2)});
    for (auto _ : state)
    {
        Partie kopie = p;
        benchmark::DoNotOptimize(kopie.BerechneZug(true, 3, false));
    }
}
BENCHMARK(BM_BuchMitTreffer)->Unit(benchmark::kMillisecond);

void BM_SucheEroeffnung(benchmark::State& state)
{
    Partie p = nach("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
                    {Zug(4, 1, 4, 3), Zug(4, 6, 4, 4), Zug(6, 0, 5, 2), Zug(1, 7, 2, 5)});
    int stufe = static_cast<int>(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(p.BerechneZug(false, stufe, false));
}
BENCHMARK(BM_SucheEroeffnung)->DenseRange(1, 5)->Unit(benchmark::kMillisecond);

void BM_SucheMittelspiel(benchmark::State& state)
{
    Partie p = nach("r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10", {});
    int stufe = static_cast<int>(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(p.BerechneZug(false, stufe, false));
}
BENCHMARK(BM_SucheMittelspiel)->DenseRange(1, 5)->Unit(benchmark::kMillisecond);

void BM_Bewertung(benchmark::State& state)
{
    Partie p = nach("r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10", {});
    for (auto _ : state)
        benchmark::DoNotOptimize(p.Bewertung());
}
BENCHMARK(BM_Bewertung);
} // namespace
