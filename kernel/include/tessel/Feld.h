/*
 * Holds one board square as a file and a rank from 0 to 7. The default (-1, -1) is the invalid
 * square, and equality compares both coordinates.
 */
#pragma once

#include <cstdint>
#include <iosfwd>

#include "tessel/Export.h"

// A square: file B (0 = a .. 7 = h) and rank Z (0 = rank 1 .. 7 = rank 8); (-1, -1) is invalid.
class TESSEL_API Feld
{
public:
    static constexpr std::uint32_t SPEICHER_ID = 6000;

    Feld() : B(-1), Z(-1) {}
    Feld(int b, int z);

    int GetB() const { return B; }
    int GetZ() const { return Z; }
    void SetB(int b) { B = b; }
    void SetZ(int z) { Z = z; }
    void SetBZ(int b, int z) { B = b; Z = z; }

    // The setters store any value unchecked, so a square can become invalid after it was built.
    bool IsValid() const { return B >= 0 && B <= 7 && Z >= 0 && Z <= 7; }

    bool operator==(Feld const& f) const { return B == f.B && Z == f.Z; }
    bool operator!=(Feld const& f) const { return !(*this == f); }

    bool Save(std::ostream& out) const;
    bool Load(std::istream& in);

private:
    std::int32_t B;
    std::int32_t Z;
};
