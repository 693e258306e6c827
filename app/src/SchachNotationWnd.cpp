#include "SchachNotationWnd.h"

#include "Schriften.h"
#include "ThreadSafePartie.h"

#include <QFontMetrics>
#include <QScrollBar>
#include <QTextCursor>

namespace {

// Courier New with a cell height of 20 pixels.
QFont notationSchrift()
{
  SchriftenErsetzen();
  QFont f(QStringLiteral("Courier New"));
  f.setStyleHint(QFont::TypeWriter);
  int groesse = 20;
  f.setPixelSize(groesse);
  while (groesse > 1 && QFontMetrics(f).height() > 20)
    f.setPixelSize(--groesse);
  return f;
}

QString rechtsbuendig(const QString& s, int breite)
{
  return s.rightJustified(breite, QLatin1Char(' '), false);
}

}  // namespace

SchachNotationWnd::SchachNotationWnd(QWidget* parent) : QPlainTextEdit(parent)
{
  setObjectName(QStringLiteral("SchachNotation"));
  setReadOnly(true);
  setLineWrapMode(QPlainTextEdit::NoWrap);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setFont(notationSchrift());
}

void SchachNotationWnd::SetPartie(ThreadSafePartie* partie)
{
  std::lock_guard<std::mutex> lock(m_Sperre);
  m_Partie = partie;
}

QString SchachNotationWnd::BaueNotation(ThreadSafePartie& partie)
{
  QString text;
  // The count is read again after each move: a worker may not change it, but the game may
  // have been replaced in between.
  for (unsigned i = 0; i < partie.GetAnzahlZuege(); ++i) {
    const std::string zug = partie.GetZug(i).ToString(true, true);
    const QString notation = rechtsbuendig(QString::fromLatin1(zug.data(), qsizetype(zug.size())), 8);
    if (i % 2 == 0)
      text += rechtsbuendig(QString::number(i / 2 + 1), 3) + QStringLiteral(". ") + notation;
    else
      text += notation + QStringLiteral("\r\n");
  }
  return text;
}

void SchachNotationWnd::Aktualisieren()
{
  ThreadSafePartie* partie;
  {
    std::lock_guard<std::mutex> lock(m_Sperre);
    partie = m_Partie;
  }
  m_Notation = partie != nullptr ? BaueNotation(*partie) : QString();
  QString anzeige = m_Notation;
  anzeige.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  if (anzeige != toPlainText())
    setPlainText(anzeige);
  // The last line in view: the cursor goes to the end, the scroll bar to its bottom.
  moveCursor(QTextCursor::End);
  ensureCursorVisible();
  verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}
