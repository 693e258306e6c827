#pragma once

// A plain, literal implementation of the kernel's check test and move generation, written
// step by step after the rules as documented: every candidate is made on a copy of the
// board, the whole board is scanned for check, and the move is taken back. Slow on purpose;
// the tests compare the kernel's fast generator against it.

#include <vector>

#include "tessel/Kernel.h"

namespace referenz
{
char isSchach(Brett const& brett);
// Legal moves of the side to move ('W' or 'S'), in the kernel's order.
std::vector<Zug> zuege(Brett const& brett);
// Legal moves of the piece on the square, for its own colour.
std::vector<Zug> zuegeFigur(Brett const& brett, Feld const& feld);
} // namespace referenz
