/*
 * Generates chess moves independently, as a reference: for a board, the legal moves of the side to
 * move (zuege) or of one piece (zuegeFigur), with isSchach judging each position. Both entry
 * points copy the board and hand the copy to an Erzeuger, which sends each piece to a per-piece
 * generator. Every candidate passes through neu, which plays it on the copy, asks isSchach, undoes
 * it and keeps it only if the mover's king is not left in check and the position is legal. Files
 * and ranks run 0 to 7 from a1, colours are 'W' and 'S', an empty square has colour 0, and
 * castling is recorded as the king moving onto its rook.
 */
#include "Referenz.h"

#include <cstdlib>

namespace referenz
{
namespace
{
bool auf(int b, int z)
{
    return b >= 0 && b <= 7 && z >= 0 && z <= 7;
}

// Any colour other than 'W', including 0, maps to 'W'.
char andere(char farbe)
{
    return farbe == 'W' ? 'S' : 'W';
}

// Is the king of colour k on (b, z) attacked by pieces of colour o?
bool koenigAngegriffen(Brett const& br, int b, int z, char o)
{
    // Each ray stops at the first occupied square, and only an o-coloured piece of the matching
    // type there counts. Kings are not looked for as attackers; isSchach rejects touching kings
    // instead.
    int const gerade[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    int const schraeg[4][2] = {{1, 1}, {-1, 1}, {1, -1}, {-1, -1}};
    for (auto const& r : gerade)
        for (int nb = b + r[0], nz = z + r[1]; auf(nb, nz); nb += r[0], nz += r[1])
        {
            Figur f = br.GetFigur(nb, nz);
            if (f.GetFarbe() == 0)
                continue;
            if (f.GetFarbe() == o && (f.GetName(true) == 'T' || f.GetName(true) == 'D'))
                return true;
            break;
        }
    for (auto const& r : schraeg)
        for (int nb = b + r[0], nz = z + r[1]; auf(nb, nz); nb += r[0], nz += r[1])
        {
            Figur f = br.GetFigur(nb, nz);
            if (f.GetFarbe() == 0)
                continue;
            if (f.GetFarbe() == o && (f.GetName(true) == 'L' || f.GetName(true) == 'D'))
                return true;
            break;
        }
    int const spruenge[8][2] = {{1, 2}, {2, 1}, {-1, 2}, {-2, 1}, {1, -2}, {2, -1}, {-1, -2}, {-2, -1}};
    for (auto const& s : spruenge)
        if (auf(b + s[0], z + s[1]) && br.GetFigur(b + s[0], z + s[1]) == Figur(o, 'S'))
            return true;
    // White king: black pawn one rank higher; black king: white pawn one rank lower.
    int dz = o == 'S' ? 1 : -1;
    for (int db : {-1, 1})
        if (auf(b + db, z + dz) && br.GetFigur(b + db, z + dz) == Figur(o, 'B'))
            return true;
    return false;
}

// Works on a board that it changes in place and restores, as the kernel is documented to.
struct Erzeuger
{
    // The working board: moves are played on it and undone, so it must be a copy the caller owns.
    Brett& br;
    // Receives each move that passes testZugSchach, in the order it is generated.
    std::vector<Zug>& out;

    // Plays vb,vz to nb,nz on br, lifting a pawn taken en passant, asks isSchach, then restores
    // every square. En passant applies when the last double step went to file nb, the mover stands
    // on row 4 (white) or 3 (black) and an enemy pawn is beside it on that file. For example,
    // white e5 to d6 after d7d5 lifts the pawn on (3,4). The move is rejected when the result is
    // 'E' or the mover's colour is in check.
    bool testZugSchach(int vb, int vz, int nb, int nz)
    {
        Figur mover = br.GetFigur(vb, vz);
        char farbe = mover.GetFarbe();
        Feld epFeld;
        Figur epFigur;
        if (mover == Figur('W', 'B') && br.GetLetzterDoppelZug() == nb && vz == 4 &&
            br.GetFigur(nb, 4) == Figur('S', 'B'))
            epFeld = Feld(nb, 4);
        if (mover == Figur('S', 'B') && br.GetLetzterDoppelZug() == nb && vz == 3 &&
            br.GetFigur(nb, 3) == Figur('W', 'B'))
            epFeld = Feld(nb, 3);
        if (epFeld.IsValid())
        {
            epFigur = br.GetFigur(epFeld);
            br.SetFigur(epFeld, Figur());
        }
        Figur ziel = br.GetFigur(nb, nz);
        br.SetFigur(Feld(nb, nz), mover);
        br.SetFigur(Feld(vb, vz), Figur());
        char schach = isSchach(br);
        br.SetFigur(Feld(vb, vz), mover);
        br.SetFigur(Feld(nb, nz), ziel);
        if (epFeld.IsValid())
            br.SetFigur(epFeld, epFigur);
        return !(schach == 'E' || (farbe != 0 && schach == farbe));
    }

    void neu(int vb, int vz, int nb, int nz, char u = 0)
    {
        if (testZugSchach(vb, vz, nb, nz))
            out.emplace_back(vb, vz, nb, nz, u);
    }

    // Adds the four promotions in the order of folge, so the caller's string fixes the output
    // order.
    void umwandeln(int vb, int vz, int nb, int nz, char const* folge)
    {
        for (int i = 0; i < 4; ++i)
            neu(vb, vz, nb, nz, folge[i]);
    }

    bool gegnerKeinKoenig(Figur f, char gegner)
    {
        return f.GetFarbe() == gegner && f.GetName(true) != 'K';
    }

    // Pushes and captures are skipped on the last rank. From row 6 (white) or 1 (black), each
    // becomes four promotions. Captures never take a king. En passant goes to a side file when the
    // last double step went to that file and an enemy pawn stands beside on row 4 (white) or 3
    // (black). The double step needs the start row and both squares ahead empty.
    void bauer(int b, int z, char eigen, char gegner)
    {
        int d = eigen == 'W' ? 1 : -1;
        bool umw = z == (eigen == 'W' ? 6 : 1);
        if (z != (eigen == 'W' ? 7 : 0))
        {
            if (br.GetFigur(b, z + d).GetFarbe() == 0)
            {
                if (umw)
                    umwandeln(b, z, b, z + d, "DTSL");
                else
                    neu(b, z, b, z + d);
            }
            if (b < 7)
            {
                if (gegnerKeinKoenig(br.GetFigur(b + 1, z + d), gegner))
                {
                    if (umw)
                        umwandeln(b, z, b + 1, z + d, "DTSL");
                    else
                        neu(b, z, b + 1, z + d);
                }
                if (br.GetLetzterDoppelZug() == b + 1 && z == (eigen == 'W' ? 4 : 3) &&
                    br.GetFigur(b + 1, z) == Figur(gegner, 'B'))
                    neu(b, z, b + 1, z + d);
            }
            if (b > 0)
            {
                if (gegnerKeinKoenig(br.GetFigur(b - 1, z + d), gegner))
                {
                    if (umw)
                        umwandeln(b, z, b - 1, z + d, "TSLD");
                    else
                        neu(b, z, b - 1, z + d);
                }
                if (br.GetLetzterDoppelZug() == b - 1 && z == (eigen == 'W' ? 4 : 3) &&
                    br.GetFigur(b - 1, z) == Figur(gegner, 'B'))
                    neu(b, z, b - 1, z + d);
            }
        }
        if (z == (eigen == 'W' ? 1 : 6) && br.GetFigur(b, z + d).GetFarbe() == 0 &&
            br.GetFigur(b, z + 2 * d).GetFarbe() == 0)
            neu(b, z, b, z + 2 * d);
    }

    // Skips targets holding a king of either colour or an own piece; only empty or enemy non-king
    // squares remain.
    void springer(int b, int z, char eigen, char gegner)
    {
        int const ziele[8][2] = {{-2, -1}, {2, -1}, {-1, -2}, {1, -2}, {-2, 1}, {2, 1}, {-1, 2}, {1, 2}};
        for (auto const& t : ziele)
        {
            int nb = b + t[0], nz = z + t[1];
            if (!auf(nb, nz))
                continue;
            Figur f = br.GetFigur(nb, nz);
            if (f.GetName(true) == 'K')
                continue;
            if (f.GetFarbe() == gegner || f.GetFarbe() == 0)
                neu(b, z, nb, nz);
            (void)eigen;
        }
    }

    // In each of the four directions, empty squares are added and the walk goes on; an enemy piece
    // is added and ends it; an own piece ends it with no move. An enemy king is never added as a
    // target.
    void strahlen(int b, int z, char eigen, char gegner, int const (*richtungen)[2])
    {
        for (int r = 0; r < 4; ++r)
            for (int nb = b + richtungen[r][0], nz = z + richtungen[r][1]; auf(nb, nz);
                 nb += richtungen[r][0], nz += richtungen[r][1])
            {
                Figur f = br.GetFigur(nb, nz);
                if (f.GetFarbe() == 0)
                {
                    neu(b, z, nb, nz);
                    continue;
                }
                if (f.GetFarbe() == gegner && f.GetName(true) == 'K')
                    continue;
                if (f.GetFarbe() == gegner)
                    neu(b, z, nb, nz);
                break;
                (void)eigen;
            }
    }

    void turm(int b, int z, char eigen, char gegner)
    {
        int const r[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
        strahlen(b, z, eigen, gegner, r);
    }

    void laeufer(int b, int z, char eigen, char gegner)
    {
        int const r[4][2] = {{1, 1}, {-1, 1}, {1, -1}, {-1, -1}};
        strahlen(b, z, eigen, gegner, r);
    }

    // Steps to the eight neighbours unless they hold an own piece or any king. Castling is tried
    // only from row 0 or 7, the long side first.
    void koenig(int b, int z, char eigen, char gegner)
    {
        int const ziele[8][2] = {{-1, -1}, {1, -1}, {0, -1}, {-1, 1}, {1, 1}, {0, 1}, {-1, 0}, {1, 0}};
        for (auto const& t : ziele)
        {
            int nb = b + t[0], nz = z + t[1];
            if (!auf(nb, nz))
                continue;
            Figur f = br.GetFigur(nb, nz);
            if (f.GetFarbe() == eigen || f.GetName(true) == 'K')
                continue;
            neu(b, z, nb, nz);
            (void)gegner;
        }
        if (z != 0 && z != 7)
            return;
        rochade(b, z, eigen, true);
        rochade(b, z, eigen, false);
    }

    // Rook files come from GetTurmA/GetTurmH, so Fischer-random starts work. The king always ends
    // on file 2 or 6 and the rook on 3 or 5. For example, standard short castling has king 4, rook
    // 7: squares 6 and 5 must be empty, the rook path 5 and 6 must be empty, and the king is
    // tested on 6 and 5.
    void rochade(int kb, int z, char eigen, bool lang)
    {
        bool recht = eigen == 'W' ? (lang ? br.GetRochadeLangWeiss() : br.GetRochadeKurzWeiss())
                                  : (lang ? br.GetRochadeLangSchwarz() : br.GetRochadeKurzSchwarz());
        int turm = lang ? br.GetTurmA() : br.GetTurmH();
        int kZiel = lang ? 2 : 6, tZiel = lang ? 3 : 5;
        // There is no castling out of check; isSchach names the colour in check.
        if (!recht || isSchach(br) == eigen)
            return;
        // Every square from the king's target toward the king, excluding the king's own square,
        // must be empty, except for the castling rook itself.
        for (int f = kZiel; f != kb; f += kb > kZiel ? 1 : -1)
            if (br.GetFigur(f, z).GetFarbe() != 0 && f != turm)
                return;
        if (!auf(turm, z))
            return;
        // The rook's path from its target toward its start must be empty, except for the king.
        for (int f = tZiel; f != turm; f += turm > tZiel ? 1 : -1)
            if (br.GetFigur(f, z).GetFarbe() != 0 && f != kb)
                return;
        if (br.GetFigur(turm, z) != Figur(eigen, 'T'))
            return;
        Figur t = br.GetFigur(turm, z);
        // The rook is lifted while the king's passage is tested, then put back before the move is
        // recorded.
        br.SetFigur(Feld(turm, z), Figur());
        bool ok = true;
        // Covers kZiel up to, but not including, the king's square, which the check test above has
        // already covered.
        for (int f = kZiel; f != kb && ok; f += kb > kZiel ? 1 : -1)
            ok = testZugSchach(kb, z, f, z);
        br.SetFigur(Feld(turm, z), t);
        // Recorded as king onto rook, e.g. (4,0,7,0) for white short castling from the standard
        // start.
        if (ok)
            out.emplace_back(kb, z, turm, z, 0);
    }

    // Queen moves are the rook rays followed by the bishop rays.
    void figur(int b, int z, char eigen, char gegner)
    {
        switch (br.GetFigur(b, z).GetName(true))
        {
        case 'B': bauer(b, z, eigen, gegner); break;
        case 'S': springer(b, z, eigen, gegner); break;
        case 'L': laeufer(b, z, eigen, gegner); break;
        case 'T': turm(b, z, eigen, gegner); break;
        case 'D':
            turm(b, z, eigen, gegner);
            laeufer(b, z, eigen, gegner);
            break;
        case 'K': koenig(b, z, eigen, gegner); break;
        default: break;
        }
    }
};
} // namespace

// Returns 'E' when a king of either colour is missing, the two kings touch, or both are in check.
// Otherwise it returns the colour whose king is attacked, or 0. With several kings of one colour,
// any attacked one sets the mark, and the last one found is used for the touching test.
char isSchach(Brett const& br)
{
    bool markeW = false, markeS = false;
    Feld weiss, schwarz;
    for (int b = 0; b < 8; ++b)
        for (int z = 0; z < 8; ++z)
        {
            Figur f = br.GetFigur(b, z);
            if (f.GetName(true) != 'K')
                continue;
            bool angegriffen = koenigAngegriffen(br, b, z, andere(f.GetFarbe()));
            if (f.GetFarbe() == 'W')
            {
                weiss = Feld(b, z);
                markeW = markeW || angegriffen;
            }
            else
            {
                schwarz = Feld(b, z);
                markeS = markeS || angegriffen;
            }
        }
    if (!weiss.IsValid() || !schwarz.IsValid())
        return 'E';
    if (std::abs(weiss.GetB() - schwarz.GetB()) <= 1 && std::abs(weiss.GetZ() - schwarz.GetZ()) <= 1)
        return 'E';
    if (markeW && markeS)
        return 'E';
    return markeW ? 'W' : markeS ? 'S' : 0;
}

// Returns no moves when the side to move is neither 'W' nor 'S'. The board is copied because
// Erzeuger changes squares while testing.
std::vector<Zug> zuege(Brett const& brett)
{
    std::vector<Zug> out;
    char eigen = brett.GetAmZug();
    if (eigen != 'W' && eigen != 'S')
        return out;
    Brett br = brett;
    Erzeuger e{br, out};
    for (int b = 0; b < 8; ++b)
        for (int z = 0; z < 8; ++z)
            if (br.GetFigur(b, z).GetFarbe() == eigen)
                e.figur(b, z, eigen, andere(eigen));
    return out;
}

// The colour comes from the piece on feld, not from the side to move, so the side not on move can
// be listed too. An empty square gives no moves.
std::vector<Zug> zuegeFigur(Brett const& brett, Feld const& feld)
{
    std::vector<Zug> out;
    char eigen = brett.GetFigur(feld).GetFarbe();
    if (eigen == 0)
        return out;
    Brett br = brett;
    Erzeuger e{br, out};
    e.figur(feld.GetB(), feld.GetZ(), eigen, andere(eigen));
    return out;
}
} // namespace referenz
