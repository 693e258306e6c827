/*
 * Wraps one Partie behind a recursive mutex. Each method takes the lock, forwards to the game and
 * returns its result by value, so callers on the view and worker threads never observe a move or
 * undo half applied. Re-entering a method from the thread that already holds the lock does not
 * deadlock.
 */
#include "ThreadSafePartie.h"

using Lock = std::lock_guard<std::recursive_mutex>;

Partie ThreadSafePartie::GetPartie() const
{
  // The caller gets a copy, which later changes to the shared game leave untouched.
  Lock lock(m_Lock);
  return m_Partie;
}

void ThreadSafePartie::SetPartie(const Partie& partie)
{
  Lock lock(m_Lock);
  m_Partie = partie;
}

Brett ThreadSafePartie::GetAktuellesBrett() const
{
  Lock lock(m_Lock);
  return m_Partie.GetAktuellesBrett();
}

bool ThreadSafePartie::Setzen(const Zug& zug, Umwandlungsabfrage abfrage)
{
  Lock lock(m_Lock);
  // The board changes only while the lock is held; the game's own result is passed through.
  return m_Partie.Setzen(zug, abfrage);
}

bool ThreadSafePartie::SchreibePgnFile(std::ostream& out) const
{
  Lock lock(m_Lock);
  return m_Partie.SchreibePgnFile(out);
}

bool ThreadSafePartie::SchreibeSchachFile(std::ostream& out, char zeichen, bool schalter) const
{
  Lock lock(m_Lock);
  return m_Partie.SchreibeSchachFile(out, zeichen, schalter);
}

char ThreadSafePartie::IsSchachMatt()
{
  Lock lock(m_Lock);
  return m_Partie.IsSchachMatt();
}

std::string ThreadSafePartie::GetRemisGrund() const
{
  Lock lock(m_Lock);
  return m_Partie.GetRemisGrund();
}

char ThreadSafePartie::IsSchach() const
{
  Lock lock(m_Lock);
  return m_Partie.IsSchach();
}

double ThreadSafePartie::Bewertung()
{
  Lock lock(m_Lock);
  return m_Partie.Bewertung();
}

bool ThreadSafePartie::Rueckgaenig(unsigned long n)
{
  Lock lock(m_Lock);
  // All n moves are taken back in one locked step, so no reader sees a partial undo.
  return m_Partie.Rueckgaenig(n);
}

unsigned ThreadSafePartie::GetAnzahlZuege() const
{
  Lock lock(m_Lock);
  return m_Partie.GetAnzahlZuege();
}

Zug ThreadSafePartie::GetZug(unsigned i) const
{
  Lock lock(m_Lock);
  return m_Partie.GetZug(i);
}

Figur ThreadSafePartie::GetGeschlageneFigur(unsigned long i) const
{
  Lock lock(m_Lock);
  return m_Partie.GetGeschlageneFigur(i);
}

bool ThreadSafePartie::GetSchach(unsigned long i) const
{
  Lock lock(m_Lock);
  return m_Partie.GetSchach(i);
}

std::vector<Zug> ThreadSafePartie::GetZuegeFigur(const Feld& feld)
{
  Lock lock(m_Lock);
  return m_Partie.GetZuegeFigur(feld);
}
