#pragma once

#include "tessel/Export.h"

// The kernel's random numbers: one generator per thread with the C runtime's rand()
// contract (0 .. 32767), seeded from the clock the first time a thread draws from it.
TESSEL_API int TesselZufall();

// Seeds the calling thread's generator, so tests and tools can repeat a run.
TESSEL_API void TesselZufallStart(unsigned int start);
