#pragma once

// The C interface between the chess program and a chess-robot plug-in (libGantor.so). Program
// and plug-in are built with the same compiler, so a Partie may cross it by value.

#include <tessel/Kernel.h>

extern "C" {

// A move made on the real board; the program executes it without sending it back.
typedef void (*GantorMoveCallbackFn)(Zug* zug);
// A copy of the game of the document that holds the robot.
typedef Partie (*GantorGameCallbackFn)();

// Returns only when the robot is ready (true) or has failed (false).
typedef bool (*GantorOpenFn)(GantorMoveCallbackFn moveCallback, GantorGameCallbackFn gameCallback);
// mainWindow: the program's main window (a QWidget*), or null.
typedef void (*GantorKonfigurationDialogFn)(void* mainWindow);
// Returns quickly; may call the move callback.
typedef void (*GantorKommunikationTasterFn)();
// Returns when the robot has finished the move.
typedef void (*GantorSetzenFn)(Zug* zug);
typedef void (*GantorCloseFn)();
}

// File name of the plug-in in the program's directory.
inline constexpr const char* GANTOR_LIBRARY_NAME = "libGantor.so";
