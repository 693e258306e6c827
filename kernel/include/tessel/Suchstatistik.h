#pragma once

#include <cstdint>

#include "tessel/Export.h"

// Number of position evaluations the calling thread has computed so far (Partie::Bewertung
// and every evaluation inside BerechneZug). Benchmarks read it before and after a search;
// it never affects a result.
TESSEL_API std::uint64_t TesselBewertungen();
