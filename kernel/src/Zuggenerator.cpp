/*
 * Generates legal moves on a 0x88 copy of the board and answers check questions. Stellung copies a
 * Brett into a 128-byte board. Generator walks the side's pieces in square order and hands each
 * legal move to a sink, either a Zug list or a counter. Legality uses precomputed checks and pins
 * when each side has exactly one king; otherwise the move is made on the copy and istSchach
 * decides. The Partie methods build a fresh Stellung for each call, and perft recurses on board
 * copies.
 */
#include <array>

#include "Regeln.h"

namespace regeln
{
namespace
{
// Steps in 0x88 units: +1 is one file right and +16 one rank up, so a bishop step is ±15 or ±17
// and a knight jump ±14, ±18, ±31 or ±33.
constexpr int TURM_RICHTUNGEN[4] = {1, -1, 16, -16};
constexpr int LAEUFER_RICHTUNGEN[4] = {17, 15, -15, -17};
constexpr int SPRINGER_SPRUENGE[8] = {-18, -14, -33, -31, 14, 18, 31, 33};
constexpr int KOENIG_SCHRITTE[8] = {-17, -15, -16, 15, 17, 16, -1, 1};

// Raw piece byte -> internal code: bits 4-7 are ignored, and kind 7 is no piece.
constexpr std::array<unsigned char, 256> NORMIERT = [] {
    std::array<unsigned char, 256> t{};
    for (int w = 0; w < 256; ++w)
    {
        int art = w & 7;
        // Example: raw 0x1C keeps 0x0C, a black rook; raw 0x07 or 0x0F, kind 7, becomes an empty
        // square.
        t[w] = (art == 0 || art == 7) ? 0 : static_cast<unsigned char>(w & 15);
    }
    return t;
}();

// Chebyshev distance of at most 1; equal squares also count as near.
bool nah(int a, int b)
{
    int db = linie(a) - linie(b);
    int dz = reihe(a) - reihe(b);
    return db >= -1 && db <= 1 && dz >= -1 && dz <= 1;
}
} // namespace

Stellung::Stellung(Brett const& brett)
    : ep(brett.GetLetzterDoppelZug()), rochadeKurzWeiss(brett.GetRochadeKurzWeiss()),
      rochadeLangWeiss(brett.GetRochadeLangWeiss()), rochadeKurzSchwarz(brett.GetRochadeKurzSchwarz()),
      rochadeLangSchwarz(brett.GetRochadeLangSchwarz()), amZug(brett.GetAmZug()), turmA(brett.GetTurmA()),
      turmH(brett.GetTurmH()), koenigAnzahl{0, 0}, koenig{-1, -1}
{
    // Fills the 64 board squares and clears the off-board byte 8 places to the right of each, so
    // all 128 bytes are set.
    for (int b = 0; b < 8; ++b)
        for (int z = 0; z < 8; ++z)
        {
            unsigned char x = NORMIERT[brett.GetFigur(b, z).GetWert()];
            int i = feld(b, z);
            q[i] = x;
            q[i + 8] = 0;
            if ((x & 7) == KOENIG)
            {
                // Codes are at most 15, so x >> 3 is 0 for White and 1 for Black.
                int c = x >> 3;
                ++koenigAnzahl[c];
                koenig[c] = i;
            }
        }
}

// Scans outward from the target, and the first piece on each ray decides that ray. Kings are never
// counted as attackers; callers handle touching kings with nah.
bool angegriffen(unsigned char const* q, int ziel, unsigned char angreiferBit)
{
    unsigned char turm = angreiferBit | TURM, dame = angreiferBit | DAME, laeufer = angreiferBit | LAEUFER;
    for (int d : TURM_RICHTUNGEN)
        for (int t = ziel + d; aufBrett(t); t += d)
            if (unsigned char x = q[t])
            {
                if (x == turm || x == dame)
                    return true;
                break;
            }
    for (int d : LAEUFER_RICHTUNGEN)
        for (int t = ziel + d; aufBrett(t); t += d)
            if (unsigned char x = q[t])
            {
                if (x == laeufer || x == dame)
                    return true;
                break;
            }
    unsigned char springer = angreiferBit | SPRINGER;
    for (int d : SPRINGER_SPRUENGE)
        if (aufBrett(ziel + d) && q[ziel + d] == springer)
            return true;
    // A white king is attacked by a black pawn one rank higher, a black king by a white one lower.
    int vorn = angreiferBit == SCHWARZ ? 16 : -16;
    unsigned char bauer = angreiferBit | BAUER;
    for (int d : {vorn - 1, vorn + 1})
        if (aufBrett(ziel + d) && q[ziel + d] == bauer)
            return true;
    return false;
}

// With more than one king of a colour, any attacked king marks that colour, while nah compares
// only the last one found. 'E' covers a missing king, touching kings and both sides in check.
char istSchach(unsigned char const* q)
{
    bool weissAngegriffen = false, schwarzAngegriffen = false;
    int weiss = -1, schwarz = -1;
    for (int b = 0; b < 8; ++b)
        for (int z = 0; z < 8; ++z)
        {
            int i = feld(b, z);
            if (q[i] == KOENIG)
            {
                weiss = i;
                weissAngegriffen = weissAngegriffen || angegriffen(q, i, SCHWARZ);
            }
            else if (q[i] == (SCHWARZ | KOENIG))
            {
                schwarz = i;
                schwarzAngegriffen = schwarzAngegriffen || angegriffen(q, i, 0);
            }
        }
    if (weiss < 0 || schwarz < 0 || nah(weiss, schwarz))
        return 'E';
    if (weissAngegriffen && schwarzAngegriffen)
        return 'E';
    if (weissAngegriffen)
        return 'W';
    if (schwarzAngegriffen)
        return 'S';
    return 0;
}

template <class Senke>
Generator<Senke>::Generator(Stellung& st, char eig, char geg, Senke& sk)
    : s(st), senke(sk), eigene(eig), eigenBit(farbBit(eig)), gegnerBit(farbBit(geg))
{
    // The fast test needs two distinct valid colours and one king each, because its check and pin
    // data are built around a single own and enemy king.
    kontextSchnell = eigenBit != KEINE_FARBE && gegnerBit != KEINE_FARBE && eigenBit != gegnerBit &&
                     s.koenigAnzahl[0] == 1 && s.koenigAnzahl[1] == 1;
    if (kontextSchnell)
        vorbereiten();
}

// Checks and pins of the own king, worked out once for all of the side's moves.
template <class Senke>
void Generator<Senke>::vorbereiten()
{
    // eigenBit >> 3 turns 0 or 8 into index 0 or 1.
    K = s.koenig[eigenBit >> 3];
    E = s.koenig[gegnerBit >> 3];
    benachbart = nah(K, E);
    std::uint64_t schachMaske = 0;
    // Four straight and four diagonal rays from the own king. strahl collects every square walked,
    // up to and including an enemy slider, so it holds the blocking squares and the checker's
    // square alike.
    for (int r = 0; r < 8; ++r)
    {
        bool gerade = r < 4;
        int d = gerade ? TURM_RICHTUNGEN[r] : LAEUFER_RICHTUNGEN[r - 4];
        unsigned char a1 = gegnerBit | (gerade ? TURM : LAEUFER), a2 = gegnerBit | DAME;
        std::uint64_t strahl = 0;
        int blocker = -1;
        for (int t = K + d; aufBrett(t); t += d)
        {
            // bit folds the 0x88 index into 0..63: d3 = 35 gives (17 & 0x38) | 3 = 19.
            strahl |= bit(t);
            unsigned char x = s.q[t];
            if (x == 0)
                continue;
            // The first own piece may be pinned; a second own piece behind it shields the king, so
            // the ray ends.
            if ((x & SCHWARZ) == eigenBit)
            {
                if (blocker >= 0)
                    break;
                blocker = t;
                continue;
            }
            // Any enemy piece that cannot move along this ray blocks it. A matching slider gives
            // check when nothing stands between, or pins the one own piece that does.
            if (x == a1 || x == a2)
            {
                if (blocker < 0)
                {
                    ++anzahlSchach;
                    schachMaske |= strahl;
                }
                else
                {
                    // There is at most one pin per direction, so eight slots are enough.
                    gefesselt |= bit(blocker);
                    fesselFeld[anzahlFesseln] = blocker;
                    fesselLinie[anzahlFesseln++] = strahl;
                }
            }
            break;
        }
    }
    unsigned char springer = gegnerBit | SPRINGER;
    for (int d : SPRINGER_SPRUENGE)
        if (aufBrett(K + d) && s.q[K + d] == springer)
        {
            ++anzahlSchach;
            schachMaske |= bit(K + d);
        }
    int vorn = eigenBit == 0 ? 16 : -16;
    unsigned char bauer = gegnerBit | BAUER;
    for (int d : {vorn - 1, vorn + 1})
        if (aufBrett(K + d) && s.q[K + d] == bauer)
        {
            ++anzahlSchach;
            schachMaske |= bit(K + d);
        }
    // Non-king moves may land only in erlaubt: nowhere when the kings touch or under double check,
    // on the checking line or the checker under single check, and anywhere otherwise.
    if (benachbart || anzahlSchach > 1)
        erlaubt = 0;
    else if (anzahlSchach == 1)
        erlaubt = schachMaske;
    else
        erlaubt = ~std::uint64_t(0);
}

template <class Senke>
bool Generator<Senke>::schnellFuer(int i, bool koenigsZug) const
{
    if (!kontextSchnell)
        return false;
    // A non-king generator called on the king's own square, possible through the per-piece entry
    // points, falls back to the literal test, since erlaubt and the pins assume the king stays
    // put.
    return koenigsZug ? s.q[i] == (eigenBit | KOENIG) : istEigen(s.q[i]) && i != K;
}

template <class Senke>
bool Generator<Senke>::legalNormal(int von, int nach) const
{
    // Pin lines include the pinning piece: a bishop on f2 pinned from h4 against a king on e1 may
    // go to g3 or take on h4, but nowhere else.
    if (!(erlaubt & bit(nach)))
        return false;
    if (!(gefesselt & bit(von)))
        return true;
    for (int f = 0; f < anzahlFesseln; ++f)
        if (fesselFeld[f] == von)
            return (fesselLinie[f] & bit(nach)) != 0;
    return false;
}

// The check test removes an en-passant pawn whenever these conditions hold, whatever the move.
template <class Senke>
bool Generator<Senke>::epArtig(int von, int nach) const
{
    unsigned char x = s.q[von];
    int nb = linie(nach);
    if (x == BAUER)
        return s.ep == nb && reihe(von) == 4 && s.q[feld(nb, 4)] == (SCHWARZ | BAUER);
    if (x == (SCHWARZ | BAUER))
        return s.ep == nb && reihe(von) == 3 && s.q[feld(nb, 3)] == BAUER;
    return false;
}

template <class Senke>
bool Generator<Senke>::legalBauer(int von, int nach)
{
    // An en-passant capture takes two pawns off one rank, which the single-blocker pin data cannot
    // see, so it is tested literally.
    if (schnell && !epArtig(von, nach))
        return legalNormal(von, nach);
    return legalLiteral(von, nach);
}

template <class Senke>
bool Generator<Senke>::legalKoenig(int von, int nach)
{
    if (!schnell)
        return legalLiteral(von, nach);
    // angegriffen ignores kings, so touching the enemy king is ruled out first. The king is lifted
    // before the attack test so that a slider checking along the line of retreat still reaches the
    // square behind it.
    if (nah(nach, E))
        return false;
    unsigned char k = s.q[von];
    s.q[von] = 0;
    bool sicher = !angegriffen(s.q, nach, gegnerBit);
    s.q[von] = k;
    return sicher;
}

// Makes the move on the internal board, runs the full check test and takes it back.
template <class Senke>
bool Generator<Senke>::legalLiteral(int von, int nach)
{
    unsigned char* q = s.q;
    unsigned char x = q[von];
    int epFeld = -1;
    // The en-passant victim stands on the moving pawn's rank and on the target's file.
    if (epArtig(von, nach))
        epFeld = feld(linie(nach), reihe(von));
    unsigned char epFigur = 0;
    if (epFeld >= 0)
    {
        epFigur = q[epFeld];
        q[epFeld] = 0;
    }
    unsigned char zielAlt = q[nach];
    q[nach] = x;
    q[von] = 0;
    char ergebnis = istSchach(q);
    q[von] = x;
    q[nach] = zielAlt;
    if (epFeld >= 0)
        q[epFeld] = epFigur;
    // An empty from square has no colour, so only an 'E' result rejects such a move; otherwise a
    // move fails when it leaves the mover's own colour in check.
    char farbe = x == 0 ? 0 : (x & SCHWARZ) ? 'S' : 'W';
    return ergebnis != 'E' && (farbe == 0 || ergebnis != farbe);
}

template <class Senke>
void Generator<Senke>::seite()
{
    // Files outer, ranks inner: a1, a2, .., a8, b1, ..; this sets the fixed move order.
    for (int b = 0; b < 8; ++b)
        for (int z = 0; z < 8; ++z)
        {
            int i = feld(b, z);
            unsigned char x = s.q[i];
            if (!istEigen(x))
                continue;
            switch (x & 7)
            {
            case BAUER: bauer(i); break;
            case SPRINGER: springer(i); break;
            case LAEUFER: laeufer(i); break;
            case TURM: turm(i); break;
            case DAME: dame(i); break;
            case KOENIG: koenig(i); break;
            default: break;
            }
        }
}

template <class Senke>
bool Generator<Senke>::bauer(int i)
{
    // An invalid own colour gives no pawn direction, so nothing is generated and false is
    // returned.
    if (eigenBit == KEINE_FARBE)
        return false;
    schnell = schnellFuer(i, false);
    bool weiss = eigenBit == 0;
    int d = weiss ? 16 : -16;
    int z = reihe(i), b = linie(i);
    // From the seventh rank (the second for Black) every move promotes, giving four moves per
    // target square.
    bool umwandlung = z == (weiss ? 6 : 1);
    // Pushes and right-hand captures emit queen, rook, knight, bishop; left-hand captures emit
    // rook, knight, bishop, queen. This order is part of the fixed move order.
    static constexpr char HOEHER[4] = {'D', 'T', 'S', 'L'};
    static constexpr char NIEDRIGER[4] = {'T', 'S', 'L', 'D'};
    auto ziehe = [&](int nach, char const* folge) {
        if (!legalBauer(i, nach))
            return;
        if (umwandlung)
            for (int k = 0; k < 4; ++k)
                senke(i, nach, folge[k]);
        else
            senke(i, nach, 0);
    };
    unsigned char gegnerBauer = gegnerBit | BAUER;
    int epReihe = weiss ? 4 : 3;
    // A pawn on its last rank gets no steps or captures, which also keeps i + d on the board.
    if (z != (weiss ? 7 : 0))
    {
        if (s.q[i + d] == 0)
            ziehe(i + d, HOEHER);
        if (b < 7)
        {
            unsigned char x = s.q[i + d + 1];
            if (istGegner(x) && (x & 7) != KOENIG)
                ziehe(i + d + 1, HOEHER);
            // s.ep is a file number. En passant needs this pawn on its fifth rank with the enemy
            // pawn beside it on that file. The target is never a promotion rank, so a single move
            // is sent.
            if (s.ep == b + 1 && z == epReihe && s.q[i + 1] == gegnerBauer && legalBauer(i, i + d + 1))
                senke(i, i + d + 1, 0);
        }
        if (b > 0)
        {
            unsigned char x = s.q[i + d - 1];
            if (istGegner(x) && (x & 7) != KOENIG)
                ziehe(i + d - 1, NIEDRIGER);
            if (s.ep == b - 1 && z == epReihe && s.q[i - 1] == gegnerBauer && legalBauer(i, i + d - 1))
                senke(i, i + d - 1, 0);
        }
    }
    // Double step from the starting rank, with both squares ahead empty.
    if (z == (weiss ? 1 : 6) && s.q[i + d] == 0 && s.q[i + 2 * d] == 0 && legalBauer(i, i + 2 * d))
        senke(i, i + 2 * d, 0);
    return true;
}

template <class Senke>
void Generator<Senke>::springer(int i)
{
    schnell = schnellFuer(i, false);
    for (int d : SPRINGER_SPRUENGE)
    {
        int t = i + d;
        if (!aufBrett(t))
            continue;
        unsigned char x = s.q[t];
        // Enemy kings are never captured.
        if ((x == 0 || (istGegner(x) && (x & 7) != KOENIG)) &&
            (schnell ? legalNormal(i, t) : legalLiteral(i, t)))
            senke(i, t, 0);
    }
}

template <class Senke>
void Generator<Senke>::strahlen(int i, int const* richtungen)
{
    schnell = schnellFuer(i, false);
    for (int r = 0; r < 4; ++r)
    {
        int d = richtungen[r];
        for (int t = i + d; aufBrett(t); t += d)
        {
            unsigned char x = s.q[t];
            if (x != 0)
            {
                if (!istGegner(x))
                    break;
                // The opposing king stops nothing and is never captured.
                if ((x & 7) == KOENIG)
                    continue;
            }
            if (schnell ? legalNormal(i, t) : legalLiteral(i, t))
                senke(i, t, 0);
            if (x != 0)
                break;
        }
    }
}

template <class Senke>
void Generator<Senke>::laeufer(int i)
{
    strahlen(i, LAEUFER_RICHTUNGEN);
}

template <class Senke>
void Generator<Senke>::turm(int i)
{
    strahlen(i, TURM_RICHTUNGEN);
}

template <class Senke>
void Generator<Senke>::dame(int i)
{
    // The queen's rook rays come before her bishop rays.
    strahlen(i, TURM_RICHTUNGEN);
    strahlen(i, LAEUFER_RICHTUNGEN);
}

template <class Senke>
void Generator<Senke>::koenig(int i)
{
    schnell = schnellFuer(i, true);
    for (int d : KOENIG_SCHRITTE)
    {
        int t = i + d;
        if (!aufBrett(t))
            continue;
        unsigned char x = s.q[t];
        // Own pieces and either king block a step; nearness to the enemy king is checked in
        // legalKoenig.
        if (istEigen(x) || (x & 7) == KOENIG)
            continue;
        if (legalKoenig(i, t))
            senke(i, t, 0);
    }
    // Castling is tried from the first or last rank for either colour; rochaden checks the rights
    // and the pieces.
    if (reihe(i) == 0 || reihe(i) == 7)
        rochaden(i);
}

// Whether the check test does not name the own colour in the current position.
template <class Senke>
bool Generator<Senke>::nichtImSchach()
{
    // The fast path mirrors istSchach. Touching kings give 'E', which is not the own colour. With
    // the own king checked, the result is the own colour only if the enemy king is not attacked
    // too; otherwise it is 'E'.
    if (!schnell)
        return istSchach(s.q) != eigene;
    if (anzahlSchach == 0 || benachbart)
        return true;
    return angegriffen(s.q, E, eigenBit);
}

template <class Senke>
void Generator<Senke>::rochaden(int i)
{
    int z = reihe(i), kb = linie(i);
    for (int art = 0; art < 2; ++art)
    {
        bool lang = art == 0;
        // Long castling is tried before short. An invalid own colour has no rights.
        bool recht = eigene == 'W' ? (lang ? s.rochadeLangWeiss : s.rochadeKurzWeiss)
                     : eigene == 'S' ? (lang ? s.rochadeLangSchwarz : s.rochadeKurzSchwarz)
                                     : false;
        if (!recht)
            continue;
        // Rook files come from the board, so castling works from any rook start file; the king
        // ends on file c or g and the rook on d or f.
        int turmLinie = lang ? s.turmA : s.turmH;
        int kZiel = lang ? 2 : 6;
        int tZiel = lang ? 3 : 5;
        if (turmLinie < 0 || turmLinie > 7)
            continue;
        int turmFeld = feld(turmLinie, z);
        if (s.q[turmFeld] != (eigenBit | TURM))
            continue;
        bool frei = true;
        // Every square from the king's target toward the king, not counting the king's square,
        // must be empty or hold the castling rook; the rook's path may likewise contain only the
        // king. For White castling short from e1 with the rook on h1, both loops check g1 and f1.
        for (int f = kZiel; f != kb && frei; f += kb > kZiel ? 1 : -1)
            frei = s.q[feld(f, z)] == 0 || f == turmLinie;
        for (int f = tZiel; f != turmLinie && frei; f += turmLinie > tZiel ? 1 : -1)
            frei = s.q[feld(f, z)] == 0 || f == kb;
        // Castling out of check is refused.
        if (!frei || !nichtImSchach())
            continue;
        unsigned char t = s.q[turmFeld];
        // The rook is lifted so it neither shields a crossed square nor is taken for a blocker.
        // Each square from the king's target back to, but not including, its start must be safe.
        s.q[turmFeld] = 0;
        bool sicher = true;
        for (int f = kZiel; f != kb && sicher; f += kb > kZiel ? 1 : -1)
            sicher = legalKoenig(i, feld(f, z));
        s.q[turmFeld] = t;
        // Castling is encoded as the king moving onto its own rook's square, for example e1 to h1.
        if (sicher)
            senke(i, turmFeld, 0);
    }
}

// Explicit instantiations matching the extern declarations, so other files use these two sinks
// without the template bodies.
template class Generator<ZugListe>;
template class Generator<ZugZaehler>;
} // namespace regeln

using namespace regeln;

namespace
{
// Invalid colours map to 0, which farbBit turns into KEINE_FARBE.
char gegnerVon(char farbe)
{
    return farbe == 'W' ? 'S' : farbe == 'S' ? 'W' : 0;
}
} // namespace

void PartieIntern::zuegeSeite(Brett const& brett, char farbe, std::vector<Zug>& out)
{
    // The list is cleared here; the per-piece functions below append instead.
    out.clear();
    Stellung s(brett);
    ZugListe liste{out};
    Generator<ZugListe> g(s, farbe, gegnerVon(farbe), liste);
    g.seite();
}

std::uint64_t PartieIntern::perft(Brett const& brett, int tiefe, std::vector<std::vector<Zug>>& puffer)
{
    char farbe = brett.GetAmZug();
    if (farbe != 'W' && farbe != 'S')
        return 0;
    Stellung s(brett);
    // At the last ply only the count is needed, so no Zug objects are built.
    if (tiefe == 1)
    {
        ZugZaehler zaehler;
        Generator<ZugZaehler> g(s, farbe, gegnerVon(farbe), zaehler);
        g.seite();
        return zaehler.n;
    }
    // Each depth owns one buffer, so the recursion at depth tiefe - 1 never overwrites the list
    // being walked here. puffer needs at least tiefe + 1 entries.
    std::vector<Zug>& zuege = puffer[tiefe];
    zuege.clear();
    ZugListe liste{zuege};
    Generator<ZugListe> g(s, farbe, gegnerVon(farbe), liste);
    g.seite();
    std::uint64_t n = 0;
    for (Zug const& zug : zuege)
    {
        // Each child works on its own board copy, so no undo is needed.
        Brett nach = brett;
        ausfuehren(nach, zug);
        n += perft(nach, tiefe - 1, puffer);
    }
    return n;
}

bool Partie::moeglicheZuegeW(std::vector<Zug>& out)
{
    PartieIntern::zuegeSeite(AktuellesBrett, 'W', out);
    return true;
}

bool Partie::moeglicheZuegeS(std::vector<Zug>& out)
{
    PartieIntern::zuegeSeite(AktuellesBrett, 'S', out);
    return true;
}

namespace
{
template <class F>
bool figurZuege(Brett const& brett, int b, int z, char eigene, char gegner, std::vector<Zug>& out, F f)
{
    // An off-board square yields no moves and still returns true; out is appended to, not cleared.
    if (b < 0 || b > 7 || z < 0 || z > 7)
        return true;
    Stellung s(brett);
    ZugListe liste{out};
    Generator<ZugListe> g(s, eigene, gegner, liste);
    return f(g, feld(b, z));
}
} // namespace

bool Partie::moeglicheZuegeBauer(int b, int z, char eigene, char gegner, std::vector<Zug>& out)
{
    // Pawn direction depends on the own colour, so an invalid one is refused here with false.
    if (eigene != 'W' && eigene != 'S')
        return false;
    return figurZuege(AktuellesBrett, b, z, eigene, gegner, out,
                      [](Generator<ZugListe>& g, int i) { return g.bauer(i); });
}

bool Partie::moeglicheZuegeSpringer(int b, int z, char eigene, char gegner, std::vector<Zug>& out)
{
    return figurZuege(AktuellesBrett, b, z, eigene, gegner, out, [](Generator<ZugListe>& g, int i) {
        g.springer(i);
        return true;
    });
}

bool Partie::moeglicheZuegeLaeufer(int b, int z, char eigene, char gegner, std::vector<Zug>& out)
{
    return figurZuege(AktuellesBrett, b, z, eigene, gegner, out, [](Generator<ZugListe>& g, int i) {
        g.laeufer(i);
        return true;
    });
}

bool Partie::moeglicheZuegeTurm(int b, int z, char eigene, char gegner, std::vector<Zug>& out)
{
    return figurZuege(AktuellesBrett, b, z, eigene, gegner, out, [](Generator<ZugListe>& g, int i) {
        g.turm(i);
        return true;
    });
}

bool Partie::moeglicheZuegeDame(int b, int z, char eigene, char gegner, std::vector<Zug>& out)
{
    return figurZuege(AktuellesBrett, b, z, eigene, gegner, out, [](Generator<ZugListe>& g, int i) {
        g.dame(i);
        return true;
    });
}

bool Partie::moeglicheZuegeKoenig(int b, int z, char eigene, char gegner, std::vector<Zug>& out)
{
    return figurZuege(AktuellesBrett, b, z, eigene, gegner, out, [](Generator<ZugListe>& g, int i) {
        g.koenig(i);
        return true;
    });
}

// Plays the move on a throwaway Stellung, so nothing is restored. Returns true when the result is
// not 'E' and the mover's colour is not in check. Out-of-range squares read as empty and are not
// written.
bool Partie::testZugSchach(int vonB, int vonZ, int nachB, int nachZ)
{
    Stellung s(AktuellesBrett);
    unsigned char* q = s.q;
    bool vonGueltig = vonB >= 0 && vonB <= 7 && vonZ >= 0 && vonZ <= 7;
    bool nachGueltig = nachB >= 0 && nachB <= 7 && nachZ >= 0 && nachZ <= 7;
    unsigned char x = vonGueltig ? q[feld(vonB, vonZ)] : 0;
    // The en-passant victim is removed only when a pawn of the right colour on its fifth rank
    // moves to the ep file with the enemy pawn standing there.
    if (nachB >= 0 && nachB <= 7 && s.ep == nachB)
    {
        if (x == BAUER && vonZ == 4 && q[feld(nachB, 4)] == (SCHWARZ | BAUER))
            q[feld(nachB, 4)] = 0;
        else if (x == (SCHWARZ | BAUER) && vonZ == 3 && q[feld(nachB, 3)] == BAUER)
            q[feld(nachB, 3)] = 0;
    }
    if (nachGueltig)
        q[feld(nachB, nachZ)] = x;
    if (vonGueltig)
        q[feld(vonB, vonZ)] = 0;
    char ergebnis = istSchach(q);
    char farbe = x == 0 ? 0 : (x & SCHWARZ) ? 'S' : 'W';
    return ergebnis != 'E' && (farbe == 0 || ergebnis != farbe);
}

std::vector<Zug> Partie::GetMoeglicheZuege()
{
    std::vector<Zug> zuege;
    char amZug = AktuellesBrett.GetAmZug();
    if (amZug == 'W')
        moeglicheZuegeW(zuege);
    else if (amZug == 'S')
        moeglicheZuegeS(zuege);
    return zuege;
}

std::vector<Zug> Partie::GetZuegeFigur(Feld const& f)
{
    std::vector<Zug> zuege;
    if (!f.IsValid())
        return zuege;
    Figur figur = AktuellesBrett.GetFigur(f);
    char eigene = figur.GetFarbe();
    // Empty squares and kind 7 have no moves.
    if (eigene == 0 || (figur.GetWert() & 7) == 7)
        return zuege;
    char gegner = gegnerVon(eigene);
    int b = f.GetB(), z = f.GetZ();
    switch (figur.GetWert() & 7)
    {
    case BAUER: moeglicheZuegeBauer(b, z, eigene, gegner, zuege); break;
    case SPRINGER: moeglicheZuegeSpringer(b, z, eigene, gegner, zuege); break;
    case LAEUFER: moeglicheZuegeLaeufer(b, z, eigene, gegner, zuege); break;
    case TURM: moeglicheZuegeTurm(b, z, eigene, gegner, zuege); break;
    case DAME: moeglicheZuegeDame(b, z, eigene, gegner, zuege); break;
    case KOENIG: moeglicheZuegeKoenig(b, z, eigene, gegner, zuege); break;
    default: break;
    }
    return zuege;
}

char Partie::IsSchach() const
{
    Stellung s(AktuellesBrett);
    return istSchach(s.q);
}

std::uint64_t Partie::Perft(int tiefe)
{
    // Depth 0 counts the position itself as one leaf.
    if (tiefe <= 0)
        return 1;
    std::vector<std::vector<Zug>> puffer(static_cast<std::size_t>(tiefe) + 1);
    return PartieIntern::perft(AktuellesBrett, tiefe, puffer);
}

std::vector<std::pair<Zug, std::uint64_t>> Partie::PerftJeZug(int tiefe)
{
    std::vector<std::pair<Zug, std::uint64_t>> ergebnis;
    if (tiefe <= 0)
        return ergebnis;
    std::vector<std::vector<Zug>> puffer(static_cast<std::size_t>(tiefe) + 1);
    for (Zug const& zug : GetMoeglicheZuege())
    {
        Brett nach = AktuellesBrett;
        PartieIntern::ausfuehren(nach, zug);
        // At depth 1 each legal move is one leaf; deeper, the rest is counted from the board after
        // the move.
        ergebnis.emplace_back(zug, tiefe == 1 ? 1 : PartieIntern::perft(nach, tiefe - 1, puffer));
    }
    return ergebnis;
}
