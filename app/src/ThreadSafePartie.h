#pragma once

#include <tessel/Kernel.h>

#include <iosfwd>
#include <mutex>
#include <string>
#include <vector>

// The document's game behind its lock. Each operation is one kernel call under the lock, never
// two, so callers on other threads always see a game between moves.
//
// The lock is recursive: Setzen asks the promotion question inside the kernel call, and the
// dialog's nested event loop repaints the views, which read the game again on the same thread.
class ThreadSafePartie {
public:
  ThreadSafePartie() = default;
  explicit ThreadSafePartie(const Partie& partie) : m_Partie(partie) {}

  ThreadSafePartie(const ThreadSafePartie&) = delete;
  ThreadSafePartie& operator=(const ThreadSafePartie&) = delete;

  Partie GetPartie() const;            // copy out
  void SetPartie(const Partie& partie);  // assign
  Brett GetAktuellesBrett() const;
  bool Setzen(const Zug& zug, Umwandlungsabfrage abfrage);
  bool SchreibePgnFile(std::ostream& out) const;
  bool SchreibeSchachFile(std::ostream& out, char zeichen, bool schalter) const;
  char IsSchachMatt();
  std::string GetRemisGrund() const;
  char IsSchach() const;
  double Bewertung();
  bool Rueckgaenig(unsigned long n = 1);
  unsigned GetAnzahlZuege() const;
  Zug GetZug(unsigned i) const;
  Figur GetGeschlageneFigur(unsigned long i) const;
  bool GetSchach(unsigned long i) const;
  std::vector<Zug> GetZuegeFigur(const Feld& feld);

private:
  mutable std::recursive_mutex m_Lock;
  Partie m_Partie;
};
