#pragma once

#include <QPlainTextEdit>
#include <QString>

#include <mutex>

class ThreadSafePartie;

// The move list in numbered pairs, read-only, scrolled to its end after every rebuild.
class SchachNotationWnd : public QPlainTextEdit {
  Q_OBJECT

public:
  explicit SchachNotationWnd(QWidget* parent = nullptr);

  void SetPartie(ThreadSafePartie* partie);

  // Rebuilds the whole text from the game and scrolls to the last line.
  void Aktualisieren();
  // The text as built, with "\r\n" line ends.
  const QString& GetNotation() const { return m_Notation; }

  // The move list of a game.
  static QString BaueNotation(ThreadSafePartie& partie);

private:
  mutable std::mutex m_Sperre;  // guards m_Partie while the view sets it
  ThreadSafePartie* m_Partie = nullptr;
  QString m_Notation;
};
