/*
 * A square chess-board widget that draws the game held by a ThreadSafePartie and turns mouse drags
 * into moves. Platzieren fits it into a rectangle and sets the square size m_S; grund caches the
 * background with squares and coordinates and redraws it only when size, ratio, rotation or colour
 * change. ZeichneBrett composes pieces, selection and target frames and the last-move arrow onto
 * that background on each paint, and paintEvent adds the dragged piece on top. A press checks that
 * the piece belongs to the side to move; the release tries the move on the game, takes it back,
 * and posts it to the parent widget.
 */
#include "SchachBrettWnd.h"

#include "FigurenBilder.h"
#include "Schriften.h"
#include "ThreadSafePartie.h"
#include "UiSeam.h"
#include "UserMessages.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

namespace {

// Arial with a cell height of s*3/8 and an average character width of s/4, as a Windows font
// of those metrics would look (the width stretches the letters).
QFont koordinatenSchrift(int s)
{
  SchriftenErsetzen();
  QFont f(QStringLiteral("Arial"));
  f.setStyleHint(QFont::SansSerif);
  f.setWeight(QFont::Normal);
  // The divisions are integer ones before conversion: s = 64 gives a height of 24 and a width of
  // 16, while s = 3 gives a width of 0 and falls back to a 1 px font.
  const double hoehe = s * 3 / 8;
  const double breite = s / 4;
  if (hoehe < 1 || breite < 1) {
    f.setPixelSize(1);
    return f;
  }
  // Measure at 100 px and scale linearly to the wanted cell height; if a 100 px font had a 115 px
  // cell, a height of 24 would ask for 21 px.
  f.setPixelSize(100);
  const double zellhoehe = QFontMetricsF(f).height();
  f.setPixelSize(std::max(1, int(std::lround(100.0 * hoehe / zellhoehe))));
  const double mittel = QFontMetricsF(f).averageCharWidth();
  if (mittel > 0)
    f.setStretch(std::clamp(int(std::lround(100.0 * breite / mittel)), 1, 4000));
  return f;
}

QString kernelText(const std::string& s)
{
  return QString::fromLatin1(s.data(), qsizetype(s.size()));
}

}  // namespace

SchachBrettWnd::SchachBrettWnd(QWidget* parent) : QWidget(parent)
{
  setObjectName(QStringLiteral("SchachBrett"));
  setWindowTitle(QStringLiteral("SchachBrett"));
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::ClickFocus);
}

void SchachBrettWnd::SetPartie(ThreadSafePartie* partie)
{
  // Every read of m_Partie in this class copies it under the same mutex and then works on the
  // copy.
  std::lock_guard<std::mutex> lock(m_Sperre);
  m_Partie = partie;
}

void SchachBrettWnd::SetHintergrund(const QColor& farbe)
{
  m_Hintergrund = farbe;
}

void SchachBrettWnd::SetGedreht(bool gedreht)
{
  m_Gedreht = gedreht;
}

void SchachBrettWnd::SetPfeile(bool pfeile)
{
  m_Pfeile = pfeile;
}

void SchachBrettWnd::SetZeigeZuege(bool zeige)
{
  m_ZeigeZuege = zeige;
}

void SchachBrettWnd::SetMarkiert(bool markiert)
{
  m_Markiert = markiert;
}

void SchachBrettWnd::ResetAuswahl()
{
  m_Quelle = Feld(-1, -1);
  m_Ziel = Feld(0, 0);
  m_Markiert = false;
}

void SchachBrettWnd::Platzieren(const QRect& r)
{
  int links = r.left();
  int oben = r.top();
  int breite = r.width();
  int hoehe = r.height();
  // Centre a square in the rectangle: 800 x 600 moves the left edge by 100 and gives a side of
  // 600.
  if (breite > hoehe) {
    links += (breite - hoehe) / 2;
    breite = hoehe;
  } else {
    oben += (hoehe - breite) / 2;
    hoehe = breite;
  }
  const int seite = std::max(0, breite);
  setGeometry(links, oben, seite, seite);
  m_Rechteck = QRect(0, 0, seite, seite);
  // Nine squares per side: eight board squares plus two half-square margins for the coordinates. A
  // side of 600 gives m_S = 66, leaving 6 px unused at the right and bottom.
  m_S = seite / 9;
}

Feld SchachBrettWnd::BildschirmZuBrett(const QPoint& p) const
{
  if (m_S <= 0)
    return Feld(-1, -1);
  // Truncation towards zero: the left and top margins count as column and row 0.
  const int c = (p.x() - m_Rechteck.left() - m_S / 2) / m_S;
  const int r = (p.y() - m_Rechteck.top() - m_S / 2) / m_S;
  // Unrotated, the top-left board square (c 0, r 0) becomes Feld(0, 7); rotated it becomes Feld(7,
  // 0), so rotation mirrors both axes.
  if (m_Gedreht)
    return Feld(7 - c, r);
  return Feld(c, 7 - r);
}

void SchachBrettWnd::spalteZeile(const Feld& f, int& c, int& r) const
{
  if (m_Gedreht) {
    c = 7 - f.GetB();
    r = f.GetZ();
  } else {
    c = f.GetB();
    r = 7 - f.GetZ();
  }
}

QPoint SchachBrettWnd::BrettZuBildschirm(const Feld& f) const
{
  int c, r;
  spalteZeile(f, c, r);
  return QPoint(m_S / 2 + c * m_S + m_Rechteck.left(), m_S / 2 + r * m_S + m_Rechteck.top());
}

const QPixmap& SchachBrettWnd::grund()
{
  const QSize groesse = m_Rechteck.size();
  // Reuse the background unless size, pixel ratio, square size, rotation or colour changed since
  // it was drawn, since each of these alters the image.
  if (!m_Grund.isNull() && m_Grund.deviceIndependentSize().toSize() == groesse
      && m_Grund.devicePixelRatio() == devicePixelRatioF() && m_GrundS == m_S && m_GrundGedreht == m_Gedreht
      && m_GrundFarbe == m_Hintergrund)
    return m_Grund;
  const qreal dpr = devicePixelRatioF();
  m_Grund = QPixmap(groesse * dpr);
  m_Grund.setDevicePixelRatio(dpr);
  m_GrundS = m_S;
  m_GrundGedreht = m_Gedreht;
  m_GrundFarbe = m_Hintergrund;
  QPainter p(&m_Grund);
  p.fillRect(QRect(QPoint(0, 0), groesse), m_Hintergrund);
  const int s = m_S;
  if (s <= 0)
    return m_Grund;
  const int links = m_Rechteck.left();
  const int oben = m_Rechteck.top();

  p.setRenderHint(QPainter::TextAntialiasing);
  p.setFont(koordinatenSchrift(s));
  p.setPen(Qt::black);
  for (int i = 0; i < 8; ++i) {
    // Letters run along the top and bottom margins, digits down the left and right; rotation
    // reverses both so they stay beside their squares.
    const QString buchstabe(QChar(m_Gedreht ? 'H' - i : 'A' + i));
    const int x = links + s / 2 + i * s;
    p.drawText(QRect(x, oben, s, s / 2), Qt::AlignCenter, buchstabe);
    p.drawText(QRect(x, oben + s / 2 + 8 * s, s, s / 2), Qt::AlignCenter, buchstabe);
    const QString ziffer(QChar(m_Gedreht ? '1' + i : '8' - i));
    const int y = oben + s / 2 + i * s;
    p.drawText(QRect(links, y, s / 2, s), Qt::AlignCenter, ziffer);
    p.drawText(QRect(links + s / 2 + 8 * s, y, s / 2, s), Qt::AlignCenter, ziffer);
  }
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c) {
      // The bottom-left square on the screen is dark.
      const bool dunkel = (c + r) % 2 == 1;
      p.fillRect(QRect(links + s / 2 + c * s, oben + s / 2 + r * s, s, s), dunkel ? DunklesFeld() : HellesFeld());
    }
  return m_Grund;
}

void SchachBrettWnd::zeichneRahmen(QPainter& p, const QPoint& ecke, const QColor& farbe) const
{
  const int s = m_S;
  // For s = 64 the frame sits 2 px inside the square and is drawn with a 4 px pen.
  const int rand = s / 32;
  QPen stift(farbe, std::max(1, s / 16), Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
  p.setPen(stift);
  p.setBrush(Qt::NoBrush);
  const int l = ecke.x() + rand - 1;
  const int r = ecke.x() + s - rand - 1;
  const int o = ecke.y() + rand;
  const int u = ecke.y() + s - rand;
  p.drawLine(l, o, r, o);
  p.drawLine(r, o, r, u);
  p.drawLine(r, u, l, u);
  p.drawLine(l, u, l, o);
}

void SchachBrettWnd::zeichnePfeil(QPainter& p, const Zug& zug, const QColor& farbe) const
{
  const int s = m_S;
  int c1, r1, c2, r2;
  spalteZeile(Feld(zug.GetVonB(), zug.GetVonZ()), c1, r1);
  spalteZeile(Feld(zug.GetNachB(), zug.GetNachZ()), c2, r2);
  const int links = m_Rechteck.left();
  const int oben = m_Rechteck.top();
  // (c + 1) * s is the square's centre: the s/2 margin plus c squares plus half a square.
  const int x1 = (c1 + 1) * s + links;
  const int y1 = (r1 + 1) * s + oben;
  int x2 = (c2 + 1) * s + links;
  int y2 = (r2 + 1) * s + oben;
  // The head stops short of the centre of the target square, so the piece stays visible.
  const int d = s * 3 / 8;
  // Shortening is per axis: a vertical move changes y only, a horizontal one x only, a diagonal
  // both. With s = 64 the head stops 24 px short on each changed axis.
  if (x1 == x2) {
    y2 += y2 > y1 ? -d : d;
  } else {
    x2 += x2 > x1 ? -d : d;
    if (y2 != y1)
      y2 += y2 > y1 ? -d : d;
  }
  QPen stift(farbe, std::max(1, s / 14), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(stift);
  p.drawLine(x1, y1, x2, y2);

  // Barb length (s / 6.4) / cos 35°, about 12.2 px for s = 64; each barb leaves the tip turned
  // 145° either way from the shaft, so both point back along it.
  const double laenge = (s / 6.4) / std::cos(35.0 * std::numbers::pi / 180.0);
  const double winkel = std::atan2(double(y2 - y1), double(x2 - x1));
  for (double dreh : {145.0, -145.0}) {
    const double w = winkel + dreh * std::numbers::pi / 180.0;
    const int ex = int(std::trunc(x2 + laenge * std::cos(w)));
    const int ey = int(std::trunc(y2 + laenge * std::sin(w)));
    p.drawLine(x2, y2, ex, ey);
  }
}

void SchachBrettWnd::ZeichneBrett()
{
  if (m_Rechteck.isEmpty()) {
    m_Bild = QPixmap();
    return;
  }
  const qreal dpr = devicePixelRatioF();
  QPixmap bild(m_Rechteck.size() * dpr);
  bild.setDevicePixelRatio(dpr);
  QPainter p(&bild);
  p.drawPixmap(0, 0, grund());
  const int s = m_S;
  ThreadSafePartie* partie;
  {
    std::lock_guard<std::mutex> lock(m_Sperre);
    partie = m_Partie;
  }
  if (partie != nullptr && s > 0) {
    const Brett brett = partie->GetAktuellesBrett();
    const bool quelleAufBrett = m_Quelle.IsValid();
    for (int b = 0; b < 8; ++b)
      for (int z = 0; z < 8; ++z) {
        const Feld feld(b, z);
        const QPoint ecke = BrettZuBildschirm(feld);
        const bool istQuelle = quelleAufBrett && feld == m_Quelle;
        if (istQuelle && m_Markiert)
          zeichneRahmen(p, ecke, AuswahlRahmen());
        const Figur figur = brett.GetFigur(b, z);
        // While dragging, the piece is left off its source square here and drawn under the pointer
        // in paintEvent instead.
        if (figur == Figur() || (istQuelle && m_Ziehen))
          continue;
        int c, r;
        spalteZeile(feld, c, r);
        // Pieces in the right four screen columns use the second image form.
        const int id = FigurenBilder::BildId(figur.GetName(true), figur.GetFarbe(), c >= 4);
        p.drawPixmap(ecke, FigurenBilder::Pixmap(id, s, dpr));
      }
    if (m_ZeigeZuege && quelleAufBrett) {
      const Figur figur = brett.GetFigur(m_Quelle);
      // Target frames appear only for a piece of the side to move, at the targets of the moves the
      // game lists for that square.
      if (figur != Figur() && figur.GetFarbe() == brett.GetAmZug())
        for (const Zug& zug : partie->GetZuegeFigur(m_Quelle))
          zeichneRahmen(p, BrettZuBildschirm(Feld(zug.GetNachB(), zug.GetNachZ())), ZielRahmen());
    }
    const unsigned anzahl = partie->GetAnzahlZuege();
    if (m_Pfeile && anzahl > 0) {
      const unsigned i = anzahl - 1;
      QColor farbe = PfeilNormal();
      // Arrow colour for the last move: check wins over capture, and a plain move keeps the normal
      // colour.
      if (partie->GetSchach(i))
        farbe = PfeilSchach();
      else if (partie->GetGeschlageneFigur(i) != Figur())
        farbe = PfeilSchlag();
      p.setRenderHint(QPainter::Antialiasing);
      zeichnePfeil(p, partie->GetZug(i), farbe);
    }
  }
  p.end();
  m_Bild = bild;
}

void SchachBrettWnd::paintEvent(QPaintEvent*)
{
  ZeichneBrett();
  QPainter p(this);
  if (m_Bild.isNull()) {
    p.fillRect(rect(), m_Hintergrund);
    return;
  }
  p.drawPixmap(0, 0, m_Bild);
  const int s = m_S;
  if (!m_Ziehen || s <= 0 || !m_Quelle.IsValid())
    return;
  // The dragged piece, kept at the offset at which it was grabbed.
  const QRect innen = m_Rechteck.adjusted(s / 2, s / 2, -(s / 2), -(s / 2));
  const QPoint& m = m_Letzter;
  // Strict comparisons: on the border or outside the eight-by-eight area the dragged piece is not
  // drawn until the pointer comes back.
  if (!(m.x() > innen.left() && m.x() < innen.left() + innen.width() && m.y() > innen.top()
        && m.y() < innen.top() + innen.height()))
    return;
  ThreadSafePartie* partie;
  {
    std::lock_guard<std::mutex> lock(m_Sperre);
    partie = m_Partie;
  }
  if (partie == nullptr)
    return;
  const Figur figur = partie->GetAktuellesBrett().GetFigur(m_Quelle);
  if (figur == Figur())
    return;
  int c, r;
  spalteZeile(m_Quelle, c, r);
  const bool rechts = m.x() >= m_Rechteck.left() + m_Rechteck.width() / 2;
  const int id = FigurenBilder::BildId(figur.GetName(true), figur.GetFarbe(), rechts);
  // c * s + left + s / 2 is the source square's corner; adding m minus m_Druck shifts it by how
  // far the pointer has moved since the press.
  p.drawPixmap(s * c + m_Rechteck.left() + m.x() + s / 2 - m_Druck.x(),
               s * r + m_Rechteck.top() + m.y() + s / 2 - m_Druck.y(),
               FigurenBilder::Pixmap(id, s, devicePixelRatioF()));
}

bool SchachBrettWnd::spielZuEnde()
{
  ThreadSafePartie* partie;
  {
    std::lock_guard<std::mutex> lock(m_Sperre);
    partie = m_Partie;
  }
  if (partie == nullptr)
    return false;
  QString text;
  // 'R' means a draw with a reason, 'S' or 'W' the mated side; any other value means the game goes
  // on and nothing is shown.
  switch (partie->IsSchachMatt()) {
  case 'R':
    text = QStringLiteral("Das Spiel ist Remis!\nGrund: ") + kernelText(partie->GetRemisGrund());
    break;
  case 'S': text = QStringLiteral("Schwarz ist Schachmatt!"); break;
  case 'W': text = QStringLiteral("Weiß ist Schachmatt!"); break;
  default: return false;
  }
  UiSeam::MessageBox(this, text);
  return true;
}

void SchachBrettWnd::mousePressEvent(QMouseEvent* e)
{
  if (e->button() != Qt::LeftButton) {
    QWidget::mousePressEvent(e);
    return;
  }
  setFocus(Qt::MouseFocusReason);
  m_Gedrueckt = false;
  if (m_Gesperrt)
    return;
  const QPoint punkt = e->position().toPoint();
  m_Quelle = BildschirmZuBrett(punkt);
  ThreadSafePartie* partie;
  {
    std::lock_guard<std::mutex> lock(m_Sperre);
    partie = m_Partie;
  }
  bool eigeneFigur = false;
  if (partie != nullptr && m_Quelle.IsValid()) {
    const Brett brett = partie->GetAktuellesBrett();
    const Figur figur = brett.GetFigur(m_Quelle);
    eigeneFigur = figur != Figur() && figur.GetFarbe() == brett.GetAmZug();
  }
  // No own piece under the press: the frame is dropped but the press stays armed, so the release
  // still posts the squares.
  if (!eigeneFigur) {
    m_Markiert = false;
    m_Gedrueckt = true;
    return;
  }
  // A finished game shows its message and leaves the press unarmed, so the release posts nothing.
  if (spielZuEnde())
    return;
  m_Gedrueckt = true;
  m_Markiert = false;
  m_Druck = punkt;
  m_Letzter = punkt;
  m_Ziehen = true;
}

void SchachBrettWnd::mouseMoveEvent(QMouseEvent* e)
{
  if (!m_Ziehen) {
    QWidget::mouseMoveEvent(e);
    return;
  }
  m_Markiert = false;
  m_Letzter = e->position().toPoint();
  repaint();
}

void SchachBrettWnd::sendeZug()
{
  // The move goes to the parent widget by message, which takes ownership of the Zug.
  PostUserMessage(parentWidget(), WM_USER_MOVE, std::make_unique<Zug>(m_Quelle, m_Ziel, 0), 1);
}

void SchachBrettWnd::mouseReleaseEvent(QMouseEvent* e)
{
  if (e->button() != Qt::LeftButton) {
    QWidget::mouseReleaseEvent(e);
    return;
  }
  if (!m_Ziehen) {
    // A click that started no drag still hands the stored squares to the view, which lets the
    // kernel judge them. Clicks while locked (the computer is moving) or answered by the game-end box
    // are ignored entirely.
    if (m_Gedrueckt && !m_Gesperrt) {
      m_Gedrueckt = false;
      sendeZug();
    }
    return;
  }
  m_Ziehen = false;
  m_Gedrueckt = false;
  m_Ziel = BildschirmZuBrett(e->position().toPoint());
  // Releasing on the source square selects it, which draws its frame on the next paint.
  if (m_Ziel == m_Quelle)
    m_Markiert = true;
  ThreadSafePartie* partie;
  {
    std::lock_guard<std::mutex> lock(m_Sperre);
    partie = m_Partie;
  }
  // The trial holds the game lock only for each call, as every reader does.
  bool gueltig = false;
  if (partie != nullptr && m_Quelle.IsValid() && m_Ziel.IsValid()) {
    gueltig = partie->Setzen(Zug(m_Quelle, m_Ziel, 0), nullptr);
    // Tried and taken back at once: only validity is wanted here, and the game is left as it was
    // before the release.
    if (gueltig)
      partie->Rueckgaenig(1);
  }
  if (!gueltig) {
    repaint();
    return;
  }
  repaint();
  sendeZug();
  m_Quelle = Feld(-1, -1);
}
