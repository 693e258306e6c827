#pragma once

#include <string>

#include "tessel/Export.h"

// The kernel's one way of talking to the user (the error report of the search).
// A host program with windows installs a hook that shows a blocking message box;
// without one the text goes to standard error.
using TesselMeldungsHook = void (*)(std::string const& text, std::string const& titel);

// Installs the hook; nullptr restores the standard-error default. Safe from any thread.
TESSEL_API void SetTesselMeldungsHook(TesselMeldungsHook hook);
TESSEL_API TesselMeldungsHook GetTesselMeldungsHook();

// Shows the text through the installed hook (or on standard error) and returns when the
// user has dismissed it.
TESSEL_API void TesselMeldung(std::string const& text, std::string const& titel);
