/*
 * Routes kernel messages to one process-wide callback held in an atomic, so it can be set or
 * replaced from any thread. With no callback set, each message goes to stderr as "title: text" and
 * is flushed at once.
 */
#include "tessel/Meldung.h"

#include <atomic>
#include <cstdio>

namespace
{
std::atomic<TesselMeldungsHook> meldungsHook{nullptr};
} // namespace

void SetTesselMeldungsHook(TesselMeldungsHook hook)
{
    meldungsHook.store(hook);
}

TesselMeldungsHook GetTesselMeldungsHook()
{
    return meldungsHook.load();
}

void TesselMeldung(std::string const& text, std::string const& titel)
{
    if (TesselMeldungsHook hook = meldungsHook.load())
    {
        hook(text, titel);
        return;
    }
    std::fprintf(stderr, "%s: %s\n", titel.c_str(), text.c_str());
    std::fflush(stderr);
}
