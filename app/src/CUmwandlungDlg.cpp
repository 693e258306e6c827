/*
 * Asks which piece a promoted pawn becomes through four buttons placed in dialog units. Each
 * button ends the dialog with its own code, and PromotionCallback turns the code returned by the
 * dialog seam into the piece letter the kernel expects.
 */
#include "CUmwandlungDlg.h"

#include "Schriften.h"
#include "UiSeam.h"

#include <QLabel>
#include <QPushButton>

CUmwandlungDlg::CUmwandlungDlg(QWidget* parent) : QDialog(parent)
{
  // A window of its own (own task-bar entry) even when it has a parent.
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setWindowTitle(QStringLiteral("Umwandlung"));
  const QFont schrift = DialogSchrift();
  setFont(schrift);
  auto einheiten = [&](int x, int y, int w, int h) { return DialogEinheiten(schrift, x, y, w, h); };

  auto* text = new QLabel(QStringLiteral("In welche Figur soll ihr Bauer verwandelt werden?"), this);
  const QRect r = einheiten(10, 10, 190, 10);
  // Position and width come from dialog units, the height from the label's own size hint.
  text->setGeometry(r.x(), r.y(), r.width(), text->sizeHint().height());

  auto knopf = [&](const QString& name, int x, int code) {
    auto* b = new QPushButton(name, this);
    b->setGeometry(einheiten(x, 40, 40, 20));
    // done(code) makes the modal run return that code instead of Accepted.
    connect(b, &QPushButton::clicked, this, [this, code] { done(code); });
    return b;
  };
  m_Turm = knopf(QStringLiteral("Turm"), 10, CODE_TURM);
  m_Springer = knopf(QStringLiteral("Springer"), 60, CODE_SPRINGER);
  m_Laeufer = knopf(QStringLiteral("Läufer"), 110, CODE_LAEUFER);
  m_Dame = knopf(QStringLiteral("Dame"), 160, CODE_DAME);
  m_Dame->setDefault(true);
  setFixedSize(einheiten(0, 0, 210, 70).size());
}

// Unknown identifiers give a null pointer.
QPushButton* CUmwandlungDlg::Knopf(int id) const
{
  switch (id) {
  case IDC_DAME: return m_Dame;
  case IDC_TURM: return m_Turm;
  case IDC_SPRINGER: return m_Springer;
  case IDC_LAEUFER: return m_Laeufer;
  default: return nullptr;
  }
}

void CUmwandlungDlg::showEvent(QShowEvent* e)
{
  // The default button must hold the focus, or Enter would press the first button in tab order.
  m_Dame->setFocus();
  QDialog::showEvent(e);
}

char PromotionCallback()
{
  // Built without a parent, so the dialog stands as its own window.
  CUmwandlungDlg dlg;
  switch (UiSeam::ExecDialog(dlg)) {
  case CUmwandlungDlg::CODE_DAME: return 'D';
  case CUmwandlungDlg::CODE_TURM: return 'T';
  case CUmwandlungDlg::CODE_SPRINGER: return 'S';
  case CUmwandlungDlg::CODE_LAEUFER: return 'L';
  // Any other result, such as Rejected from closing the window, gives 0.
  default: return 0;
  }
}
