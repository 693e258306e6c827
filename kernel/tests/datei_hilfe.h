#pragma once

// Games and file helpers shared by the tests of the game files.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tessel/Kernel.h"

namespace datei_test
{
// "e2e4", "e7e8S": coordinates and an optional promotion letter; castling as king onto rook
// or as the king's two-file step.
inline Zug zugAus(std::string const& text)
{
    return Zug(text[0] - 'a', text[1] - '1', text[2] - 'a', text[3] - '1', text.size() > 4 ? text[4] : 0);
}

inline void spiele(Partie& partie, std::vector<std::string> const& zuege)
{
    for (std::string const& z : zuege)
        ASSERT_TRUE(partie.Setzen(zugAus(z), nullptr)) << z << " in " << partie.GetAktuellesBrett().GetFEN();
}

struct Beispiel
{
    char const* name;
    Brett start;
    std::vector<std::string> zuege;
};

inline Brett fischerRandomVorlage()
{
    Brett b("bqnrkrnb/pppppppp/8/8/8/8/PPPPPPPP/BQNRKRNB w KQkq - 0 1");
    b.SetTurmA(3);
    b.SetTurmH(5);
    return b;
}

// Games that touch every part of a move record: en passant both ways, all promotions,
// castling in both forms and on both sides, Fischer-random castling, a set-up start with
// Black to move, mate.
inline std::vector<Beispiel> beispiele()
{
    return {
        {"e4e5", Brett(), {"e2e4", "e7e5"}},
        {"enpassant", Brett(), {"e2e4", "g8f6", "e4e5", "d7d5", "e5d6", "c7d6", "d2d4", "e7e5", "d4e5", "d6e5",
                                "d1d8", "e8d8", "c2c4", "e5e4", "f2f4", "e4f3", "g1f3"}},
        // The kernel writes this capture as "fxe6 ep+": the check mark follows the suffix.
        {"enpassantMitSchach", Brett("8/3k4/8/4pP2/8/8/8/4K3 w - e6 0 1"), {"f5e6", "d7e6"}},
        {"umwandlungen", Brett("8/PP3kP1/8/8/8/8/pp3Kp1/8 w - - 0 1"),
         {"a7a8D", "b2b1T", "b7b8T", "a2a1L", "g7g8S", "g2g1S"}},
        {"rochaden", Brett(), {"e2e4", "e7e5", "g1f3", "b8c6", "f1c4", "g8f6", "e1g1", "d7d6", "b1c3", "c8g4",
                               "d2d3", "d8d7", "c1g5", "e8a8"}},
        {"fischerrandom", fischerRandomVorlage(),
         {"d2d4", "d7d5", "c1d3", "c8d6", "g1f3", "g8f6", "e1f1", "e8d8", "e2e3", "e7e6"}},
        {"schwarzBeginnt", Brett("4k3/8/8/8/8/8/4P3/4K3 b - - 0 1"),
         {"e8d7", "e2e4", "d7e6", "e1d2", "e6e5", "d2d3", "e5f4", "d3d4", "f4f3", "e4e5", "f3f4", "e5e6", "f4f5",
          "e6e7", "f5f6", "e7e8D"}},
        {"matt", Brett(), {"f2f3", "e7e5", "g2g4", "d8h4"}},
    };
}

inline Partie partieAus(Beispiel const& b)
{
    Partie partie(b.start, std::string(), Tessel());
    spiele(partie, b.zuege);
    return partie;
}

// Every recorded move in all four notations: equal texts mean equal recorded information.
inline std::vector<std::string> zugtexte(Partie const& p)
{
    std::vector<std::string> t;
    for (unsigned i = 0; i < p.GetAnzahlZuege(); ++i)
    {
        Zug const z = p.GetZug(i);
        t.push_back(z.ToString(true, true) + "|" + z.ToString(true, false) + "|" + z.ToString(false, true) + "|" +
                    z.ToString(false, false));
    }
    return t;
}

// A scratch file of this test: CTest runs the tests of one program in parallel. The files
// are removed when the program ends.
inline std::string pfad(std::string const& name)
{
    struct Aufraeumen
    {
        std::vector<std::string> dateien;
        ~Aufraeumen()
        {
            for (std::string const& d : dateien)
                std::remove(d.c_str());
        }
    };
    static Aufraeumen aufraeumen;
    testing::TestInfo const* test = testing::UnitTest::GetInstance()->current_test_info();
    std::string const p =
        testing::TempDir() + "tessel_" + std::to_string(getpid()) + "_" + (test ? test->name() : "") + "_" + name;
    aufraeumen.dateien.push_back(p);
    return p;
}

inline void schreibe(std::string const& datei, std::string const& inhalt)
{
    std::ofstream out(datei, std::ios::binary | std::ios::trunc);
    out.write(inhalt.data(), static_cast<std::streamsize>(inhalt.size()));
}

inline std::string lese(std::string const& datei)
{
    std::ifstream in(datei, std::ios::binary);
    return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
} // namespace datei_test
