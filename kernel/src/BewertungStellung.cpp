/*
 * Works on the engine's bitboard position. vonBrett turns a kernel board into a Pos with piece
 * bitboards and a hash key, istNormal decides whether the engine may take a board over, and ziehe
 * plays a move into a new Pos while updating the key square by square. erzeugeZuege lists the
 * legal moves of the side to move, zaehleZuege counts a side's legal moves without listing them,
 * and hatZug stops at the first one found. All three start from lage, which finds one king's
 * checkers and pinned pieces, and they test pawn moves near an en-passant chance by making them on
 * the bitboards. Squares are numbered file times eight plus rank, so a rank step is ±1 and a file
 * step ±8.
 */
#include <cstring>

#include "EngineStellung.h"

namespace engine
{
namespace
{
// King and knight step offsets by file and rank; their order is the order in which erzeugeZuege
// emits these pieces' moves.
constexpr int KOENIG_B[8] = {-1, 1, 0, -1, 1, 0, -1, 1};
constexpr int KOENIG_Z[8] = {-1, -1, -1, 1, 1, 1, 0, 0};
constexpr int SPRINGER_B[8] = {-2, 2, -1, 1, -2, 2, -1, 1};
constexpr int SPRINGER_Z[8] = {-1, -1, -2, -2, 1, 1, 2, 2};
// Promotion piece orders: pushes and captures towards the higher file use HOEHER, captures towards
// the lower file use NIEDRIGER, so changing either changes the order of generated moves.
constexpr char HOEHER[4] = {'D', 'T', 'S', 'L'};
constexpr char NIEDRIGER[4] = {'T', 'S', 'L', 'D'};

constexpr bool aufBrett(int b, int z) { return b >= 0 && b < 8 && z >= 0 && z < 8; }

int farbeVon(std::uint8_t x) { return (x & SCHWARZ_BIT) ? SCHWARZ : WEISS; }

bool gueltigeFigur(std::uint8_t x)
{
    if (x == 0)
        return true;
    int kind = x & 7;
    return (x & 0xF0) == 0 && kind >= BAUER && kind <= KOENIG;
}

// Whether colour o attacks square s, with the given occupancy and o's pieces limited to
// gegner. The king counts: a king step next to the other king is illegal as well.
bool angegriffenMit(Pos const& p, int s, int o, U64 belegt, U64 gegner)
{
    // c is the attacked side, and pawns are looked up from its view. belegt and gegner let callers
    // test a position that differs from p, for example after a capture or with the king moved.
    int c = 1 - o;
    if (T.springer[s] & p.art[SPRINGER] & gegner)
        return true;
    if (T.bauerGegen[c][s] & p.art[BAUER] & gegner)
        return true;
    if (T.koenig[s] & p.art[KOENIG] & gegner)
        return true;
    U64 gerade = (p.art[TURM] | p.art[DAME]) & gegner;
    if (gerade && (turmAngriff(s, belegt) & gerade))
        return true;
    U64 schraeg = (p.art[LAEUFER] | p.art[DAME]) & gegner;
    if (schraeg && (laeuferAngriff(s, belegt) & schraeg))
        return true;
    return false;
}

// Checks and pins of colour c's king, worked out once per side.
struct Lage
{
    int c, o, k;
    U64 eigen, gegner, belegt;
    U64 schachMaske;  // targets a non-king move may have
    // Own pieces that are the only blocker between the king and an enemy slider on that slider's
    // ray.
    U64 gefesselt;
    U64 schachGeber;
};

Lage lage(Pos const& p, int c)
{
    Lage l;
    l.c = c;
    l.o = 1 - c;
    l.k = p.koenig[c];
    l.eigen = p.farbe[c];
    l.gegner = p.farbe[l.o];
    l.belegt = l.eigen | l.gegner;
    int k = l.k;
    U64 gerade = (p.art[TURM] | p.art[DAME]) & l.gegner;
    U64 schraeg = (p.art[LAEUFER] | p.art[DAME]) & l.gegner;
    U64 geber = (T.springer[k] & p.art[SPRINGER] & l.gegner) | (T.bauerGegen[c][k] & p.art[BAUER] & l.gegner);
    // Enemy sliders on a king ray of their kind, straight for rooks and queens and diagonal for
    // bishops and queens; each one is a checker, a pinner or neither.
    U64 schuetzen = ((T.strahl[0][k] | T.strahl[1][k] | T.strahl[2][k] | T.strahl[3][k]) & gerade) |
                    ((T.strahl[4][k] | T.strahl[5][k] | T.strahl[6][k] | T.strahl[7][k]) & schraeg);
    l.gefesselt = 0;
    while (schuetzen)
    {
        int s = erstes(schuetzen);
        schuetzen &= schuetzen - 1;
        U64 dazwischen = T.zwischen[k][s] & l.belegt;
        // Nothing in between means check, and exactly one own piece in between means a pin.
        // Example: king e1, own bishop e2, enemy rook e8 and e3 to e7 empty pins the bishop.
        if (dazwischen == 0)
            geber |= bit(s);
        else if ((dazwischen & (dazwischen - 1)) == 0 && (dazwischen & l.eigen))
            l.gefesselt |= dazwischen;
    }
    l.schachGeber = geber;
    // No check allows every target. One checker allows capturing it or blocking in between. Two
    // checkers leave only king moves, so the mask is empty.
    if (geber == 0)
        l.schachMaske = ~U64(0);
    else if ((geber & (geber - 1)) == 0)
        l.schachMaske = geber | T.zwischen[k][erstes(geber)];
    else
        l.schachMaske = 0;
    return l;
}

bool normalLegal(Lage const& l, int von, int nach)
{
    // A pinned piece may only stay on the line through its king and its own square; this needs no
    // move to be made.
    if (!(l.schachMaske & bit(nach)))
        return false;
    return !(l.gefesselt & bit(von)) || (T.linie[l.k][von] & bit(nach));
}

// The check test lifts an en-passant pawn whenever these hold, whatever the move is.
bool epArtig(Pos const& p, int c, int von, int nach)
{
    // Means a pawn on its fifth rank moving to the en-passant file, next to the enemy pawn that
    // has just double-moved.
    int nb = linieVon(nach);
    if (p.letzterDoppelZug != nb)
        return false;
    int epReihe = c == WEISS ? 4 : 3;
    if (reiheVon(von) != epReihe)
        return false;
    std::uint8_t gegnerBauer = c == WEISS ? (SCHWARZ_BIT | BAUER) : BAUER;
    return p.f[feld(nb, epReihe)] == gegnerBauer;
}

// Makes a pawn move on the bitboards and runs the check test, as the kernel's own test does.
bool simuliertLegal(Pos const& p, Lage const& l, int von, int nach)
{
    U64 belegt = l.belegt;
    U64 gegner = l.gegner;
    if (epArtig(p, l.c, von, nach))
    {
        // Both pawns leave the fifth rank. The pin test in lage cannot see this because it allows
        // only one blocker. Example: white king a5, pawn d5, black pawn e5 that just moved and
        // black rook h5 make the en-passant capture illegal.
        int r = feld(linieVon(nach), reiheVon(von));
        belegt &= ~bit(r);
        gegner &= ~bit(r);
    }
    // Overwriting the other king leaves a position without it: never legal.
    if (nach == p.koenig[l.o])
        return false;
    belegt = (belegt & ~bit(von)) | bit(nach);
    gegner &= ~bit(nach);
    return !angegriffenMit(p, l.k, l.o, belegt, gegner);
}

bool bauerLegal(Pos const& p, Lage const& l, int von, int nach)
{
    if (epArtig(p, l.c, von, nach))
        return simuliertLegal(p, l, von, nach);
    return normalLegal(l, von, nach);
}

bool koenigLegal(Pos const& p, Lage const& l, int nach, U64 ohne)
{
    // The king's own square is cleared so a slider along the line still covers the squares behind
    // it, and the target is removed from the attackers for a capture; ohne clears one more square,
    // the castling rook's.
    return !angegriffenMit(p, nach, l.o, l.belegt & ~bit(l.k) & ~ohne, l.gegner & ~bit(nach));
}

bool rechtVon(Pos const& p, int c, bool lang)
{
    return c == WEISS ? p.rochade[lang ? RL_W : RK_W] : p.rochade[lang ? RL_S : RK_S];
}

// Castling exactly as the king generator tests it; calls senke(turmFeld) per legal castling.
template <class Senke>
void rochaden(Pos const& p, Lage const& l, Senke&& senke)
{
    int k = l.k;
    int z = reiheVon(k), kb = linieVon(k);
    // Any king on rank 1 or 8 goes on to the rights test; istNormal keeps rights only with the
    // king on its own back rank.
    if (z != 0 && z != 7)
        return;
    std::uint8_t eigenerTurm = static_cast<std::uint8_t>((l.c == SCHWARZ ? SCHWARZ_BIT : 0) | TURM);
    for (int art = 0; art < 2; ++art)
    {
        bool lang = art == 0;
        if (!rechtVon(p, l.c, lang))
            continue;
        // Castling moves the king onto its rook, with rook files taken from turmA and turmH; the
        // king ends on file c or g and the rook on file d or f.
        int turmLinie = lang ? p.turmA : p.turmH;
        int kZiel = lang ? 2 : 6;
        int tZiel = lang ? 3 : 5;
        if (turmLinie < 0 || turmLinie > 7)
            continue;
        int turmFeld = feld(turmLinie, z);
        if (p.f[turmFeld] != eigenerTurm)
            continue;
        bool frei = true;
        // Every square from the king's target towards the king, and from the rook's target towards
        // the rook, must be empty apart from the king and the castling rook themselves.
        for (int f = kZiel; f != kb && frei; f += kb > kZiel ? 1 : -1)
            frei = p.f[feld(f, z)] == 0 || f == turmLinie;
        for (int f = tZiel; f != turmLinie && frei; f += turmLinie > tZiel ? 1 : -1)
            frei = p.f[feld(f, z)] == 0 || f == kb;
        if (!frei || l.schachGeber)
            continue;
        bool sicher = true;
        // Worked case, White castling short with king e1 and rook h1: g1 and f1 must be empty and
        // unattacked, and e1 itself is covered by the check test just before.
        for (int f = kZiel; f != kb && sicher; f += kb > kZiel ? 1 : -1)
            sicher = koenigLegal(p, l, feld(f, z), bit(turmFeld));
        if (sicher)
            senke(turmFeld);
    }
}

// Keeps the bitboards and the hash key in step with the byte board: the old piece is taken out
// before the new one goes in, and an equal byte changes nothing.
void setze(Pos& n, int s, std::uint8_t neu)
{
    std::uint8_t alt = n.f[s];
    if (alt == neu)
        return;
    if (alt)
    {
        n.farbe[farbeVon(alt)] &= ~bit(s);
        n.art[alt & 7] &= ~bit(s);
        n.schluessel ^= T.zufall[alt][s];
    }
    if (neu)
    {
        n.farbe[farbeVon(neu)] |= bit(s);
        n.art[neu & 7] |= bit(s);
        n.schluessel ^= T.zufall[neu][s];
    }
    n.f[s] = neu;
}

// The key part for side to move, castling rights and en-passant file. ziehe XORs p's part out
// before a move and n's part in after it, so only what changed affects the key.
U64 nebenSchluessel(Pos const& p)
{
    U64 h = 0;
    if (p.amZug == SCHWARZ)
        h ^= T.zufallAmZug;
    for (int i = 0; i < 4; ++i)
        if (p.rochade[i])
            h ^= T.zufallRochade[i];
    if (p.letzterDoppelZug >= 0 && p.letzterDoppelZug < 8)
        h ^= T.zufallEp[p.letzterDoppelZug];
    return h;
}

std::uint8_t umwandlungsArt(char u)
{
    switch (u)
    {
    case 'D': return DAME;
    case 'T': return TURM;
    case 'L': return LAEUFER;
    case 'S': return SPRINGER;
    default: return 0;
    }
}
} // namespace

// Only boards that pass every test here are handled by the engine; Verlauf::uebernehmen refuses
// the others, and Partie then uses its direct path.
bool istNormal(Brett const& brett)
{
    char amZug = brett.GetAmZug();
    if (amZug != 'W' && amZug != 'S')
        return false;
    int koenige[2] = {0, 0};
    int koenigFeld[2] = {-1, -1};
    for (int b = 0; b < 8; ++b)
        for (int z = 0; z < 8; ++z)
        {
            std::uint8_t x = brett.GetFigur(b, z).GetWert();
            if (!gueltigeFigur(x))
                return false;
            if ((x & 7) == BAUER && (z == 0 || z == 7))
                return false;
            if ((x & 7) == KOENIG)
            {
                ++koenige[farbeVon(x)];
                koenigFeld[farbeVon(x)] = feld(b, z);
            }
        }
    if (koenige[0] != 1 || koenige[1] != 1)
        return false;
    // The engine keeps a side's moves in a fixed buffer: allow only material whose moves
    // cannot outgrow it (the starting material and anything promotion makes of it fits).
    for (int c = 0; c < 2; ++c)
    {
        // Move bounds per kind are summed over a side's pieces; the starting set sums to 8*16 +
        // 2*8 + 2*13 + 2*14 + 27 + 10 = 235.
        constexpr int HOECHSTENS[7] = {0, 16, 8, 13, 14, 27, 10};
        int summe = 0;
        for (int b = 0; b < 8; ++b)
            for (int z = 0; z < 8; ++z)
            {
                std::uint8_t x = brett.GetFigur(b, z).GetWert();
                if (x && farbeVon(x) == c)
                    summe += HOECHSTENS[x & 7];
            }
        if (summe > MAX_ZUEGE)
            return false;
    }
    if (T.koenig[koenigFeld[0]] & bit(koenigFeld[1]))
        return false;
    if (brett.GetLetzterBauernZug() < 0)
        return false;
    // Castling rights only with king and rook where castling expects them.
    for (int c = 0; c < 2; ++c)
    {
        int z = c == WEISS ? 0 : 7;
        std::uint8_t turm = static_cast<std::uint8_t>((c == SCHWARZ ? SCHWARZ_BIT : 0) | TURM);
        bool kurz = c == WEISS ? brett.GetRochadeKurzWeiss() : brett.GetRochadeKurzSchwarz();
        bool lang = c == WEISS ? brett.GetRochadeLangWeiss() : brett.GetRochadeLangSchwarz();
        int k = koenigFeld[c];
        int kb = linieVon(k);
        if ((kurz || lang) && reiheVon(k) != z)
            return false;
        // The short-side rook must stand to the right of the king's file and the long-side rook to
        // its left, each on its side's back rank.
        if (kurz)
        {
            int t = brett.GetTurmH();
            if (t < 0 || t > 7 || t <= kb || brett.GetFigur(t, z).GetWert() != turm)
                return false;
        }
        if (lang)
        {
            int t = brett.GetTurmA();
            if (t < 0 || t > 7 || t >= kb || brett.GetFigur(t, z).GetWert() != turm)
                return false;
        }
        if (kurz && lang && brett.GetTurmA() == brett.GetTurmH())
            return false;
    }
    // A white king on the black back rank (or the reverse) never holds rights of its own
    // colour, but the generator would still try castling there: keep that to the long way.
    if (reiheVon(koenigFeld[WEISS]) == 7 && (brett.GetRochadeKurzWeiss() || brett.GetRochadeLangWeiss()))
        return false;
    if (reiheVon(koenigFeld[SCHWARZ]) == 0 && (brett.GetRochadeKurzSchwarz() || brett.GetRochadeLangSchwarz()))
        return false;
    // Only -1 means no en-passant chance. Otherwise the pawn that just moved must stand two ranks
    // ahead of its start, with both squares it left behind empty; for White to move and file 4
    // that is a black pawn on e5 with e6 and e7 empty.
    int ep = brett.GetLetzterDoppelZug();
    if (ep != -1)
    {
        if (ep < 0 || ep > 7)
            return false;
        std::uint8_t bauer = amZug == 'W' ? (SCHWARZ_BIT | BAUER) : BAUER;
        int steht = amZug == 'W' ? 4 : 3;
        int ueber = amZug == 'W' ? 5 : 2;
        int start = amZug == 'W' ? 6 : 1;
        if (brett.GetFigur(ep, steht).GetWert() != bauer || brett.GetFigur(ep, ueber).GetWert() != 0 ||
            brett.GetFigur(ep, start).GetWert() != 0)
            return false;
    }
    // The side that has just moved must not have left its own king in check.
    Pos p = vonBrett(brett);
    return !imSchach(p, 1 - p.amZug);
}

bool nurGueltigeFiguren(Brett const& brett)
{
    for (int b = 0; b < 8; ++b)
        for (int z = 0; z < 8; ++z)
            if (!gueltigeFigur(brett.GetFigur(b, z).GetWert()))
                return false;
    return true;
}

Pos vonBrett(Brett const& brett)
{
    Pos p;
    // Zeroing first gives empty bitboards and a zero key for setze to build on; the kings start at
    // -1 until found.
    std::memset(&p, 0, sizeof p);
    p.koenig[0] = p.koenig[1] = -1;
    for (int b = 0; b < 8; ++b)
        for (int z = 0; z < 8; ++z)
        {
            std::uint8_t x = brett.GetFigur(b, z).GetWert();
            int s = feld(b, z);
            setze(p, s, x);
            if ((x & 7) == KOENIG)
                p.koenig[farbeVon(x)] = static_cast<std::int8_t>(s);
        }
    p.letzterDoppelZug = brett.GetLetzterDoppelZug();
    p.letzterBauernZug = brett.GetLetzterBauernZug();
    p.zugNummer = brett.GetZugNummer();
    p.turmA = brett.GetTurmA();
    p.turmH = brett.GetTurmH();
    // Any side letter other than 'S' becomes White. The side, castling and en-passant parts of the
    // key are added last.
    p.amZug = brett.GetAmZug() == 'S' ? SCHWARZ : WEISS;
    p.rochade[RK_W] = brett.GetRochadeKurzWeiss();
    p.rochade[RL_W] = brett.GetRochadeLangWeiss();
    p.rochade[RK_S] = brett.GetRochadeKurzSchwarz();
    p.rochade[RL_S] = brett.GetRochadeLangSchwarz();
    p.schluessel ^= nebenSchluessel(p);
    return p;
}

bool gleich(Pos const& a, Pos const& b)
{
    // The key is compared first as a quick test. The counters take no part, as in Brett's
    // equality.
    return a.schluessel == b.schluessel && std::memcmp(a.f, b.f, 64) == 0 &&
           a.letzterDoppelZug == b.letzterDoppelZug && a.amZug == b.amZug && a.turmA == b.turmA &&
           a.turmH == b.turmH && a.rochade[0] == b.rochade[0] && a.rochade[1] == b.rochade[1] &&
           a.rochade[2] == b.rochade[2] && a.rochade[3] == b.rochade[3];
}

bool imSchach(Pos const& p, int c)
{
    int o = 1 - c;
    // The other king is left out of the attackers, and p.koenig[c] must be a real square.
    return angegriffenMit(p, p.koenig[c], o, p.belegt(), p.farbe[o] & ~p.art[KOENIG]);
}

// Fills out with the legal moves of the side to move, piece by piece in ascending square order,
// and returns their number. out must hold as many moves as istNormal's bound allows, and castling
// is written as the king moving onto its rook.
int erzeugeZuege(Pos const& p, EZug* out)
{
    int c = p.amZug;
    Lage l = lage(p, c);
    int n = 0;
    auto senke = [&](int von, int nach, char u) {
        out[n++] = EZug{static_cast<std::uint8_t>(von), static_cast<std::uint8_t>(nach), u};
    };
    U64 gegnerKoenig = bit(p.koenig[l.o]);
    // Rays pass through the enemy king's square, and that square is then removed from the targets.
    U64 durchsichtig = l.belegt & ~gegnerKoenig;
    std::uint8_t gegnerBauer = static_cast<std::uint8_t>((l.o == SCHWARZ ? SCHWARZ_BIT : 0) | BAUER);
    bool weiss = c == WEISS;
    int d = weiss ? 1 : -1;
    int epReihe = weiss ? 4 : 3;

    U64 eigene = l.eigen;
    while (eigene)
    {
        int s = erstes(eigene);
        eigene &= eigene - 1;
        int b = linieVon(s), z = reiheVon(s);
        switch (p.f[s] & 7)
        {
        case BAUER:
        {
            bool umwandlung = z == (weiss ? 6 : 1);
            auto ziehe = [&](int nach, char const* folge) {
                if (!bauerLegal(p, l, s, nach))
                    return;
                if (umwandlung)
                    for (int i = 0; i < 4; ++i)
                        senke(s, nach, folge[i]);
                else
                    senke(s, nach, 0);
            };
            int vor = s + d;
            if (p.f[vor] == 0)
                ziehe(vor, HOEHER);
            if (b < 7)
            {
                int t = feld(b + 1, z + d);
                std::uint8_t x = p.f[t];
                if (x && farbeVon(x) == l.o && (x & 7) != KOENIG)
                    ziehe(t, HOEHER);
                if (p.letzterDoppelZug == b + 1 && z == epReihe && p.f[feld(b + 1, z)] == gegnerBauer &&
                    bauerLegal(p, l, s, t))
                    senke(s, t, 0);
            }
            if (b > 0)
            {
                int t = feld(b - 1, z + d);
                std::uint8_t x = p.f[t];
                if (x && farbeVon(x) == l.o && (x & 7) != KOENIG)
                    ziehe(t, NIEDRIGER);
                if (p.letzterDoppelZug == b - 1 && z == epReihe && p.f[feld(b - 1, z)] == gegnerBauer &&
                    bauerLegal(p, l, s, t))
                    senke(s, t, 0);
            }
            if (z == (weiss ? 1 : 6) && p.f[vor] == 0 && p.f[vor + d] == 0 && bauerLegal(p, l, s, vor + d))
                senke(s, vor + d, 0);
            break;
        }
        case SPRINGER:
            for (int i = 0; i < 8; ++i)
            {
                int nb = b + SPRINGER_B[i], nz = z + SPRINGER_Z[i];
                if (!aufBrett(nb, nz))
                    continue;
                int t = feld(nb, nz);
                std::uint8_t x = p.f[t];
                if ((x == 0 || (farbeVon(x) == l.o && (x & 7) != KOENIG)) && normalLegal(l, s, t))
                    senke(s, t, 0);
            }
            break;
        case LAEUFER:
        case TURM:
        case DAME:
        {
            int kind = p.f[s] & 7;
            int von = kind == LAEUFER ? 4 : 0;
            int bis = kind == TURM ? 4 : 8;
            for (int r = von; r < bis; ++r)
            {
                U64 ziele = strahlAngriff(r, s, durchsichtig) & ~l.eigen & ~gegnerKoenig;
                // Targets run outward from the piece: the lowest square first on rays going up,
                // the highest first on rays going down.
                if (aufsteigend(r))
                    while (ziele)
                    {
                        int t = erstes(ziele);
                        ziele &= ziele - 1;
                        if (normalLegal(l, s, t))
                            senke(s, t, 0);
                    }
                else
                    while (ziele)
                    {
                        int t = letztes(ziele);
                        ziele &= ~bit(t);
                        if (normalLegal(l, s, t))
                            senke(s, t, 0);
                    }
            }
            break;
        }
        case KOENIG:
        {
            for (int i = 0; i < 8; ++i)
            {
                int nb = b + KOENIG_B[i], nz = z + KOENIG_Z[i];
                if (!aufBrett(nb, nz))
                    continue;
                int t = feld(nb, nz);
                std::uint8_t x = p.f[t];
                if ((x && farbeVon(x) == c) || (x & 7) == KOENIG)
                    continue;
                if (koenigLegal(p, l, t, 0))
                    senke(s, t, 0);
            }
            rochaden(p, l, [&](int turmFeld) { senke(s, turmFeld, 0); });
            break;
        }
        default: break;
        }
    }
    return n;
}

// Counts colour c's legal moves, mostly with whole-bitboard operations, without listing them. If
// dame is given, it receives the queen's move count when c has exactly one queen and -1 otherwise.
int zaehleZuege(Pos const& p, int c, int* dame)
{
    Lage l = lage(p, c);
    int n = 0;
    U64 gegnerKoenig = bit(p.koenig[l.o]);
    U64 durchsichtig = l.belegt & ~gegnerKoenig;
    U64 erlaubt = ~l.eigen & ~gegnerKoenig & l.schachMaske;
    U64 frei = l.gefesselt;

    // With two checkers the mask is empty and only king moves can be legal, so the other pieces
    // are skipped.
    if (l.schachMaske)
    {
        // A pinned knight can never stay on its pin line, so it is left out.
        for (U64 m = p.stuecke(c, SPRINGER) & ~frei; m; m &= m - 1)
            n += anzahl(T.springer[erstes(m)] & erlaubt);
        for (U64 m = p.stuecke(c, LAEUFER); m; m &= m - 1)
        {
            int s = erstes(m);
            U64 z = laeuferAngriff(s, durchsichtig) & erlaubt;
            if (frei & bit(s))
                z &= T.linie[l.k][s];
            n += anzahl(z);
        }
        for (U64 m = p.stuecke(c, TURM); m; m &= m - 1)
        {
            int s = erstes(m);
            U64 z = turmAngriff(s, durchsichtig) & erlaubt;
            if (frei & bit(s))
                z &= T.linie[l.k][s];
            n += anzahl(z);
        }
    }
    U64 damen = p.stuecke(c, DAME);
    int damenZuege = 0;
    if (l.schachMaske)
        for (U64 m = damen; m; m &= m - 1)
        {
            int s = erstes(m);
            U64 z = (turmAngriff(s, durchsichtig) | laeuferAngriff(s, durchsichtig)) & erlaubt;
            if (frei & bit(s))
                z &= T.linie[l.k][s];
            damenZuege += anzahl(z);
        }
    n += damenZuege;
    if (dame)
        *dame = (damen && (damen & (damen - 1)) == 0) ? damenZuege : -1;

    // Pawns: set-wise for the plain cases, one by one where the en-passant rules come in.
    U64 bauern = p.stuecke(c, BAUER);
    U64 leer = ~l.belegt;
    bool weiss = c == WEISS;
    U64 gegnerOhneKoenig = l.gegner & ~gegnerKoenig;
    int ep = p.letzterDoppelZug;
    U64 sonder = 0;
    // These pawns are left to the one-by-one loop, so that en-passant positions are counted
    // exactly as they are generated.
    if (ep >= 0 && ep < 8)
    {
        // Pawns beside the en-passant file on their fifth rank: their diagonal moves towards
        // it are tested by making them.
        int epReihe = weiss ? 4 : 3;
        std::uint8_t gegnerBauer = static_cast<std::uint8_t>((l.o == SCHWARZ ? SCHWARZ_BIT : 0) | BAUER);
        if (p.f[feld(ep, epReihe)] == gegnerBauer)
        {
            if (ep > 0)
                sonder |= bit(feld(ep - 1, epReihe));
            if (ep < 7)
                sonder |= bit(feld(ep + 1, epReihe));
            sonder &= bauern;
        }
    }
    U64 einfach = bauern & ~sonder;
    constexpr U64 LINIE_A = 0xFFull;
    constexpr U64 LINIE_H = 0xFFull << 56;
    U64 letzteReihe = weiss ? 0x8080808080808080ull : 0x0101010101010101ull;
    if (l.schachMaske)
    {
        U64 ungefesselt = einfach & ~frei;
        U64 vor, doppel, rechts, links;
        if (weiss)
        {
            // For White a rank step is shift 1 and a file step 8: a capture towards the higher
            // file is +9 and towards the lower file -7, and the file masks stop moves wrapping off
            // files a and h.
            vor = (ungefesselt << 1) & leer;
            // Double steps start from pushes that reached the third rank, bit 2 of each file; for
            // Black it is the sixth rank, bit 5.
            doppel = ((vor & 0x0404040404040404ull) << 1) & leer;
            rechts = ((ungefesselt & ~LINIE_H) << 9) & gegnerOhneKoenig;
            links = ((ungefesselt & ~LINIE_A) >> 7) & gegnerOhneKoenig;
        }
        else
        {
            vor = (ungefesselt >> 1) & leer;
            doppel = ((vor & 0x2020202020202020ull) >> 1) & leer;
            rechts = ((ungefesselt & ~LINIE_H) << 7) & gegnerOhneKoenig;
            links = ((ungefesselt & ~LINIE_A) >> 9) & gegnerOhneKoenig;
        }
        vor &= l.schachMaske;
        doppel &= l.schachMaske;
        rechts &= l.schachMaske;
        links &= l.schachMaske;
        // A move onto the last rank counts four times, once per promotion piece: a lone white pawn
        // on g7 with g8 empty adds 4.
        n += anzahl(vor & ~letzteReihe) + 4 * anzahl(vor & letzteReihe);
        n += anzahl(doppel);
        n += anzahl(rechts & ~letzteReihe) + 4 * anzahl(rechts & letzteReihe);
        n += anzahl(links & ~letzteReihe) + 4 * anzahl(links & letzteReihe);
    }
    // Pinned pawns and the special ones, one at a time in the generator's way.
    U64 einzeln = (einfach & frei) | sonder;
    if (l.schachMaske == 0)
        einzeln = sonder;
    int d = weiss ? 1 : -1;
    int epReihe = weiss ? 4 : 3;
    std::uint8_t gegnerBauer = static_cast<std::uint8_t>((l.o == SCHWARZ ? SCHWARZ_BIT : 0) | BAUER);
    for (; einzeln; einzeln &= einzeln - 1)
    {
        int s = erstes(einzeln);
        int b = linieVon(s), z = reiheVon(s);
        // Promotions count four each; an en-passant capture and a double step never promote and
        // count once.
        int faktor = z == (weiss ? 6 : 1) ? 4 : 1;
        int vor = s + d;
        if (p.f[vor] == 0 && bauerLegal(p, l, s, vor))
            n += faktor;
        for (int db : {1, -1})
        {
            int nb = b + db;
            if (nb < 0 || nb > 7)
                continue;
            int t = feld(nb, z + d);
            std::uint8_t x = p.f[t];
            if (x && farbeVon(x) == l.o && (x & 7) != KOENIG && bauerLegal(p, l, s, t))
                n += faktor;
            if (ep == nb && z == epReihe && p.f[feld(nb, z)] == gegnerBauer && bauerLegal(p, l, s, t))
                ++n;
        }
        if (z == (weiss ? 1 : 6) && p.f[vor] == 0 && p.f[vor + d] == 0 && bauerLegal(p, l, s, vor + d))
            ++n;
    }

    // King steps and castling.
    for (U64 m = T.koenig[l.k] & ~l.eigen & ~p.art[KOENIG]; m; m &= m - 1)
        if (koenigLegal(p, l, erstes(m), 0))
            ++n;
    if (p.rochade[c == WEISS ? RK_W : RK_S] || p.rochade[c == WEISS ? RL_W : RL_S])
        rochaden(p, l, [&](int) { ++n; });
    return n;
}

// King steps are tried first because they need no pin or check mask. With two checkers and no king
// step there is no move; otherwise the full count decides.
bool hatZug(Pos const& p)
{
    int c = p.amZug;
    Lage l = lage(p, c);
    for (U64 m = T.koenig[l.k] & ~l.eigen & ~p.art[KOENIG]; m; m &= m - 1)
        if (koenigLegal(p, l, erstes(m), 0))
            return true;
    if (l.schachMaske == 0)
        return false;
    return zaehleZuege(p, c, nullptr) > 0;
}

// Copies p into n and plays m on the copy, leaving p unchanged. folge records the captured byte,
// the castling kind and whether the side now to move is in check. m is played without any legality
// test.
void ziehe(Pos const& p, EZug m, Pos& n, ZugFolge& folge)
{
    n = p;
    int von = m.von, nach = m.nach;
    std::uint8_t x = p.f[von];
    int c = farbeVon(x);
    int kind = x & 7;
    n.schluessel ^= nebenSchluessel(p);
    int neuesEp = -1;
    std::uint8_t geschlagen = 0;
    bool enPassant = false;
    char rochade = Zug::R_KEINE;
    int nb = linieVon(nach);
    if (kind == BAUER)
    {
        int epReihe = c == WEISS ? 4 : 3;
        // A pawn moving from its fifth rank onto the en-passant file captures the pawn beside it,
        // not a piece on the target square.
        if (p.letzterDoppelZug == nb && reiheVon(von) == epReihe)
        {
            int r = feld(nb, epReihe);
            geschlagen = p.f[r];
            setze(n, r, 0);
            enPassant = true;
        }
        else if (reiheVon(von) == (c == WEISS ? 1 : 6) && reiheVon(nach) == (c == WEISS ? 3 : 4))
            neuesEp = linieVon(von);
    }
    else if (kind == TURM)
    {
        // A rook leaving its castling square on its own back rank ends that side's right.
        int z = c == WEISS ? 0 : 7;
        if (von == feld(p.turmA, z) && p.turmA >= 0 && p.turmA < 8)
            n.rochade[c == WEISS ? RL_W : RL_S] = false;
        if (von == feld(p.turmH, z) && p.turmH >= 0 && p.turmH < 8)
            n.rochade[c == WEISS ? RK_W : RK_S] = false;
    }
    else if (kind == KOENIG)
    {
        int z = c == WEISS ? 0 : 7;
        bool lang = p.rochade[c == WEISS ? RL_W : RL_S];
        bool kurz = p.rochade[c == WEISS ? RK_W : RK_S];
        // A king that stays on its back rank and moves onto the file of a rook it may castle with
        // is castling.
        if (reiheVon(von) == z && reiheVon(nach) == z)
        {
            std::uint8_t turm = static_cast<std::uint8_t>((c == SCHWARZ ? SCHWARZ_BIT : 0) | TURM);
            if (lang && nb == p.turmA)
            {
                // Both start squares are cleared before king and rook are placed, because one may
                // land on the other's start square: with king d1 and rook a1, castling long puts
                // the rook on d1.
                setze(n, von, 0);
                setze(n, feld(p.turmA, z), 0);
                setze(n, feld(2, z), x);
                setze(n, feld(3, z), turm);
                rochade = Zug::R_LANGE;
            }
            else if (kurz && nb == p.turmH)
            {
                setze(n, von, 0);
                setze(n, feld(p.turmH, z), 0);
                setze(n, feld(6, z), x);
                setze(n, feld(5, z), turm);
                rochade = Zug::R_KURZE;
            }
        }
        n.rochade[c == WEISS ? RK_W : RK_S] = false;
        n.rochade[c == WEISS ? RL_W : RL_S] = false;
        if (rochade == Zug::R_LANGE)
            n.koenig[c] = static_cast<std::int8_t>(feld(2, z));
        else if (rochade == Zug::R_KURZE)
            n.koenig[c] = static_cast<std::int8_t>(feld(6, z));
        else
            n.koenig[c] = static_cast<std::int8_t>(nach);
    }
    if (rochade == Zug::R_KEINE)
    {
        std::uint8_t neu = x;
        if (std::uint8_t u = umwandlungsArt(m.umwandlung))
            neu = static_cast<std::uint8_t>((x & SCHWARZ_BIT) | u);
        if (!enPassant)
            geschlagen = p.f[nach];
        // Capturing a rook on a castling-rook file ends the opponent's right on that side.
        if ((geschlagen & 7) == TURM)
        {
            int gegner = 1 - c;
            if (nb == p.turmA)
                n.rochade[gegner == WEISS ? RL_W : RL_S] = false;
            if (nb == p.turmH)
                n.rochade[gegner == WEISS ? RK_W : RK_S] = false;
        }
        setze(n, nach, neu);
        setze(n, von, 0);
    }
    n.letzterDoppelZug = neuesEp;
    n.letzterBauernZug = (kind == BAUER || geschlagen != 0) ? 0 : p.letzterBauernZug + 1;
    n.amZug = static_cast<std::uint8_t>(1 - p.amZug);
    n.zugNummer = p.zugNummer + 1;
    // n's side, castling and en-passant part goes in after all changes, matching the removal of
    // p's part at the start.
    n.schluessel ^= nebenSchluessel(n);
    folge.geschlagen = geschlagen;
    folge.rochade = rochade;
    folge.schach = imSchach(n, n.amZug);
}
} // namespace engine
