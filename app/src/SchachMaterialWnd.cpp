/*
 * Draws the pieces missing from the board into an off-screen pixmap and paints that pixmap.
 * Platzieren fixes the strip and its cell size. ZeichneMaterial copies the game pointer under
 * m_Sperre, reads the current board and draws one column per kind of piece, White in the top half
 * and Black in the bottom half. paintEvent calls ZeichneMaterial before each paint, so the image
 * shows the game as it is at that moment.
 */
#include "SchachMaterialWnd.h"

#include "FigurenBilder.h"
#include "Schriften.h"
#include "ThreadSafePartie.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// One column of the strip: the piece letter and the count a side starts with, which all mode
// subtracts the current count from.
struct Art {
  char buchstabe;
  int start;
};

// Kings are not shown.
constexpr Art Arten[] = {{'D', 1}, {'T', 2}, {'L', 2}, {'S', 2}, {'B', 8}};

// Courier New with a cell height of 20 and a character width of 12.
QFont zifferSchrift()
{
  SchriftenErsetzen();
  QFont f(QStringLiteral("Courier New"));
  f.setStyleHint(QFont::TypeWriter);
  f.setPixelSize(100);
  const double zellhoehe = QFontMetricsF(f).height();
  // The font is measured at 100 pixels and scaled to a cell height of 20: a height of 113 at 100
  // pixels gives lround(2000 / 113) = 18 pixels. The stretch then scales the average width to 12,
  // in percent, clamped to 1..4000.
  f.setPixelSize(std::max(1, int(std::lround(100.0 * 20 / zellhoehe))));
  const double mittel = QFontMetricsF(f).averageCharWidth();
  if (mittel > 0)
    f.setStretch(std::clamp(int(std::lround(100.0 * 12 / mittel)), 1, 4000));
  return f;
}

}  // namespace

SchachMaterialWnd::SchachMaterialWnd(QWidget* parent) : QWidget(parent)
{
  setObjectName(QStringLiteral("SchachMaterial"));
  setWindowTitle(QStringLiteral("SchachMaterial"));
  // With opaque painting, paintEvent must cover the whole widget, which it does with either the
  // image or the background colour.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void SchachMaterialWnd::SetPartie(ThreadSafePartie* partie)
{
  std::lock_guard<std::mutex> lock(m_Sperre);
  m_Partie = partie;
}

void SchachMaterialWnd::Platzieren(const QRect& r)
{
  int links = r.left();
  int rechts = r.left() + r.width();
  int oben = r.top();
  int unten = r.top() + r.height();
  const int w = rechts - links;
  const int h = unten - oben;
  if (w < 5 * h) {
    oben += (5 * h - w) / 2;
    unten -= (5 * h - w) / 2;
  } else {
    // Example: r of 300 by 40 wants a strip 200 wide, so 50 comes off each side, leaving 200 by 40
    // with cells of 40.
    links += (w - 5 * h) / 2;
    rechts -= (w - 5 * h) / 2;
  }
  const int breite = std::max(0, rechts - links);
  const int hoehe = std::max(0, unten - oben);
  setGeometry(links, oben, breite, hoehe);
  m_Rechteck = QRect(0, 0, breite, hoehe);
  m_Zelle = breite < 5 * hoehe ? breite / 5 : hoehe;
}

void SchachMaterialWnd::ZeichneMaterial()
{
  if (m_Rechteck.isEmpty()) {
    m_Bild = QPixmap();
    return;
  }
  const qreal dpr = devicePixelRatioF();
  // The pixmap holds device pixels for the screen's ratio, so all drawing below stays in logical
  // coordinates.
  QPixmap bild(m_Rechteck.size() * dpr);
  bild.setDevicePixelRatio(dpr);
  QPainter p(&bild);
  const int links = m_Rechteck.left();
  const int oben = m_Rechteck.top();
  const int unten = m_Rechteck.top() + m_Rechteck.height();
  const int mitte = (oben + unten) / 2;
  p.fillRect(m_Rechteck, m_Hintergrund);
  p.setPen(Qt::black);
  p.setBrush(m_Hintergrund);
  p.drawRect(QRect(links, oben, m_Rechteck.width() - 1, mitte - oben));
  p.drawRect(QRect(links, mitte, m_Rechteck.width() - 1, unten - mitte - 1));

  // Only the pointer is copied under the lock; the board itself is read through the game's own
  // locked accessor.
  ThreadSafePartie* partie;
  {
    std::lock_guard<std::mutex> lock(m_Sperre);
    partie = m_Partie;
  }
  const int zelle = m_Zelle;
  if (partie != nullptr && zelle > 0) {
    const Brett brett = partie->GetAktuellesBrett();
    // Piece images are 17/32 of a cell and start 5/16 into it; with a cell of 40 that is 21 pixels
    // at x = 12 within the column.
    const int bildGroesse = zelle * 17 / 32;
    p.setFont(zifferSchrift());
    p.setRenderHint(QPainter::TextAntialiasing);
    auto zeichne = [&](int k, char farbe, int anzahl) {
      const int halbOben = farbe == 'W' ? oben : mitte;
      const int x = k * zelle + zelle * 5 / 16 + links;
      p.drawPixmap(x, halbOben, FigurenBilder::Pixmap(FigurenBilder::BildId(Arten[k].buchstabe, farbe), bildGroesse, dpr));
      // A single piece gets no number; the digit is centred in the cell's top-left quarter.
      if (anzahl >= 2)
        p.drawText(QRect(k * zelle + links, halbOben, zelle / 2, zelle / 2), Qt::AlignCenter,
                   QString(QChar('0' + anzahl)));
    };
    for (int k = 0; k < 5; ++k) {
      const int weiss = int(brett.GetAnzahlFigur(Figur('W', Arten[k].buchstabe)));
      const int schwarz = int(brett.GetAnzahlFigur(Figur('S', Arten[k].buchstabe)));
      // All mode shows each side's losses: White with 5 pawns gets a white pawn marked 3 in the
      // top half.
      if (m_Alle) {
        if (weiss < Arten[k].start)
          zeichne(k, 'W', Arten[k].start - weiss);
        if (schwarz < Arten[k].start)
          zeichne(k, 'S', Arten[k].start - schwarz);
      } else {
        // Balance mode shows the surplus as the piece the other side lacks: White with two rooks
        // against one gets one black rook in the bottom half, without a number.
        const int d = weiss - schwarz;
        if (d >= 1)
          zeichne(k, 'S', d);
        else if (d <= -1)
          zeichne(k, 'W', -d);
      }
    }
  }
  p.end();
  m_Bild = bild;
}

void SchachMaterialWnd::paintEvent(QPaintEvent*)
{
  // The image is rebuilt on every paint, so a changed game or display mode shows after the next
  // update.
  ZeichneMaterial();
  QPainter p(this);
  if (m_Bild.isNull())
    p.fillRect(rect(), m_Hintergrund);
  else
    p.drawPixmap(0, 0, m_Bild);
}
