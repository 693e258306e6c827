#pragma once

// A game view with its real document and panes, headless, and what the board tests need to
// drive it with the mouse and to read what it drew.

#include "CMerovinDoc.h"
#include "CMerovinView.h"
#include "SchachBrettWnd.h"
#include "SchachMaterialWnd.h"
#include "SchachNotationWnd.h"
#include "CmdUI.h"
#include "UserMessages.h"

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QTest>

#include <memory>
#include <string>

namespace BrettTestHilfe {

// Runs posted events until the condition holds or a generous limit passes (never a measure).
template <typename F>
bool warteBis(F bedingung, int ms = 120000)
{
  return QTest::qWaitFor(bedingung, ms);
}

// Delivers the posted messages of the move cycle that are due now.
inline void verarbeite()
{
  for (int i = 0; i < 5; ++i) {
    QCoreApplication::sendPostedEvents();
    QApplication::processEvents();
  }
}

class Ansicht {
public:
  explicit Ansicht(QSize client = QSize(1000, 900))
      : doc(std::make_unique<CMerovinDoc>()), view(std::make_unique<CMerovinView>(doc.get()))
  {
    view->resize(client);
    view->show();
    verarbeite();
  }
  ~Ansicht()
  {
    view.reset();
    doc.reset();
  }

  SchachBrettWnd& brett() const { return *view->GetBrett(); }

  void setzeFen(const std::string& fen)
  {
    doc->GetPartie().SetPartie(Partie(fen, std::string(), Tessel()));
    view->OnUpdate(nullptr, CView::HINT_NONE);
  }

  // Centre of a square in the board window's coordinates.
  QPoint mitte(int b, int z) const
  {
    const int s = brett().GetFeldGroesse();
    return brett().BrettZuBildschirm(Feld(b, z)) + QPoint(s / 2, s / 2);
  }

  void ziehe(Feld von, Feld nach)
  {
    SchachBrettWnd& w = brett();
    const QPoint a = mitte(von.GetB(), von.GetZ());
    const QPoint b = mitte(nach.GetB(), nach.GetZ());
    QTest::mousePress(&w, Qt::LeftButton, Qt::NoModifier, a);
    for (int i = 1; i <= 4; ++i)
      QTest::mouseMove(&w, a + (b - a) * i / 4);
    QTest::mouseRelease(&w, Qt::LeftButton, Qt::NoModifier, b);
    verarbeite();
  }

  void klicke(Feld f)
  {
    SchachBrettWnd& w = brett();
    QTest::mouseClick(&w, Qt::LeftButton, Qt::NoModifier, mitte(f.GetB(), f.GetZ()));
    verarbeite();
  }

  QImage bild() const
  {
    brett().ZeichneBrett();
    return brett().GetBild().toImage();
  }

  // Colour at a point of a square given in hundredths of the square's size.
  QColor farbe(const QImage& img, Feld f, int xProzent, int yProzent) const
  {
    const int s = brett().GetFeldGroesse();
    const QPoint ecke = brett().BrettZuBildschirm(f);
    return img.pixelColor(ecke.x() + s * xProzent / 100, ecke.y() + s * yProzent / 100);
  }

  // What the square shows at the inside of a piece's body: 'W', 'S' or 0 (empty square).
  char figurAuf(const QImage& img, Feld f) const
  {
    const QColor c = farbe(img, f, 50, 70);
    if (c == QColor(255, 255, 254))
      return 'W';
    if (c == QColor(44, 44, 48))
      return 'S';
    return 0;
  }

  std::unique_ptr<CMerovinDoc> doc;
  std::unique_ptr<CMerovinView> view;
};

}  // namespace BrettTestHilfe
