#pragma once

#include <QDialog>
#include <QString>

#include <cstdint>

class QLabel;
class QLineEdit;
class QPushButton;

// Asks which game of a PGN file with several games to load.
class CPGNDlg : public QDialog {
  Q_OBJECT

public:
  enum { IDD = 102, IDC_TEXT = 1005, IDC_NUMMER = 1006 };

  explicit CPGNDlg(QWidget* parent = nullptr);

  void SetText(const QString& text) { m_Text = text; }
  QString GetText() const { return m_Text; }
  void SetNummer(std::uint32_t n) { m_Nummer = n; }
  std::uint32_t GetNummer() const { return m_Nummer; }

  // Runs the dialog modally through the program's dialog seam; QDialog::Accepted for OK.
  int DoModal();

  // The controls, for the tests that drive the dialog.
  QLineEdit* NummerFeld() const { return m_Feld; }
  QPushButton* OkKnopf() const { return m_Ok; }
  QPushButton* AbbrechenKnopf() const { return m_Abbrechen; }
  QLabel* TextFeld() const { return m_Label; }

  // Reads an unsigned 32-bit number as the dialog accepts it (digits, blanks around them).
  static bool LeseNummer(const QString& text, std::uint32_t& nummer);

  // Text shown when the field holds no number.
  static QString NummerMeldung();

public slots:
  void accept() override;

protected:
  void showEvent(QShowEvent* e) override;

private:
  QString m_Text;
  std::uint32_t m_Nummer = 1;
  QLabel* m_Label;
  QLineEdit* m_Feld;
  QPushButton* m_Ok;
  QPushButton* m_Abbrechen;
};
