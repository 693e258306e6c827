#pragma once

#include <stdexcept>
#include <string>

#include "tessel/Kernel.h"

// Helpers shared by the commands of the `tessel` tool.
namespace werkzeug
{
// Exit code of every usage or input error.
constexpr int EXIT_FEHLER = 2;

// A usage or input error; main prints "tessel: <text>" on standard error and exits with 2.
struct Fehler : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// The standard start position as FEN.
extern char const* const START_FEN;

// Reads a FEN with the kernel's reader, then applies castling fields that name rook files:
// Shredder-FEN letters A-H / a-h and X-FEN's K/Q/k/q for the outermost rook on that side,
// so Fischer-random positions can be given. Throws Fehler for a text the kernel rejects.
Brett leseStellung(std::string const& fen);

// A move in coordinate form: from-square, to-square and an optional promotion letter,
// either the kernel's (D, T, L, S) or English (q, r, b, n in either case). Castling may be
// written as the king's two-file step or as the king onto its rook; the kernel converts
// the former. Throws Fehler for malformed text.
Zug leseZug(std::string const& text);

// The kernel's coordinate form: e2e4, e7e8D, castling as king onto rook (e1h1).
std::string koordinaten(Zug const& zug);

// A decimal integer in [min, max]; throws Fehler naming `was` otherwise.
long long leseZahl(std::string const& text, char const* was, long long min, long long max);
} // namespace werkzeug
