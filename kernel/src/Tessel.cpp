/*
 * Holds the engine's tuning: win values, search limits and start values fixed by the constructor,
 * plus a map of named evaluation options with defaults. Options can be read, changed or reset only
 * under the names the constructor puts in. Unknown names read as 0.0 and are refused by the
 * setters.
 */
#include "tessel/Tessel.h"

Tessel::Tessel()
    : SiegWertWeiss(10000.0), SiegWertSchwarz(-10000.0), SuchGrenzeWeiss(200000.0),
      SuchStartWeiss(-200000.0), SuchGrenzeSchwarz(-200000.0), SuchStartSchwarz(200000.0)
{
    BewertungOptionen["Schlag Schach Zuege"] = 2.0;
    BewertungOptionen["Material Faktor"] = 25.0;
    BewertungOptionen["Anzahl Zuege Damen Negation"] = 15.0;
    BewertungOptionen["Material Endspiel Modus"] = 4.0;
    BewertungOptionen["Abstand Koenig Brettrand"] = 0.5;
    BewertungOptionen["Abstand Koenige"] = 0.4;
}

Tessel::Tessel(Tessel const& t)
    : SiegWertWeiss(t.SiegWertWeiss), SiegWertSchwarz(t.SiegWertSchwarz),
      SuchGrenzeWeiss(t.SuchGrenzeWeiss), SuchStartWeiss(t.SuchStartWeiss),
      SuchGrenzeSchwarz(t.SuchGrenzeSchwarz), SuchStartSchwarz(t.SuchStartSchwarz),
      BewertungOptionen(t.BewertungOptionen)
{
}

// Assignment copies only the option map; the win values and search limits keep the target's own
// values.
Tessel const& Tessel::operator=(Tessel const& t)
{
    if (this != &t)
        BewertungOptionen = t.BewertungOptionen;
    return *this;
}

Tessel::~Tessel() = default;

// Equality compares the option map only.
bool Tessel::operator==(Tessel const& t) const
{
    return BewertungOptionen == t.BewertungOptionen;
}

bool Tessel::operator!=(Tessel const& t) const
{
    return !(*this == t);
}

std::string Tessel::TesselVersion() const
{
    return "6.1.0.1";
}

double Tessel::GetBewertungOptionWert(std::string const& name) const
{
    auto it = BewertungOptionen.find(name);
    return it == BewertungOptionen.end() ? 0.0 : it->second;
}

bool Tessel::SetBewertungOptionWert(std::string const& name, double wert)
{
    auto it = BewertungOptionen.find(name);
    if (it == BewertungOptionen.end())
        return false;
    it->second = wert;
    return true;
}

bool Tessel::ReSetBewertungOptionWert(std::string const& name)
{
    auto it = BewertungOptionen.find(name);
    if (it == BewertungOptionen.end())
        return false;
    // A freshly built Tessel supplies the default, so the constructor is the one place defaults
    // are set.
    it->second = Tessel().GetBewertungOptionWert(name);
    return true;
}

std::vector<std::string> Tessel::GetBewertungOptionStrings() const
{
    std::vector<std::string> namen;
    namen.reserve(BewertungOptionen.size());
    // Names come in the map's iteration order.
    for (auto const& [name, wert] : BewertungOptionen)
        namen.push_back(name);
    return namen;
}
