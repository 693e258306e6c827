/*
 * Keeps the robot plug-in's entry points in one function-local static table, fills it by dlopen
 * and dlsym, and clears it again on unload, so that callers can test the pointers for null to
 * learn whether the plug-in is usable.
 */
#include "Gantor.h"

#include <dlfcn.h>

GantorEntryPoints& Gantor()
{
  static GantorEntryPoints entryPoints;
  return entryPoints;
}

void* LoadGantorLibrary(const std::string& directory)
{
  std::string path = directory + GANTOR_LIBRARY_NAME;
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr)
    return nullptr;
  GantorEntryPoints& g = Gantor();
  g.GantorOpen = reinterpret_cast<GantorOpenFn>(dlsym(handle, "GantorOpen"));
  g.GantorKonfigurationDialog =
      reinterpret_cast<GantorKonfigurationDialogFn>(dlsym(handle, "GantorKonfigurationDialog"));
  g.GantorKommunikationTaster =
      reinterpret_cast<GantorKommunikationTasterFn>(dlsym(handle, "GantorKommunikationTaster"));
  g.GantorSetzen = reinterpret_cast<GantorSetzenFn>(dlsym(handle, "GantorSetzen"));
  g.GantorClose = reinterpret_cast<GantorCloseFn>(dlsym(handle, "GantorClose"));
  // A library without all five would crash the first call of the missing one: treat it as absent.
  if (!g.GantorOpen || !g.GantorKonfigurationDialog || !g.GantorKommunikationTaster || !g.GantorSetzen ||
      !g.GantorClose) {
    UnloadGantorLibrary(handle);
    return nullptr;
  }
  return handle;
}

void UnloadGantorLibrary(void* handle)
{
  // Cleared before dlclose, also on the failed-load path, so that no pointer into the unloaded
  // library remains.
  Gantor() = GantorEntryPoints();
  if (handle != nullptr)
    dlclose(handle);
}
