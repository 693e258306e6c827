/*
 * Builds the about text from fixed lines plus the version string the kernel reports, and shows it
 * beside a standard icon above a right-aligned OK button. BuildText is static, so the text can be
 * produced without a dialog; the constructor calls it once and keeps the result in m_Text, which
 * GetText returns.
 */
#include "CAboutDlg.h"

#include <tessel/Kernel.h>

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

QString CAboutDlg::BuildText()
{
  // A kernel object is made only to ask for its version string; it is a local and goes away when
  // BuildText returns.
  Tessel kernel;
  QString text;
  text += QStringLiteral("Merovin\n");
  text += QStringLiteral("Oberfläche: v6.0.0.3    Kernel: v") + QString::fromStdString(kernel.TesselVersion()) + '\n';
  text += '\n';
  text += QStringLiteral("Schachprogramm mit eigenem Schachkern Tessel.\n");
  text += QStringLiteral("Spielen Sie gegen den Computer, lassen Sie ihn gegen sich selbst spielen\n");
  text += QStringLiteral("oder spielen Sie zu zweit; Partien als PGN oder im eigenen Format speichern.\n");
  text += '\n';
  text += QStringLiteral("Fehlerberichte und Anregungen bitte an: merovin@example.org\n");
  text += QStringLiteral("Die Nutzung erfolgt ohne Gewähr; Weitergabe nur unverändert und vollständig.\n");
  return text;
}

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent), m_Text(BuildText())
{
  setWindowTitle(QStringLiteral("Info über Merovin"));
  auto* icon = new QLabel(this);
  icon->setPixmap(style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(32, 32));
  icon->setAlignment(Qt::AlignTop);
  auto* text = new QLabel(m_Text, this);
  // Named after the control id, giving "Text1000", so the label can be found by name.
  text->setObjectName(QStringLiteral("Text%1").arg(IDC_TEXT));
  text->setTextInteractionFlags(Qt::TextSelectableByMouse);  // read-only static text
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);

  auto* top = new QHBoxLayout;
  top->addWidget(icon);
  top->addWidget(text, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok);
  layout->addLayout(buttons);
  // Fixed to the layout's preferred size once every widget is in place, so the dialog cannot be
  // resized.
  setFixedSize(sizeHint());
}
