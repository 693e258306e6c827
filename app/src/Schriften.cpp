/*
 * Maps the Windows font names the program asks for to installed fonts, builds the dialog font, and
 * converts dialog-template units to pixels for a given font.
 */
#include "Schriften.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QRect>
#include <QStringList>

void SchriftenErsetzen()
{
  // The table is applied once per process; every later call returns at once.
  static bool erledigt = false;
  if (erledigt)
    return;
  erledigt = true;
  const QStringList vorhanden = QFontDatabase::families();
  struct Ersatz {
    const char* name;
    const char* ersatz;
  };
  const Ersatz tabelle[] = {
      {"Arial", "Liberation Sans"},
      {"Courier New", "Liberation Mono"},
      {"MS Shell Dlg", "Liberation Sans"},
      {"MS Shell Dlg 2", "Liberation Sans"},
  };
  for (const Ersatz& e : tabelle) {
    const QString name = QString::fromLatin1(e.name);
    if (!vorhanden.contains(name, Qt::CaseInsensitive))
      QFont::insertSubstitution(name, QString::fromLatin1(e.ersatz));
  }
}

QFont DialogSchrift()
{
  SchriftenErsetzen();
  QFont f(QStringLiteral("MS Shell Dlg"));
  // 8 points at 96 dots per inch, as the dialog templates were laid out.
  f.setPixelSize(11);
  return f;
}

QRect DialogEinheiten(const QFont& font, int x, int y, int w, int h)
{
  const QFontMetrics fm(font);
  const int alphabet =
      fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  // basisX is the average letter width halved and rounded: an alphabet of 312 pixels gives (12 +
  // 1) / 2 = 6, so x = 40 becomes 60 pixels; a height of 13 turns y = 16 into 26 pixels.
  const int basisX = (alphabet / 26 + 1) / 2;
  const int basisY = fm.height();
  return QRect(x * basisX / 4, y * basisY / 8, w * basisX / 4, h * basisY / 8);
}
