#pragma once

#include <QDialog>

class QPushButton;

// Asks which piece a pawn on the last rank becomes. Each piece button ends the dialog with
// its own code (the piece letter plus 100); closing it otherwise ends it with Rejected.
class CUmwandlungDlg : public QDialog {
  Q_OBJECT

public:
  enum { IDD = 101, IDC_DAME = 1001, IDC_TURM = 1002, IDC_SPRINGER = 1003, IDC_LAEUFER = 1004 };
  enum { CODE_DAME = 168, CODE_TURM = 184, CODE_SPRINGER = 183, CODE_LAEUFER = 176 };

  explicit CUmwandlungDlg(QWidget* parent = nullptr);

  // The button of a control identifier (IDC_...), for the tests.
  QPushButton* Knopf(int id) const;

protected:
  void showEvent(QShowEvent* e) override;

private:
  QPushButton* m_Dame;
  QPushButton* m_Turm;
  QPushButton* m_Springer;
  QPushButton* m_Laeufer;
};

// Handed to Partie::Setzen with every move the program executes: asks the user and returns
// 'D', 'T', 'S' or 'L', or 0 when the dialog was closed otherwise (the kernel then takes a queen).
char PromotionCallback();
