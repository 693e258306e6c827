// Writes the fourteen 64x64 piece bitmaps of the chess program from their vector drawing.
//   mkpieces OUTDIR [SHEET.png]
// The optional sheet shows every piece at several sizes on both square colours, for review.
#include "FigurenBilder.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdio>

namespace {

QImage bogen()
{
  const int groessen[] = {24, 34, 64, 100, 150};
  int breite = 0;
  for (int g : groessen)
    breite += g * 2 + 8;
  const int anzahl = FigurenBilder::LetzteId - FigurenBilder::ErsteId + 1;
  int hoehe = 0;
  for (int g : groessen)
    hoehe = std::max(hoehe, g);
  QImage bild(breite + 80, anzahl * (hoehe + 4), QImage::Format_RGB32);
  bild.fill(QColor(201, 192, 175));
  QPainter p(&bild);
  for (int i = 0; i < anzahl; ++i) {
    const int id = FigurenBilder::ErsteId + i;
    int x = 0;
    const int y = i * (hoehe + 4);
    for (int g : groessen) {
      p.fillRect(x, y, g, g, QColor(180, 95, 10));
      p.fillRect(x + g, y, g, g, QColor(250, 250, 160));
      p.drawPixmap(x, y, FigurenBilder::Pixmap(id, g));
      p.drawPixmap(x + g, y, FigurenBilder::Pixmap(id, g));
      x += g * 2 + 8;
    }
    // The stored bitmap with its transparent white, on a dark square.
    const QImage bmp = FigurenBilder::ErzeugeBitmap(id).convertToFormat(QImage::Format_ARGB32);
    QImage maske = bmp;
    for (int yy = 0; yy < maske.height(); ++yy)
      for (int xx = 0; xx < maske.width(); ++xx)
        if ((maske.pixel(xx, yy) & 0xFFFFFF) == 0xFFFFFF)
          maske.setPixel(xx, yy, 0);
    p.fillRect(x, y, 64, 64, QColor(180, 95, 10));
    p.drawImage(x, y, maske);
  }
  return bild;
}

}

int main(int argc, char** argv)
{
  // Needs no display: the pixmaps of the review sheet are drawn off screen.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: mkpieces OUTDIR [SHEET.png]\n");
    return 2;
  }
  QDir ziel(QString::fromLocal8Bit(argv[1]));
  if (!ziel.exists() && !QDir().mkpath(ziel.path())) {
    std::fprintf(stderr, "mkpieces: cannot create %s\n", argv[1]);
    return 1;
  }
  for (int id = FigurenBilder::ErsteId; id <= FigurenBilder::LetzteId; ++id) {
    const QString pfad = ziel.filePath(FigurenBilder::DateiName(id));
    if (!FigurenBilder::ErzeugeBitmap(id).save(pfad, "BMP")) {
      std::fprintf(stderr, "mkpieces: cannot write %s\n", qPrintable(pfad));
      return 1;
    }
  }
  if (argc > 2 && !bogen().save(QString::fromLocal8Bit(argv[2]))) {
    std::fprintf(stderr, "mkpieces: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
