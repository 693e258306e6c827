#pragma once

#include "GantorInterface.h"

#include <string>

// The robot plug-in's five entry points, bound once at start-up and only read afterwards. All
// null unless the library was loaded.
struct GantorEntryPoints {
  GantorOpenFn GantorOpen = nullptr;
  GantorKonfigurationDialogFn GantorKonfigurationDialog = nullptr;
  GantorKommunikationTasterFn GantorKommunikationTaster = nullptr;
  GantorSetzenFn GantorSetzen = nullptr;
  GantorCloseFn GantorClose = nullptr;
};

GantorEntryPoints& Gantor();

// Loads libGantor.so from the directory (ending in '/') and binds the entry points; a missing
// library, or one that lacks an entry point, is silent. Returns the library handle or null.
void* LoadGantorLibrary(const std::string& directory);
// Unloads the library and clears the entry points.
void UnloadGantorLibrary(void* handle);

// The callbacks handed to GantorOpen (implemented beside the document).
extern "C" void GantorMoveCallback(Zug* zug);
extern "C" Partie GantorGameCallback();
