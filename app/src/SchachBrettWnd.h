#pragma once

#include <tessel/Kernel.h>

#include <QColor>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QWidget>

#include <mutex>

class ThreadSafePartie;

// The chessboard of a game view: coordinates, squares, pieces, the selected piece with its
// legal targets and the last-move arrow. A piece is moved by dragging it; the dropped move is
// tried on the game, taken back at once and posted to the view (WM_USER_MOVE), which executes it.
class SchachBrettWnd : public QWidget {
  Q_OBJECT

public:
  explicit SchachBrettWnd(QWidget* parent = nullptr);

  // Colours of the board.
  static QColor DunklesFeld() { return QColor(180, 95, 10); }
  static QColor HellesFeld() { return QColor(250, 250, 160); }
  static QColor AuswahlRahmen() { return QColor(20, 20, 250); }
  static QColor ZielRahmen() { return QColor(255, 20, 20); }
  static QColor PfeilNormal() { return QColor(20, 250, 20); }
  static QColor PfeilSchlag() { return QColor(250, 20, 20); }
  static QColor PfeilSchach() { return QColor(250, 190, 20); }

  void SetPartie(ThreadSafePartie* partie);
  void SetHintergrund(const QColor& farbe);
  void SetGedreht(bool gedreht);
  bool IsGedreht() const { return m_Gedreht; }
  void SetPfeile(bool pfeile);
  bool GetPfeile() const { return m_Pfeile; }
  void SetZeigeZuege(bool zeige);
  bool GetZeigeZuege() const { return m_ZeigeZuege; }
  void SetMarkiert(bool markiert);
  bool IsMarkiert() const { return m_Markiert; }
  void SetSofortZiehen(bool mark) { m_SofortZiehen = mark; }
  bool GetSofortZiehen() const { return m_SofortZiehen; }
  void SetGesperrt(bool gesperrt) { m_Gesperrt = gesperrt; }
  bool IsGesperrt() const { return m_Gesperrt; }

  // After undo: no source square, target (0, 0), nothing marked.
  void ResetAuswahl();
  Feld GetQuelle() const { return m_Quelle; }
  Feld GetZiel() const { return m_Ziel; }

  // Takes the largest square centred in r (the parent's coordinates) and sizes the squares.
  void Platzieren(const QRect& r);
  int GetFeldGroesse() const { return m_S; }
  QRect GetBrettRechteck() const { return m_Rechteck; }

  // Screen to board and back, in this window's coordinates.
  Feld BildschirmZuBrett(const QPoint& p) const;
  QPoint BrettZuBildschirm(const Feld& f) const;  // top-left corner of the square

  // The board as drawn last, without a piece being dragged.
  const QPixmap& GetBild() const { return m_Bild; }

  // Draws the board into the off-screen image, as every paint does first.
  void ZeichneBrett();

protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

private:
  // Screen column and row of a board square.
  void spalteZeile(const Feld& f, int& c, int& r) const;
  void zeichneRahmen(QPainter& p, const QPoint& ecke, const QColor& farbe) const;
  void zeichnePfeil(QPainter& p, const Zug& zug, const QColor& farbe) const;
  const QPixmap& grund();
  bool spielZuEnde();
  void sendeZug();

  mutable std::mutex m_Sperre;  // guards m_Partie while the view sets it
  ThreadSafePartie* m_Partie = nullptr;
  QRect m_Rechteck;
  Feld m_Quelle{-1, -1};
  Feld m_Ziel{-1, -1};
  QPoint m_Druck;
  QPoint m_Letzter;
  int m_S = 0;
  bool m_Markiert = false;
  bool m_Pfeile = true;
  bool m_Gedreht = false;
  bool m_ZeigeZuege = false;
  bool m_SofortZiehen = true;
  bool m_Gesperrt = false;
  bool m_Ziehen = false;      // a drag is in progress (the window holds the mouse)
  bool m_Gedrueckt = false;   // a press of this window was taken (not locked, not a game-end box)
  QPixmap m_Bild;
  QColor m_Hintergrund{201, 192, 175};

  // Background, coordinates and squares change only with size, turn and colour: kept apart.
  QPixmap m_Grund;
  int m_GrundS = -1;
  bool m_GrundGedreht = false;
  QColor m_GrundFarbe;
};
