/*
 * Asks for a game number in a fixed-size dialog laid out in dialog units from the dialog font. The
 * caller sets text and number before DoModal; showEvent copies them into the controls, and accept
 * reads the field back through LeseNummer, writing m_Nummer only when the text is a valid number
 * and otherwise warning and keeping the dialog open.
 */
#include "CPGNDlg.h"

#include "Schriften.h"
#include "UiSeam.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

CPGNDlg::CPGNDlg(QWidget* parent) : QDialog(parent)
{
  setWindowTitle(QStringLiteral("PGN Dialog"));
  const QFont schrift = DialogSchrift();
  setFont(schrift);
  auto einheiten = [&](int x, int y, int w, int h) { return DialogEinheiten(schrift, x, y, w, h); };

  m_Ok = new QPushButton(QStringLiteral("OK"), this);
  m_Ok->setGeometry(einheiten(7, 74, 50, 14));
  m_Ok->setDefault(true);
  m_Abbrechen = new QPushButton(QStringLiteral("Abbrechen"), this);
  m_Abbrechen->setGeometry(einheiten(129, 74, 50, 14));
  m_Label = new QLabel(this);
  m_Label->setGeometry(einheiten(22, 15, 147, 21));
  m_Label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  m_Label->setWordWrap(true);
  m_Feld = new QLineEdit(this);
  m_Feld->setGeometry(einheiten(66, 48, 43, 13));

  // Tab order as in the template: OK, Cancel, the number field; the field gets the focus.
  setTabOrder(m_Ok, m_Abbrechen);
  setTabOrder(m_Abbrechen, m_Feld);
  setFixedSize(einheiten(0, 0, 186, 95).size());

  connect(m_Ok, &QPushButton::clicked, this, &CPGNDlg::accept);
  connect(m_Abbrechen, &QPushButton::clicked, this, &CPGNDlg::reject);
}

int CPGNDlg::DoModal()
{
  return UiSeam::ExecDialog(*this);
}

void CPGNDlg::showEvent(QShowEvent* e)
{
  // The controls are filled on every show, so SetText and SetNummer must come before DoModal.
  m_Label->setText(m_Text);
  m_Feld->setText(QString::number(m_Nummer));
  m_Feld->setFocus();
  // The preset number is selected so typing replaces it.
  m_Feld->selectAll();
  QDialog::showEvent(e);
}

bool CPGNDlg::LeseNummer(const QString& text, std::uint32_t& nummer)
{
  const QString t = text.trimmed();
  if (t.isEmpty())
    return false;
  // Signs, inner blanks and other characters fail here: " 42 " reads as 42, "+3" and "4 2" do not.
  for (QChar c : t)
    if (c < QLatin1Char('0') || c > QLatin1Char('9'))
      return false;
  bool ok = false;
  const qulonglong wert = t.toULongLong(&ok);
  // Rejects values above 32 bits, e.g. "4294967296", and digit strings too long for toULongLong.
  if (!ok || wert > 0xFFFFFFFFull)
    return false;
  nummer = static_cast<std::uint32_t>(wert);
  return true;
}

QString CPGNDlg::NummerMeldung()
{
  return QStringLiteral("Bitte geben Sie eine positive ganze Zahl ein.");
}

void CPGNDlg::accept()
{
  std::uint32_t n = 0;
  // On bad input the dialog stays open with the field selected for correction.
  if (!LeseNummer(m_Feld->text(), n)) {
    UiSeam::MessageBox(this, NummerMeldung(), QMessageBox::Ok, QMessageBox::Warning);
    m_Feld->setFocus();
    m_Feld->selectAll();
    return;
  }
  m_Nummer = n;
  QDialog::accept();
}
