// Move text tokens, tag lines, FEN castling fields and move matching for PGN files.

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "PgnIntern.h"
#include "tessel/Brett.h"
#include "tessel/Feld.h"
#include "tessel/Figur.h"
#include "tessel/Partie.h"
#include "tessel/Zug.h"

namespace
{
bool istLeerzeichen(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

bool istZiffer(char c)
{
    return c >= '0' && c <= '9';
}

bool istBuchstabe(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool endetMit(std::string const& s, char const* ende)
{
    std::size_t const n = std::strlen(ende);
    return s.size() >= n && s.compare(s.size() - n, n, ende) == 0;
}

int heimReihe(char farbe)
{
    return farbe == 'W' ? 0 : 7;
}

int koenigsLinie(Brett const& b, char farbe)
{
    Figur const koenig(farbe, 'K');
    for (int f = 0; f < 8; ++f)
        if (b.GetFigur(f, heimReihe(farbe)) == koenig)
            return f;
    return -1;
}

// The rook a "K" or "Q" names: the one in the corner if it is there (standard chess),
// otherwise the outermost rook on that side of the king (Fischer-random, X-FEN).
int turmFuerRochadeBuchstabe(Brett const& b, char farbe, bool kurz)
{
    Figur const turm(farbe, 'T');
    int const z = heimReihe(farbe);
    int const ecke = kurz ? 7 : 0;
    if (b.GetFigur(ecke, z) == turm)
        return ecke;
    int const k = koenigsLinie(b, farbe);
    if (k < 0)
        return ecke;
    if (kurz)
    {
        for (int f = 7; f > k; --f)
            if (b.GetFigur(f, z) == turm)
                return f;
    }
    else
    {
        for (int f = 0; f < k; ++f)
            if (b.GetFigur(f, z) == turm)
                return f;
    }
    return ecke;
}

std::vector<std::string> felderDerFen(std::string const& fen)
{
    std::vector<std::string> felder;
    std::istringstream s(fen);
    std::string f;
    while (s >> f)
        felder.push_back(f);
    return felder;
}

// What the kernel makes of a FEN text it cannot read.
bool istFehlerStellung(Brett const& b)
{
    Brett const fehler(true, false, 'W', true, true, true, true, -1, 0, 1);
    return b == fehler && b.GetLetzterBauernZug() == 0 && b.GetZugNummer() == 1;
}

bool istErgebnisMarke(std::string const& t)
{
    return t == "1-0" || t == "0-1" || t == "1/2-1/2" || t == "*";
}

// Kernel letters for the pieces of SAN: English and German; 'B' is the bishop.
char deutscherName(char c)
{
    switch (c)
    {
    case 'K': return 'K';
    case 'Q': case 'D': return 'D';
    case 'R': case 'T': return 'T';
    case 'B': case 'L': return 'L';
    case 'N': case 'S': return 'S';
    case 'P': return 'B';
    default: return 0;
    }
}

bool istLinie(char c)
{
    return c >= 'a' && c <= 'h';
}

bool istReihe(char c)
{
    return c >= '1' && c <= '8';
}

// SAN as other programs write it ("Q1b2" where the kernel writes "Da1b2", or an
// unnecessary "Ngf3"): the piece, what is given of the from-square, the target and the
// promotion must name exactly one legal move. A missing promotion letter means a queen.
bool sanSetzen(Partie& partie, std::string const& schluessel)
{
    std::string s;
    for (char c : schluessel)
        if (c != 'x' && c != ':' && c != '-')
            s += c;
    if (s.empty())
        return false;

    char name = 'B';
    std::size_t i = 0;
    if (char const n = deutscherName(s[0]))
    {
        name = n;
        i = 1;
    }
    char umwandlung = 0;
    if (s.size() > i && !istReihe(s.back()))
    {
        umwandlung = deutscherName(s.back());
        if (umwandlung == 0 || umwandlung == 'K' || umwandlung == 'B' || name != 'B')
            return false;
        s.pop_back();
    }
    if (s.size() < i + 2 || !istLinie(s[s.size() - 2]) || !istReihe(s.back()))
        return false;
    int const nachB = s[s.size() - 2] - 'a';
    int const nachZ = s.back() - '1';
    std::string const von = s.substr(i, s.size() - 2 - i);
    int vonB = -1;
    int vonZ = -1;
    std::size_t k = 0;
    if (k < von.size() && istLinie(von[k]))
        vonB = von[k++] - 'a';
    if (k < von.size() && istReihe(von[k]))
        vonZ = von[k++] - '1';
    if (k != von.size())
        return false;

    Brett const& brett = partie.GetAktuellesBrett();
    Zug gefunden;
    int anzahl = 0;
    for (Zug const& z : partie.GetMoeglicheZuege())
    {
        if (z.GetNachB() != nachB || z.GetNachZ() != nachZ)
            continue;
        if ((vonB >= 0 && z.GetVonB() != vonB) || (vonZ >= 0 && z.GetVonZ() != vonZ))
            continue;
        if (brett.GetFigur(z.GetVonB(), z.GetVonZ()).GetName(true) != name)
            continue;
        if (z.GetUmwandlung() != (umwandlung ? umwandlung : (z.GetUmwandlung() ? 'D' : 0)))
            continue;
        // A king onto its own rook is castling, which SAN writes as O-O.
        if (name == 'K' && brett.GetFigur(nachB, nachZ).GetFarbe() == brett.GetAmZug())
            continue;
        gefunden = z;
        ++anzahl;
    }
    return anzahl == 1 && partie.Setzen(gefunden, nullptr);
}
} // namespace

namespace pgn
{
bool brauchtFen(Brett const& erstes)
{
    return !erstes.IsGrundStellung() || erstes != Brett() || erstes.GetLetzterBauernZug() != 0 ||
           erstes.GetZugNummer() != 1;
}

std::string fenFuerPgn(Brett const& brett)
{
    std::vector<std::string> felder = felderDerFen(brett.GetFEN());
    if (felder.size() < 3 || felder[2] == "-")
        return brett.GetFEN();

    // The reader takes each rook file from the first letter that names it, White's first;
    // a letter is only needed where "KQkq" would lead it to another rook. A right that no
    // letter can describe (its file is the king's, or on the wrong side of it) can never be
    // used and keeps its plain letter.
    std::string rochade;
    auto recht = [&](bool gesetzt, char farbe, bool kurz, char buchstabe) {
        if (!gesetzt)
            return;
        int const turm = kurz ? brett.GetTurmH() : brett.GetTurmA();
        int const koenig = koenigsLinie(brett, farbe);
        bool const weissLegtFest =
            farbe == 'S' && (kurz ? brett.GetRochadeKurzWeiss() : brett.GetRochadeLangWeiss());
        bool const beschreibbar = turm >= 0 && turm <= 7 && koenig >= 0 && (kurz ? turm > koenig : turm < koenig);
        if (!weissLegtFest && beschreibbar && turm != turmFuerRochadeBuchstabe(brett, farbe, kurz))
            rochade += static_cast<char>((farbe == 'W' ? 'A' : 'a') + turm);
        else
            rochade += buchstabe;
    };
    recht(brett.GetRochadeKurzWeiss(), 'W', true, 'K');
    recht(brett.GetRochadeLangWeiss(), 'W', false, 'Q');
    recht(brett.GetRochadeKurzSchwarz(), 'S', true, 'k');
    recht(brett.GetRochadeLangSchwarz(), 'S', false, 'q');
    felder[2] = rochade;

    std::string fen;
    for (std::string const& f : felder)
    {
        if (!fen.empty())
            fen += ' ';
        fen += f;
    }
    return fen;
}

bool brettAusFen(std::string const& fen, Brett& brett)
{
    Brett b(fen);
    std::vector<std::string> const felder = felderDerFen(fen);
    if (istFehlerStellung(b))
    {
        // The error position is also what an empty board with all four castling letters
        // reads as; the same text without castling rights tells the two apart.
        std::size_t const a = fen.find(' ');
        std::size_t const c = a == std::string::npos ? a : fen.find(' ', a + 1);
        std::size_t const e = c == std::string::npos ? c : fen.find(' ', c + 1);
        if (e == std::string::npos || istFehlerStellung(Brett(fen.substr(0, c + 1) + "-" + fen.substr(e))))
            return false;
    }
    if (felder.size() >= 3)
    {
        int turmA = -2;
        int turmH = -2;
        // White first: the kernel keeps one pair of rook files for both sides.
        for (char const farbe : {'W', 'S'})
        {
            for (char c : felder[2])
            {
                bool kurz = false;
                int turm = -1;
                char const kk = farbe == 'W' ? 'K' : 'k';
                char const qq = farbe == 'W' ? 'Q' : 'q';
                char const a = farbe == 'W' ? 'A' : 'a';
                if (c == kk || c == qq)
                {
                    kurz = c == kk;
                    turm = turmFuerRochadeBuchstabe(b, farbe, kurz);
                }
                else if (c >= a && c <= a + 7)
                {
                    int const k = koenigsLinie(b, farbe);
                    turm = c - a;
                    if (k < 0 || turm == k)
                        continue;
                    kurz = turm > k;
                    if (farbe == 'W')
                        (kurz ? b.SetRochadeKurzWeiss(true) : b.SetRochadeLangWeiss(true));
                    else
                        (kurz ? b.SetRochadeKurzSchwarz(true) : b.SetRochadeLangSchwarz(true));
                }
                else
                {
                    continue;
                }
                int& ziel = kurz ? turmH : turmA;
                if (ziel == -2)
                    ziel = turm;
            }
        }
        if (turmA != -2)
            b.SetTurmA(turmA);
        if (turmH != -2)
            b.SetTurmH(turmH);
    }
    brett = b;
    return true;
}

bool tagLesen(std::string const& zeile, std::string& name, std::string& wert)
{
    if (zeile.empty() || zeile[0] != '[')
        return false;
    std::size_t i = 1;
    while (i < zeile.size() && istLeerzeichen(zeile[i]))
        ++i;
    std::size_t const anfang = i;
    while (i < zeile.size() && !istLeerzeichen(zeile[i]) && zeile[i] != '"' && zeile[i] != ']')
        ++i;
    name = zeile.substr(anfang, i - anfang);
    while (i < zeile.size() && istLeerzeichen(zeile[i]))
        ++i;
    if (name.empty() || i >= zeile.size() || zeile[i] != '"')
        return false;
    wert.clear();
    for (++i; i < zeile.size() && zeile[i] != '"'; ++i)
    {
        if (zeile[i] == '\\' && i + 1 < zeile.size())
            ++i;
        wert += zeile[i];
    }
    return true;
}

bool istTagZeile(std::string const& zeile)
{
    if (zeile.size() < 2 || zeile[0] != '[' || !istBuchstabe(zeile[1]))
        return false;
    std::size_t i = 1;
    while (i < zeile.size() && (istBuchstabe(zeile[i]) || istZiffer(zeile[i]) || zeile[i] == '_'))
        ++i;
    while (i < zeile.size() && istLeerzeichen(zeile[i]))
        ++i;
    if (i >= zeile.size() || zeile[i] != '"')
        return false;
    for (++i; i < zeile.size() && zeile[i] != '"'; ++i)
        if (zeile[i] == '\\')
            ++i;
    if (i >= zeile.size())
        return false;
    for (++i; i < zeile.size() && istLeerzeichen(zeile[i]); ++i)
    {
    }
    return i < zeile.size() && zeile[i] == ']';
}

void ZugtextLeser::zeile(std::string const& text, std::vector<Token>& tokens)
{
    std::string roh;
    for (std::size_t i = 0; i < text.size() && !Beendet; ++i)
    {
        char const c = text[i];
        if (Kommentar)
        {
            if (c == '}')
                Kommentar = false;
            continue;
        }
        if (c == '{' || c == ';' || c == '(' || c == ')' || c == '$' || istLeerzeichen(c))
            tokenFertig(roh, tokens);
        if (Beendet)
            break;
        if (c == '{')
            Kommentar = true;
        else if (c == ';')
            break;
        else if (c == '(')
            ++Variante;
        else if (c == ')')
            Variante = Variante > 0 ? Variante - 1 : 0;
        else if (c == '$')
        {
            while (i + 1 < text.size() && istZiffer(text[i + 1]))
                ++i;
        }
        else if (!istLeerzeichen(c))
            roh += c;
    }
    tokenFertig(roh, tokens);
}

void ZugtextLeser::tokenFertig(std::string& roh, std::vector<Token>& tokens)
{
    if (roh.empty())
        return;
    std::string t;
    t.swap(roh);
    if (Beendet || Variante > 0)
        return;

    // Move numbers: "12." "12..." "12...e5" "12.e4"; a lone number is no move either.
    std::size_t i = 0;
    while (i < t.size() && istZiffer(t[i]))
        ++i;
    std::size_t j = i;
    while (j < t.size() && t[j] == '.')
        ++j;
    std::string const rest = j > i ? t.substr(j) : t;

    if (istErgebnisMarke(t) || (!Ergebnis.empty() && (t == Ergebnis || rest == Ergebnis)))
    {
        Beendet = true;
        Kommentar = false;
        Variante = 0;
        return;
    }
    if (rest.empty() || (i == t.size()))
        return;

    std::string s = rest;
    for (bool weiter = true; weiter;)
    {
        weiter = false;
        while (!s.empty() && std::strchr("!?+#", s.back()) != nullptr)
        {
            s.pop_back();
            weiter = true;
        }
        for (char const* ep : {"e.p.", "e.p", "ep"})
        {
            if (s.size() > std::strlen(ep) && endetMit(s, ep))
            {
                s.erase(s.size() - std::strlen(ep));
                weiter = true;
                break;
            }
        }
    }
    for (std::size_t k = 0; k + 1 < s.size(); ++k)
        if (s[k] == '=' && istBuchstabe(s[k + 1]))
            s.erase(k, 1);
    if (s == "0-0")
        s = "O-O";
    else if (s == "0-0-0")
        s = "O-O-O";
    // The kernel writes "exd6 ep" and, when the capture checks, "exd6 ep+": the mark that
    // stands alone is no move. Whatever still holds a point is none either.
    if (s.empty() || s == "ep" || s == "e.p." || s == "e.p" || s.find('.') != std::string::npos)
        return;
    tokens.push_back(Token{t, s});
}

std::string zugtextSchluessel(std::string text)
{
    std::size_t const ep = text.find(" ep");
    if (ep != std::string::npos)
        text.erase(ep, 3);
    while (!text.empty() && text.back() == '+')
        text.pop_back();
    return text;
}

bool tokenSetzen(Partie& partie, std::string const& schluessel)
{
    // Every notation but castling ends with the target square; only moves to that square
    // (and king moves, which may be castling) can have the token's text.
    int zielB = -1;
    int zielZ = -1;
    for (std::size_t k = 0; k + 1 < schluessel.size(); ++k)
    {
        if (istLinie(schluessel[k]) && istReihe(schluessel[k + 1]))
        {
            zielB = schluessel[k] - 'a';
            zielZ = schluessel[k + 1] - '1';
        }
    }

    Brett const& brett = partie.GetAktuellesBrett();
    char const amZug = brett.GetAmZug();
    for (int b = 0; b < 8; ++b)
    {
        for (int z = 0; z < 8; ++z)
        {
            Figur const figur = brett.GetFigur(b, z);
            if (figur.GetFarbe() != amZug)
                continue;
            bool const koenig = figur.GetName(true) == 'K';
            if (!koenig && zielB < 0)
                continue;
            for (Zug const& zug : partie.GetZuegeFigur(Feld(b, z)))
            {
                if (!koenig && (zug.GetNachB() != zielB || zug.GetNachZ() != zielZ))
                    continue;
                if (!partie.Setzen(zug, nullptr))
                    continue;
                Zug const gesetzt = partie.GetZug(partie.GetAnzahlZuege() - 1);
                for (int form = 0; form < 4; ++form)
                    if (zugtextSchluessel(gesetzt.ToString(form < 2, form % 2 == 0)) == schluessel)
                        return true;
                partie.Rueckgaenig(1);
            }
        }
    }
    return sanSetzen(partie, schluessel);
}
} // namespace pgn
