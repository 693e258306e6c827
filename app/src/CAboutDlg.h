#pragma once

#include <QDialog>

class QLabel;

// "Info über Merovin": icon, the program and kernel versions, credits, an OK button.
class CAboutDlg : public QDialog {
  Q_OBJECT

public:
  enum { IDD = 100, IDC_TEXT = 1000 };

  explicit CAboutDlg(QWidget* parent = nullptr);

  QString GetText() const { return m_Text; }
  // The text of the static control 1000, as the dialog object builds it.
  static QString BuildText();

private:
  QString m_Text;
};
