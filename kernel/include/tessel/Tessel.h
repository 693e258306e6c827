#pragma once

#include <map>
#include <string>
#include <vector>

#include "tessel/Export.h"

// The computer player's settings: named evaluation weights with fixed defaults and the
// score constants that evaluation and search compare against. Every game owns a copy.
class TESSEL_API Tessel
{
public:
    Tessel();
    Tessel(Tessel const& t);
    Tessel const& operator=(Tessel const& t);
    ~Tessel();

    // Only the option maps take part; the constants are the same in every object.
    bool operator==(Tessel const& t) const;
    bool operator!=(Tessel const& t) const;

    std::string TesselVersion() const;

    double GetBewertungOptionWert(std::string const& name) const;
    bool SetBewertungOptionWert(std::string const& name, double wert);
    bool ReSetBewertungOptionWert(std::string const& name);
    std::vector<std::string> GetBewertungOptionStrings() const;

    const double SiegWertWeiss;
    const double SiegWertSchwarz;
    const double SuchGrenzeWeiss;
    const double SuchStartWeiss;
    const double SuchGrenzeSchwarz;
    const double SuchStartSchwarz;

private:
    friend class Partie;

    // Byte-wise name order, as std::string's less-than gives it.
    std::map<std::string, double> BewertungOptionen;
};
