#pragma once

// Everything a host program needs of the chess kernel.
#include "tessel/Brett.h"
#include "tessel/Export.h"
#include "tessel/Feld.h"
#include "tessel/Figur.h"
#include "tessel/Meldung.h"
#include "tessel/Partie.h"
#include "tessel/PgnParser.h"
#include "tessel/Tessel.h"
#include "tessel/Zufall.h"
#include "tessel/Zug.h"
