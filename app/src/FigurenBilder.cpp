/*
 * Draws the fourteen chess-piece images from vector outlines and serves them in three forms:
 * painted onto any painter, as cached antialiased pixmaps, and as 24-bit asset bitmaps. A constant
 * table ties each image number to a piece letter, colour letter, knight form and file stem, and
 * every public function looks the number up there first, returning an empty result or drawing
 * nothing when it is absent. Zeichne maps a square box onto a 100 x 100 drawing space, mirrors the
 * second knight form, and hands a Stift with colours and stroke width to one shape function.
 * Pixmap keeps its renderings in a mutex-guarded static cache.
 */
#include "FigurenBilder.h"

#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

// One table row: image number, piece letter, colour letter ('S' or 'W'), whether the image is the
// mirrored knight, and the file stem used for resource names.
struct Rolle {
  int id;
  char buchstabe;
  char farbe;
  bool zweiteForm;
  const char* datei;
};

// Numbers 130..136 are black and 137..143 white; each colour has two knight rows that differ only
// in zweiteForm.
constexpr Rolle Rollen[] = {
  {130, 'B', 'S', false, "black-pawn"},   {131, 'D', 'S', false, "black-queen"},
  {132, 'K', 'S', false, "black-king"},   {133, 'L', 'S', false, "black-bishop"},
  {134, 'S', 'S', false, "black-knight"}, {135, 'S', 'S', true, "black-knight-2"},
  {136, 'T', 'S', false, "black-rook"},   {137, 'B', 'W', false, "white-pawn"},
  {138, 'D', 'W', false, "white-queen"},  {139, 'K', 'W', false, "white-king"},
  {140, 'L', 'W', false, "white-bishop"}, {141, 'S', 'W', false, "white-knight"},
  {142, 'S', 'W', true, "white-knight-2"}, {143, 'T', 'W', false, "white-rook"},
};

const Rolle* finde(int id)
{
  for (const Rolle& r : Rollen)
    if (r.id == id)
      return &r;
  return nullptr;
}

// Inner colour of the white pieces: one step off pure white so that it stays opaque.
const QColor WeissInnen(255, 255, 254);
// Body fill of black pieces; SchwarzDetail is the light colour of their inner lines and dots,
// while white pieces use black for details.
const QColor SchwarzInnen(44, 44, 48);
const QColor SchwarzDetail(214, 214, 210);

// All shapes live in a 100 x 100 box, y pointing down, the base standing at y = 91.
QPainterPath sockel(double links, double rechts, double oben)
{
  // Pedestal outline: flat bottom from links to rechts on y = 91, curved sides rising to a top
  // edge at oben that is inset by 6 on each side. For sockel(22, 78, 80) the bottom spans 56 units
  // and the top runs from 28 to 72.
  QPainterPath p;
  p.moveTo(links, 91);
  p.lineTo(rechts, 91);
  p.cubicTo(rechts + 1.5, 86, rechts - 1, oben + 1, rechts - 6, oben);
  p.lineTo(links + 6, oben);
  p.cubicTo(links + 1, oben + 1, links - 1.5, 86, links, 91);
  p.closeSubpath();
  return p;
}

QPainterPath ellipse(double cx, double cy, double rx, double ry)
{
  QPainterPath p;
  p.addEllipse(QPointF(cx, cy), rx, ry);
  return p;
}

// Carries the painter, fill colour, detail colour and stroke width for one piece; teil always
// outlines in black, linie and punkt use the detail colour, and all widths are drawing units that
// follow the painter's scale.
struct Stift {
  QPainter& p;
  QColor fuellung;
  QColor detail;
  double breite;

  void teil(const QPainterPath& path) const
  {
    p.setPen(QPen(Qt::black, breite, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(fuellung);
    p.drawPath(path);
  }
  void linie(const QPainterPath& path, double faktor = 0.8) const
  {
    p.setPen(QPen(detail, breite * faktor, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
  }
  void punkt(double x, double y, double r) const
  {
    p.setPen(Qt::NoPen);
    p.setBrush(detail);
    p.drawEllipse(QPointF(x, y), r, r);
  }
};

// Parts are painted back to front, each covering the outline beneath it: body, then the base over
// its lower end, then collar and head; reordering the calls changes which edges show.
void bauer(const Stift& s)
{
  QPainterPath koerper;
  koerper.moveTo(29, 81);
  koerper.cubicTo(35, 70, 41, 60, 42, 51);
  koerper.lineTo(58, 51);
  koerper.cubicTo(59, 60, 65, 70, 71, 81);
  koerper.closeSubpath();
  s.teil(koerper);
  s.teil(sockel(22, 78, 80));
  s.teil(ellipse(50, 50, 13.5, 4.5));
  s.teil(ellipse(50, 33, 12.5, 12.5));
}

void turm(const Stift& s)
{
  QPainterPath koerper;
  koerper.moveTo(30, 75);
  koerper.lineTo(33, 37);
  koerper.lineTo(67, 37);
  koerper.lineTo(70, 75);
  koerper.closeSubpath();
  s.teil(koerper);
  s.teil(sockel(17, 83, 81));
  QPainterPath ring;
  ring.addRect(QRectF(24, 74, 52, 7));
  s.teil(ring);
  QPainterPath krone;
  krone.moveTo(25, 37);
  krone.lineTo(24, 14);
  krone.lineTo(35, 14);
  krone.lineTo(35, 21);
  krone.lineTo(44.5, 21);
  krone.lineTo(44.5, 14);
  krone.lineTo(55.5, 14);
  krone.lineTo(55.5, 21);
  krone.lineTo(65, 21);
  krone.lineTo(65, 14);
  krone.lineTo(76, 14);
  krone.lineTo(75, 37);
  krone.closeSubpath();
  s.teil(krone);
  QPainterPath kante;
  kante.moveTo(27, 30);
  kante.lineTo(73, 30);
  s.linie(kante, 0.7);
  QPainterPath fuge;
  fuge.moveTo(34, 44);
  fuge.lineTo(66, 44);
  s.linie(fuge, 0.7);
}

void laeufer(const Stift& s)
{
  QPainterPath koerper;
  koerper.moveTo(31, 82);
  koerper.cubicTo(38, 73, 41, 64, 42, 57);
  koerper.lineTo(58, 57);
  koerper.cubicTo(59, 64, 62, 73, 69, 82);
  koerper.closeSubpath();
  s.teil(koerper);
  s.teil(sockel(20, 80, 81));
  s.teil(ellipse(50, 56, 15.5, 4.8));
  QPainterPath mitra;
  mitra.moveTo(50, 15);
  mitra.cubicTo(39, 23, 30, 33, 33, 43);
  mitra.cubicTo(35, 49.5, 42, 52, 50, 52);
  mitra.cubicTo(58, 52, 65, 49.5, 67, 43);
  mitra.cubicTo(70, 33, 61, 23, 50, 15);
  mitra.closeSubpath();
  s.teil(mitra);
  s.teil(ellipse(50, 12, 5, 5));
  QPainterPath schlitz;
  schlitz.moveTo(57.5, 26);
  schlitz.lineTo(47, 39);
  s.linie(schlitz, 0.9);
}

void dame(const Stift& s)
{
  QPainterPath koerper;
  koerper.moveTo(28, 82);
  koerper.cubicTo(36, 73, 40, 65, 40, 59);
  koerper.cubicTo(40, 52, 35, 47, 31, 42);
  koerper.lineTo(69, 42);
  koerper.cubicTo(65, 47, 60, 52, 60, 59);
  koerper.cubicTo(60, 65, 64, 73, 72, 82);
  koerper.closeSubpath();
  s.teil(koerper);
  s.teil(sockel(18, 82, 81));
  QPainterPath krone;
  krone.moveTo(30, 43);
  krone.lineTo(19, 20);
  krone.lineTo(33, 32);
  krone.lineTo(35, 14);
  krone.lineTo(43.5, 30);
  krone.lineTo(50, 11);
  krone.lineTo(56.5, 30);
  krone.lineTo(65, 14);
  krone.lineTo(67, 32);
  krone.lineTo(81, 20);
  krone.lineTo(70, 43);
  krone.closeSubpath();
  s.teil(krone);
  // Each ball sits a little above its crown point so that it caps it, e.g. the middle point at
  // (50, 11) gets a ball at (50, 8.5).
  const QPointF spitzen[] = {{19, 18}, {35, 11.5}, {50, 8.5}, {65, 11.5}, {81, 18}};
  for (const QPointF& k : spitzen)
    s.teil(ellipse(k.x(), k.y(), 4.2, 4.2));
  s.teil(ellipse(50, 43, 20, 4.5));
  s.teil(ellipse(50, 61, 11, 3.2));
}

void koenig(const Stift& s)
{
  QPainterPath koerper;
  koerper.moveTo(28, 82);
  koerper.cubicTo(36, 73, 40, 65, 40, 60);
  koerper.cubicTo(40, 53, 36, 48, 32, 43);
  koerper.lineTo(68, 43);
  koerper.cubicTo(64, 48, 60, 53, 60, 60);
  koerper.cubicTo(60, 65, 64, 73, 72, 82);
  koerper.closeSubpath();
  s.teil(koerper);
  s.teil(sockel(18, 82, 81));
  QPainterPath kreuz;
  kreuz.moveTo(46.5, 25);
  kreuz.lineTo(46.5, 15);
  kreuz.lineTo(40.5, 15);
  kreuz.lineTo(40.5, 9.5);
  kreuz.lineTo(46.5, 9.5);
  kreuz.lineTo(46.5, 3.5);
  kreuz.lineTo(53.5, 3.5);
  kreuz.lineTo(53.5, 9.5);
  kreuz.lineTo(59.5, 9.5);
  kreuz.lineTo(59.5, 15);
  kreuz.lineTo(53.5, 15);
  kreuz.lineTo(53.5, 25);
  kreuz.closeSubpath();
  s.teil(kreuz);
  QPainterPath haube;
  haube.moveTo(32, 44);
  haube.cubicTo(20, 34, 27, 20, 40, 24);
  haube.cubicTo(44, 25, 47, 27, 50, 31);
  haube.cubicTo(53, 27, 56, 25, 60, 24);
  haube.cubicTo(73, 20, 80, 34, 68, 44);
  haube.closeSubpath();
  s.teil(haube);
  QPainterPath mitte;
  mitte.moveTo(50, 31);
  mitte.lineTo(50, 42);
  s.linie(mitte, 0.7);
  s.teil(ellipse(50, 44, 19, 4.5));
  s.teil(ellipse(50, 62, 11, 3.2));
}

// The knight looks to the left; the second form is its mirror image.
void springer(const Stift& s)
{
  // Drawn facing left only; Zeichne produces the second form by mirroring the whole drawing.
  QPainterPath kopf;
  kopf.moveTo(31, 82);
  kopf.cubicTo(32, 72, 37, 64, 47, 58);   // chest up to the throat
  kopf.cubicTo(43, 56, 38, 55.5, 33, 57); // jaw line
  kopf.cubicTo(27, 59, 22, 61, 18, 59);   // chin
  kopf.cubicTo(12.5, 57, 10, 52, 12.5, 47); // muzzle and nose
  kopf.cubicTo(16, 40, 24, 32, 32, 25);   // bridge of the nose
  kopf.cubicTo(35, 22, 37, 19, 38, 15);   // forehead
  kopf.lineTo(41, 5);                     // ear
  kopf.cubicTo(45, 8, 48, 12, 50, 16);
  kopf.cubicTo(66, 18, 79, 32, 81, 50);   // mane
  kopf.cubicTo(82.5, 62, 80, 73, 77, 82);
  kopf.closeSubpath();
  s.teil(kopf);
  s.teil(sockel(21, 83, 81));

  QPainterPath maehne;
  maehne.moveTo(53, 22);
  maehne.cubicTo(64, 26, 72, 38, 73.5, 52);
  maehne.cubicTo(74.5, 61, 73.5, 70, 71.5, 78);
  s.linie(maehne, 0.7);
  QPainterPath maul;
  maul.moveTo(13.8, 53.5);
  maul.cubicTo(17, 53.5, 20, 54.5, 23, 56.5);
  s.linie(maul, 0.6);
  s.punkt(35.5, 32, 3.0);
  s.punkt(19.5, 48, 1.8);
}

} // namespace

namespace FigurenBilder {

// For letters other than 'S' zweiteForm is ignored and the first row with that letter and colour
// wins; for knights it must match too. BildId('S', 'W', true) gives 142, BildId('B', 'W', true)
// gives 137, and an unknown letter gives 0, which finde rejects.
int BildId(char buchstabe, char farbe, bool zweiteForm)
{
  for (const Rolle& r : Rollen)
    if (r.buchstabe == buchstabe && r.farbe == farbe
      && (buchstabe != 'S' || r.zweiteForm == zweiteForm))
      return r.id;
  return 0;
}

void Zeichne(QPainter& p, int id, const QRectF& box)
{
  const Rolle* r = finde(id);
  // Only the box width is used, so the box is taken to be square.
  if (!r || box.width() <= 0)
    return;
  p.save();
  p.translate(box.topLeft());
  const double massstab = box.width() / 100.0;
  p.scale(massstab, massstab);
  // Mirror about x = 50: a point at x in the shape lands at 100 - x.
  if (r->zweiteForm) {
    p.translate(100, 0);
    p.scale(-1, 1);
  }
  const bool weiss = r->farbe == 'W';
  // Three units at 64 px is two pixels; small renderings keep at least one pixel.
  const double breite = std::max(3.0, 1.0 / massstab);
  // For a 20 px box the scale is 0.2, so the width becomes 1 / 0.2 = 5 units, still one pixel;
  // from about 33 px upwards the fixed 3 units apply.
  Stift s{p, weiss ? WeissInnen : SchwarzInnen, weiss ? QColor(Qt::black) : SchwarzDetail, breite};
  switch (r->buchstabe) {
  case 'B': bauer(s); break;
  case 'T': turm(s); break;
  case 'L': laeufer(s); break;
  case 'D': dame(s); break;
  case 'K': koenig(s); break;
  case 'S': springer(s); break;
  default: break;
  }
  p.restore();
}

const QPixmap& Pixmap(int id, int size, qreal dpr)
{
  // Shared by all callers; sperre serialises lookup and insertion so calls from several threads do
  // not race on the hash.
  static QMutex sperre;
  static QHash<qint64, QPixmap> cache;
  static const QPixmap leer;
  if (!finde(id) || size <= 0)
    return leer;
  if (dpr <= 0)
    dpr = 1.0;
  QMutexLocker lock(&sperre);
  // Key layout: the ratio in hundredths from bit 40, the logical size from bit 16, the image
  // number in the low bits. Ratio 1.5, size 64 and number 137 give (150 << 40) | (64 << 16) | 137.
  const qint64 key = (qint64(std::lround(dpr * 100)) << 40) | (qint64(size) << 16) | id;
  auto it = cache.find(key);
  if (it == cache.end()) {
    // Physical side in device pixels, at least one: size 64 at ratio 1.5 gives 96, and setting the
    // ratio on the pixmap makes it cover 64 logical pixels again.
    const int physisch = std::max(1, int(std::lround(size * dpr)));
    QImage bild(physisch, physisch, QImage::Format_ARGB32_Premultiplied);
    bild.fill(Qt::transparent);
    QPainter p(&bild);
    p.setRenderHint(QPainter::Antialiasing);
    Zeichne(p, id, QRectF(0, 0, physisch, physisch));
    p.end();
    QPixmap pm = QPixmap::fromImage(bild);
    pm.setDevicePixelRatio(dpr);
    it = cache.insert(key, pm);
  }
  return *it;
}

QString DateiName(int id)
{
  const Rolle* r = finde(id);
  return r ? QString::fromLatin1(r->datei) + QStringLiteral(".bmp") : QString();
}

QString RessourcenName(int id)
{
  const QString name = DateiName(id);
  return name.isEmpty() ? QString() : QStringLiteral(":/pieces/") + name;
}

QImage Bitmap(int id)
{
  const QString pfad = RessourcenName(id);
  if (pfad.isEmpty())
    return QImage();
  // Converted to 24-bit RGB without alpha; a resource that fails to load stays a null image.
  return QImage(pfad).convertToFormat(QImage::Format_RGB888);
}

QImage TransparentesBitmap(int id)
{
  QImage bild = Bitmap(id);
  if (bild.isNull())
    return bild;
  QImage ergebnis = bild.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < ergebnis.height(); ++y) {
    // Only pixels whose colour bits are exactly white become fully transparent; the white pieces'
    // fill of (255, 255, 254) therefore stays opaque.
    QRgb* zeile = reinterpret_cast<QRgb*>(ergebnis.scanLine(y));
    for (int x = 0; x < ergebnis.width(); ++x)
      if ((zeile[x] & 0xFFFFFF) == 0xFFFFFF)
        zeile[x] = 0;
  }
  return ergebnis;
}

QImage ErzeugeBitmap(int id, int size)
{
  // Draw large, reduce smoothly, then decide each pixel: mostly covered pixels keep their
  // colour at full strength, the rest become the transparent white.
  constexpr int Gross = 1024;
  // Drawing at 1024 x 1024 lets the reduction average many samples per target pixel; for size 64
  // each target pixel covers a 16 x 16 block.
  QImage gross(Gross, Gross, QImage::Format_ARGB32_Premultiplied);
  gross.fill(Qt::transparent);
  {
    QPainter p(&gross);
    p.setRenderHint(QPainter::Antialiasing);
    QPainter* pp = &p;
    // Stroke widths follow the target size, not the drawing size.
    pp->save();
    // Zeichne still sees a box of size units, so its scale is size / 100: at size 64 the stroke is
    // 3 units, about 1.9 target pixels, as when drawn directly.
    pp->scale(double(Gross) / size, double(Gross) / size);
    Zeichne(*pp, id, QRectF(0, 0, size, size));
    pp->restore();
  }
  // Conversion out of the premultiplied format restores the drawn colour in each pixel, while its
  // alpha keeps the coverage left by the smooth reduction.
  QImage klein = gross.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
             .convertToFormat(QImage::Format_ARGB32);
  QImage ergebnis(size, size, QImage::Format_RGB888);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const QRgb c = klein.pixel(x, y);
      const int a = qAlpha(c);
      QColor farbe(Qt::white);
      // Threshold 112 of 255, about 44 % coverage: a pixel half covered by an outline keeps the
      // outline colour at full strength, one a third covered becomes background white.
      if (a >= 112) {
        farbe = QColor(qRed(c), qGreen(c), qBlue(c));
        // Drawn pure white moves to the white pieces' fill so TransparentesBitmap keeps it opaque
        // and only the background stays pure white.
        if (farbe == QColor(Qt::white))
          farbe = WeissInnen;
      }
      ergebnis.setPixelColor(x, y, farbe);
    }
  return ergebnis;
}

}
