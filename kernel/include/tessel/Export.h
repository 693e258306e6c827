#pragma once

// Symbols of libTessel are hidden unless marked; host programs see only these.
#if defined(TESSEL_BUILDING)
#define TESSEL_API __attribute__((visibility("default")))
#else
#define TESSEL_API
#endif
