#pragma once

#include <QColor>
#include <QPixmap>
#include <QRect>
#include <QWidget>

#include <mutex>

class ThreadSafePartie;

// The strip of pieces that have left the board: per side ("all") or as the balance between
// the sides. White's pieces in the top half, Black's in the bottom half.
class SchachMaterialWnd : public QWidget {
  Q_OBJECT

public:
  explicit SchachMaterialWnd(QWidget* parent = nullptr);

  void SetPartie(ThreadSafePartie* partie);
  void SetHintergrund(const QColor& farbe) { m_Hintergrund = farbe; }
  // false: balance (initial), true: all lost pieces.
  void SetAnzeige(bool alle) { m_Alle = alle; }
  bool GetAnzeige() const { return m_Alle; }

  // Takes the largest 5 : 1 strip centred in r (the parent's coordinates).
  void Platzieren(const QRect& r);
  int GetZellGroesse() const { return m_Zelle; }
  QRect GetRechteck() const { return m_Rechteck; }

  // Draws the strip into the off-screen image, as every paint does first.
  void ZeichneMaterial();
  const QPixmap& GetBild() const { return m_Bild; }

protected:
  void paintEvent(QPaintEvent* e) override;

private:
  mutable std::mutex m_Sperre;  // guards m_Partie while the view sets it
  ThreadSafePartie* m_Partie = nullptr;
  QRect m_Rechteck;
  int m_Zelle = 0;
  bool m_Alle = false;
  QPixmap m_Bild;
  QColor m_Hintergrund{Qt::white};
};
