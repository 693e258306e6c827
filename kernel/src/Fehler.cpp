/*
 * Records a move that could not be executed and then ends the program. It appends an entry to
 * error.log with a timestamp, the version and source line, the current board, the game's moves and
 * the rejected move, plus the optional candidate lists, then shows a message and exits.
 */
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>

#include "tessel/Meldung.h"
#include "tessel/Partie.h"

void Partie::fehler(Zug const& zug, int zeile, std::vector<Zug> const* moeglicheZuege,
                    std::vector<ZugBewertung> const* bewerteteZuege) const
{
    std::string version = Optionen.TesselVersion();
    std::ostringstream meldung;
    meldung << "Fehler in Tessel (" << version << ") Zeile " << zeile;

    // Every line end flushes, so the entry is complete on disk before the message appears.
    std::ofstream log("error.log", std::ios::out | std::ios::app);
    if (log)
    {
        std::time_t jetzt = std::time(nullptr);
        std::tm zeit{};
        localtime_r(&jetzt, &zeit);
        char text[64] = {};
        // asctime_r writes at most 26 characters ending in a newline, so the 64-byte buffer
        // suffices and the endl leaves a blank line.
        asctime_r(&zeit, text);
        log << text << std::endl;
        log << "Im Tessel (" << version << ") trat ein Fehler in Zeile " << zeile << " nach " << GetAnzahlZuege()
            << " Zgen auf:" << std::endl;
        AktuellesBrett.SchreibeInFile(log);
        log.flush();
        for (std::size_t i = 0; i < Zugliste.size(); ++i)
        {
            // Even indices are White's moves and open a numbered line: index 2 prints "2. "; the
            // following odd index closes that line.
            if (i % 2 == 0)
                log << i / 2 + 1 << ". " << Zugliste[i].ToString(false, true) << ' ';
            else
                log << Zugliste[i].ToString(true, true) << std::endl;
        }
        // Ends a last line left open when the game has an odd number of moves.
        log << std::endl;
        log << "Zug: " << zug.ToString(true, true) << " konnte nicht ausgefhrt werden." << std::endl;
        if (moeglicheZuege)
        {
            log << "Mgliche Zge sind:" << std::endl;
            for (std::size_t j = 0; j < moeglicheZuege->size(); ++j)
                log << j << ". " << (*moeglicheZuege)[j].ToString(false, true) << std::endl;
        }
        if (bewerteteZuege)
        {
            log << "Mgliche Zge nach Bewertung sortiert sind:" << std::endl;
            for (std::size_t j = 0; j < bewerteteZuege->size(); ++j)
                log << j << ". " << (*bewerteteZuege)[j].zug.ToString(true, true) << std::endl;
        }
        log << std::endl << std::endl;
    }
    // Runs even when the log could not be opened; exit(1) means the function never returns.
    TesselMeldung(meldung.str(), "Tessel");
    std::exit(1);
}
