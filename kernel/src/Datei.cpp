// The kernel's binary game file: records of pieces, squares, moves, positions and games.
// All integers are 32-bit little-endian whatever the host, so files move between machines.

#include <cctype>
#include <cstdint>
#include <istream>
#include <iterator>
#include <ostream>
#include <sstream>
#include <string>

#include "tessel/Brett.h"
#include "tessel/Feld.h"
#include "tessel/Figur.h"
#include "tessel/Partie.h"
#include "tessel/Tessel.h"
#include "tessel/Zug.h"

namespace
{
// Identifiers of older layouts that the readers still accept.
constexpr std::uint32_t ALT_ID = 5300;
constexpr std::uint32_t ALT_ID_5310 = 5310;
constexpr std::uint32_t ALT_ID_5320 = 5320;

// Counters beyond this come from a damaged record; replaying moves on top of them could
// overflow, so they fall back to their start values.
constexpr std::int32_t ZAEHLER_GRENZE = 1000000000;

void schreibeU32(std::ostream& out, std::uint32_t v)
{
    char const b[4] = {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
                       static_cast<char>((v >> 16) & 0xFF), static_cast<char>((v >> 24) & 0xFF)};
    out.write(b, 4);
}

void schreibeI32(std::ostream& out, std::int32_t v)
{
    schreibeU32(out, static_cast<std::uint32_t>(v));
}

void schreibeByte(std::ostream& out, unsigned char c)
{
    out.put(static_cast<char>(c));
}

// A failed read leaves the target as it was.
bool leseU32(std::istream& in, std::uint32_t& v)
{
    unsigned char b[4];
    if (!in.read(reinterpret_cast<char*>(b), 4))
        return false;
    v = static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
        (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
    return true;
}

bool leseI32(std::istream& in, std::int32_t& v)
{
    std::uint32_t u;
    if (!leseU32(in, u))
        return false;
    v = static_cast<std::int32_t>(u);
    return true;
}

bool leseByte(std::istream& in, unsigned char& c)
{
    char z;
    if (!in.get(z))
        return false;
    c = static_cast<unsigned char>(z);
    return true;
}

// Any byte value may stand in a file; a bool must only ever hold 0 or 1.
bool leseBool(std::istream& in, bool& b)
{
    unsigned char c;
    if (!leseByte(in, c))
        return false;
    b = c != 0;
    return true;
}

bool leseChar(std::istream& in, char& c)
{
    unsigned char u;
    if (!leseByte(in, u))
        return false;
    c = static_cast<char>(u);
    return true;
}

// Empty, or kind 1..6 with or without the colour bit; everything else is damage.
bool istFigurByte(unsigned char c)
{
    unsigned char const art = c & 7;
    return c == 0 || ((c & 0xF0) == 0 && art >= 1 && art <= 6);
}

// Piece kinds of the older layout: 1 pawn, 2 rook, 3 knight, 4 bishop, 5 queen, 6 king.
char nameAusAltemCode(unsigned char code)
{
    switch (code)
    {
    case 1: return 'B';
    case 2: return 'T';
    case 3: return 'S';
    case 4: return 'L';
    case 5: return 'D';
    case 6: return 'K';
    default: return 0;
    }
}

// Whether the bytes after the file identifier are exactly one well-formed game record
// followed by the caller's character and flag. Used to tell an untranslated file from one
// that a line-end-translating platform wrote (0x0D before every 0x0A): an untranslated file
// may hold 0x0D 0x0A inside a counter, so the bytes alone cannot decide.
class Pruefer
{
public:
    explicit Pruefer(std::string const& d) : D(d) {}

    bool vollstaendig()
    {
        std::uint32_t id = 0;
        std::uint32_t anzahl = 0;
        if (!u32(id) || (id != Partie::SPEICHER_ID && id != 6000 && id != ALT_ID_5310) || !u32(anzahl))
            return false;
        if (!brett())
            return false;
        for (std::uint32_t i = 0; i < anzahl; ++i)
        {
            std::uint32_t zid = 0;
            if (!u32(zid) || !weiter(16))
                return false;
            if (zid == ALT_ID)
            {
                std::uint32_t innen = 0;
                if (!u32(innen) || innen != ALT_ID)
                    return false;
            }
            else if (zid != Zug::SPEICHER_ID)
                return false;
            if (!weiter(1))
                return false;
        }
        if (id != Partie::SPEICHER_ID && !weiter(4))
            return false;
        // The character and the flag, written as text.
        leer();
        if (P >= D.size())
            return false;
        ++P;
        leer();
        if (P >= D.size() || (D[P] != '0' && D[P] != '1'))
            return false;
        ++P;
        leer();
        return P == D.size();
    }

private:
    bool weiter(std::size_t n)
    {
        if (D.size() - P < n)
            return false;
        P += n;
        return true;
    }
    bool u32(std::uint32_t& v)
    {
        if (D.size() - P < 4)
            return false;
        v = 0;
        for (int i = 3; i >= 0; --i)
            v = (v << 8) | static_cast<unsigned char>(D[P + static_cast<std::size_t>(i)]);
        P += 4;
        return true;
    }
    void leer()
    {
        while (P < D.size() && std::isspace(static_cast<unsigned char>(D[P])))
            ++P;
    }
    bool figur()
    {
        std::uint32_t id = 0;
        if (!u32(id))
            return false;
        if (id == Figur::SPEICHER_ID)
            return weiter(1);
        std::uint32_t innen = 0;
        return id == ALT_ID && u32(innen) && innen == ALT_ID && weiter(1) && u32(innen) && innen == ALT_ID &&
               weiter(1);
    }
    bool brett()
    {
        std::uint32_t id = 0;
        if (!u32(id))
            return false;
        if (id != Brett::SPEICHER_ID && id != 6000 && id != ALT_ID_5310 && id != ALT_ID_5320)
            return false;
        for (int i = 0; i < 64; ++i)
            if (!figur())
                return false;
        if (id == Brett::SPEICHER_ID)
            return weiter(12 + 4 + 1 + 8);
        if (id == 6000)
            return weiter(8 + 4 + 1 + 8);
        std::uint32_t innen = 0;
        return weiter(8 + 4) && u32(innen) && innen == ALT_ID && weiter(4);
    }

    std::string const& D;
    std::size_t P = 0;
};

std::string zurueckUebersetzt(std::string const& d)
{
    std::string r;
    r.reserve(d.size());
    for (std::size_t i = 0; i < d.size(); ++i)
    {
        if (d[i] == '\r' && i + 1 < d.size() && d[i + 1] == '\n')
            continue;
        r += d[i];
    }
    return r;
}
} // namespace

// ---- Figur ----

bool Figur::Save(std::ostream& out) const
{
    schreibeU32(out, SPEICHER_ID);
    schreibeByte(out, Wert);
    return true;
}

bool Figur::Load(std::istream& in)
{
    Wert = 0;
    std::uint32_t id = 0;
    if (!leseU32(in, id))
        return false;
    if (id == SPEICHER_ID)
    {
        unsigned char c;
        if (!leseByte(in, c))
            return false;
        // A byte that is no piece must never reach the board: the square stays empty.
        if (!istFigurByte(c))
            return false;
        Wert = c;
        return true;
    }
    if (id == ALT_ID)
    {
        std::uint32_t innen = 0;
        unsigned char farbe = 0;
        unsigned char art = 0;
        if (!leseU32(in, innen) || innen != ALT_ID || !leseByte(in, farbe))
            return false;
        if (!leseU32(in, innen) || innen != ALT_ID || !leseByte(in, art))
            return false;
        // An unknown kind is an empty square, not a colour bit without a piece.
        if (char const name = nameAusAltemCode(art))
            *this = Figur(farbe == 2 ? 'S' : 'W', name);
        return false;
    }
    return false;
}

// ---- Feld ----

bool Feld::Save(std::ostream& out) const
{
    schreibeU32(out, SPEICHER_ID);
    schreibeI32(out, B);
    schreibeI32(out, Z);
    return true;
}

bool Feld::Load(std::istream& in)
{
    std::uint32_t id = 0;
    if (!leseU32(in, id) || (id != SPEICHER_ID && id != ALT_ID))
        return false;
    std::int32_t b = B;
    std::int32_t z = Z;
    bool const ok = leseI32(in, b) && leseI32(in, z);
    B = b;
    Z = z;
    return ok;
}

// ---- Zug ----

bool Zug::Save(std::ostream& out) const
{
    schreibeU32(out, SPEICHER_ID);
    schreibeI32(out, VonB);
    schreibeI32(out, VonZ);
    schreibeI32(out, NachB);
    schreibeI32(out, NachZ);
    schreibeByte(out, static_cast<unsigned char>(Umwandlung));
    return true;
}

bool Zug::Load(std::istream& in)
{
    std::uint32_t id = 0;
    if (!leseU32(in, id) || (id != SPEICHER_ID && id != ALT_ID))
        return false;
    if (!leseI32(in, VonB) || !leseI32(in, VonZ) || !leseI32(in, NachB) || !leseI32(in, NachZ))
        return false;
    if (id == SPEICHER_ID)
        return leseChar(in, Umwandlung);

    std::uint32_t innen = 0;
    unsigned char art = 0;
    if (!leseU32(in, innen) || innen != ALT_ID || !leseByte(in, art))
        return false;
    if (char const name = nameAusAltemCode(art))
        Umwandlung = name;
    return true;
}

// ---- Brett ----

bool Brett::Save(std::ostream& out) const
{
    schreibeU32(out, SPEICHER_ID);
    for (Figur const& f : Felder)
        f.Save(out);
    schreibeI32(out, LetzterDoppelZug);
    schreibeI32(out, LetzterBauernZug);
    schreibeI32(out, ZugNummer);
    schreibeByte(out, RochadeKurzWeiss ? 1 : 0);
    schreibeByte(out, RochadeLangWeiss ? 1 : 0);
    schreibeByte(out, RochadeKurzSchwarz ? 1 : 0);
    schreibeByte(out, RochadeLangSchwarz ? 1 : 0);
    schreibeByte(out, static_cast<unsigned char>(AmZug));
    schreibeI32(out, TurmA);
    schreibeI32(out, TurmH);
    return true;
}

bool Brett::Load(std::istream& in)
{
    std::uint32_t id = 0;
    if (!leseU32(in, id))
        return false;
    if (id != SPEICHER_ID && id != 6000 && id != ALT_ID_5310 && id != ALT_ID_5320)
        return false;

    for (Figur& f : Felder)
        f.Load(in);
    leseI32(in, LetzterDoppelZug);
    leseI32(in, LetzterBauernZug);
    if (id == SPEICHER_ID)
        leseI32(in, ZugNummer);
    else
        ZugNummer = 1;
    leseBool(in, RochadeKurzWeiss);
    leseBool(in, RochadeLangWeiss);
    leseBool(in, RochadeKurzSchwarz);
    leseBool(in, RochadeLangSchwarz);

    bool ergebnis = true;
    if (id == SPEICHER_ID || id == 6000)
    {
        leseChar(in, AmZug);
        leseI32(in, TurmA);
        leseI32(in, TurmH);
    }
    else
    {
        // Older layouts: the side to move is a record of its own; no rook files.
        ergebnis = false;
        std::uint32_t innen = 0;
        std::int32_t farbe = 0;
        if (leseU32(in, innen) && innen == ALT_ID && leseI32(in, farbe))
            AmZug = farbe == 1 ? 'W' : (farbe == 2 ? 'S' : 0);
    }

    // Values that no position can hold come from a damaged file. The rules index the board
    // with the rook files and count the counters up, so such values are put right here.
    if (LetzterDoppelZug < -1 || LetzterDoppelZug > 7)
        LetzterDoppelZug = -1;
    if (TurmA < -1 || TurmA > 7)
    {
        TurmA = -1;
        RochadeLangWeiss = RochadeLangSchwarz = false;
    }
    if (TurmH < -1 || TurmH > 7)
    {
        TurmH = -1;
        RochadeKurzWeiss = RochadeKurzSchwarz = false;
    }
    if (LetzterBauernZug < 0 || LetzterBauernZug > ZAEHLER_GRENZE)
        LetzterBauernZug = 0;
    if (ZugNummer < 1 || ZugNummer > ZAEHLER_GRENZE)
        ZugNummer = 1;
    return ergebnis;
}

// ---- Partie ----

bool Partie::Save(std::ostream& out) const
{
    schreibeU32(out, SPEICHER_ID);
    schreibeU32(out, static_cast<std::uint32_t>(Zugliste.size()));
    GetErstesBrett().Save(out);
    for (Zug const& z : Zugliste)
        z.Save(out);
    return true;
}

bool Partie::Load(std::istream& in)
{
    std::uint32_t id = 0;
    if (!leseU32(in, id) || (id != SPEICHER_ID && id != 6000 && id != ALT_ID_5310))
        return false;
    std::uint32_t anzahl = 0;
    if (!leseU32(in, anzahl))
        return false;
    Brett start;
    start.Load(in);
    // A file that ends inside the start position holds no game: keep the one we have.
    if (in.fail())
        return false;

    *this = Partie(start, std::string(), Tessel());

    // The count comes from the file; the data decides how many moves there really are.
    for (std::uint32_t i = 0; i < anzahl && in.good(); ++i)
    {
        Zug zug;
        if (zug.Load(in))
            Setzen(zug, nullptr, false);
    }
    if (id != SPEICHER_ID)
    {
        std::int32_t rest = 0;
        leseI32(in, rest);
    }
    return true;
}

bool Partie::SchreibeSchachFile(std::ostream& out, char zeichen, bool schalter) const
{
    schreibeU32(out, SPEICHER_ID_SCHACHFILE);
    Save(out);
    out << zeichen << (schalter ? '1' : '0');
    return true;
}

bool Partie::LeseSchachFile(std::istream& in, char* zeichen, bool* schalter)
{
    std::uint32_t id = 0;
    if (!leseU32(in, id) || (id != SPEICHER_ID_SCHACHFILE && id != ALT_ID))
        return false;

    std::string daten{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (daten.find('\n') != std::string::npos && !Pruefer(daten).vollstaendig())
    {
        std::string const zurueck = zurueckUebersetzt(daten);
        if (zurueck.size() != daten.size() && Pruefer(zurueck).vollstaendig())
            daten = zurueck;
    }
    std::istringstream rest(daten);

    if (!Load(rest))
        return false;

    rest.clear();
    char z;
    if (rest >> z)
    {
        if (zeichen)
            *zeichen = z;
        bool s;
        if ((rest >> s) && schalter)
            *schalter = s;
    }
    return true;
}
