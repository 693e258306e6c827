/*
 * Checks the PGN number dialog and the promotion dialog by driving them through UiSeam hooks
 * rather than a real modal loop. Each test installs an execDialog hook that shows the dialog
 * without blocking, acts on it with QTest clicks or keys, and returns the dialog's result code.
 * Where a test counts messages, it also installs a messageBox hook. The ScopedHandler must exist
 * before DoModal or PromotionCallback is called, or the hooks are not in place.
 */
#include "CPGNDlg.h"
#include "CUmwandlungDlg.h"
#include "UiSeam.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Shows the dialog as a person would see it, lets the step act on it and returns the result
// code the dialog ended with (or -1 when it is still open).
int bediene(QDialog& dlg, const std::function<void(QDialog&)>& schritt)
{
  // Showing, activating and pumping events first gives the dialog focus and a layout before the
  // step clicks or types into it.
  dlg.show();
  dlg.activateWindow();
  QApplication::processEvents();
  schritt(dlg);
  // Pumping again delivers events the step queued, such as a close, so isVisible reflects the
  // outcome.
  QApplication::processEvents();
  return dlg.isVisible() ? -1 : dlg.result();
}

void tippe(QWidget* w, Qt::Key taste)
{
  // Keys go to whatever has focus, as a user's keystroke would, so Return and Escape reach the
  // dialog's default and reject handling; w is used only when nothing has focus.
  QWidget* ziel = QApplication::focusWidget() ? QApplication::focusWidget() : w;
  QTest::keyClick(ziel, taste);
}

TEST(CPGNDlgTest, ShowsTextAndSelectedNumberThenRefusesNonNumbers)
{
  QStringList meldungen;
  QString textBeimOeffnen;
  bool ausgewaehlt = false;
  bool offenNachFehler[3] = {};
  UiSeam::Handler h;
  // Records each message text and answers Ok, so a refusal never blocks the test.
  h.messageBox = [&](QWidget*, UiSeam::Icon, const QString&, const QString& text, UiSeam::Buttons) {
    meldungen << text;
    return QMessageBox::Ok;
  };
  h.execDialog = [&](QDialog& d) {
    // The static_cast relies on CPGNDlg being the only dialog this test opens.
    auto& dlg = static_cast<CPGNDlg&>(d);
    return bediene(dlg, [&](QDialog&) {
      textBeimOeffnen = dlg.TextFeld()->text();
      // Checks that the preset number 1 is shown selected when the dialog opens.
      ausgewaehlt = dlg.NummerFeld()->selectedText() == QStringLiteral("1");
      // A non-number, an empty entry and a negative number; after each Ok click the dialog must
      // still be visible.
      const char* falsch[] = {"abc", "", "-2"};
      for (int i = 0; i < 3; ++i) {
        dlg.NummerFeld()->setText(QString::fromLatin1(falsch[i]));
        QTest::mouseClick(dlg.OkKnopf(), Qt::LeftButton);
        offenNachFehler[i] = dlg.isVisible();
      }
      // The field is selected again, so typing replaces the wrong entry.
      QTest::keyClicks(dlg.NummerFeld(), QStringLiteral("2"));
      // A valid entry "2" followed by Ok accepts the dialog.
      QTest::mouseClick(dlg.OkKnopf(), Qt::LeftButton);
    });
  };
  // The hooks stay installed until the end of the test.
  UiSeam::ScopedHandler scope(h);

  CPGNDlg dlg;
  const QString text = QStringLiteral("Die ausgewählte PGN-Datei enthält 3.\nWelche möchten Sie laden?");
  dlg.SetText(text);
  // The number is 1 before the dialog has ever been shown.
  EXPECT_EQ(dlg.GetNummer(), 1u);
  EXPECT_EQ(dlg.DoModal(), QDialog::Accepted);
  EXPECT_EQ(textBeimOeffnen, text);
  EXPECT_TRUE(ausgewaehlt);
  for (bool offen : offenNachFehler)
    EXPECT_TRUE(offen);
  // One message per refused entry, and the first must be the dialog's own message text.
  ASSERT_EQ(meldungen.size(), 3);
  EXPECT_EQ(meldungen[0], CPGNDlg::NummerMeldung());
  // The number read back is the one typed last, stored on acceptance.
  EXPECT_EQ(dlg.GetNummer(), 2u);
  EXPECT_EQ(dlg.windowTitle(), QStringLiteral("PGN Dialog"));
}

TEST(CPGNDlgTest, CancelKeepsTheNumber)
{
  UiSeam::Handler h;
  h.execDialog = [&](QDialog& d) {
    auto& dlg = static_cast<CPGNDlg&>(d);
    return bediene(dlg, [&](QDialog&) {
      dlg.NummerFeld()->setText(QStringLiteral("7"));
      QTest::mouseClick(dlg.AbbrechenKnopf(), Qt::LeftButton);
    });
  };
  UiSeam::ScopedHandler scope(h);
  CPGNDlg dlg;
  dlg.SetNummer(1);
  EXPECT_EQ(dlg.DoModal(), QDialog::Rejected);
  // Cancelling discards the "7" typed into the field, so the number stays 1.
  EXPECT_EQ(dlg.GetNummer(), 1u);
}

TEST(CPGNDlgTest, NumberParsing)
{
  struct Fall {
    const char* text;
    bool ok;
    std::uint32_t wert;
  } faelle[] = {{"0", true, 0},       {" 12 ", true, 12},        {"4294967295", true, 4294967295u},
                {"4294967296", false, 0}, {"", false, 0},        {"1.5", false, 0},
                {"+3", false, 0},     {"3a", false, 0},          {"-1", false, 0}};
  // n starts at 99 and is compared only when parsing succeeds. Surrounding spaces are accepted,
  // 4294967295 is the largest accepted value and one more fails, and a '+' or '-' sign, a fraction
  // or trailing letters all fail.
  for (const Fall& f : faelle) {
    std::uint32_t n = 99;
    EXPECT_EQ(CPGNDlg::LeseNummer(QString::fromLatin1(f.text), n), f.ok) << f.text;
    if (f.ok) {
      EXPECT_EQ(n, f.wert) << f.text;
    }
  }
}

struct UmwandlungFall {
  const char* name;
  std::function<void(CUmwandlungDlg&)> aktion;
  char buchstabe;
};

// Lets gtest print a case by its name instead of its raw bytes.
void PrintTo(const UmwandlungFall& f, std::ostream* os)
{
  *os << f.name;
}

class Umwandlung : public ::testing::TestWithParam<UmwandlungFall> {};

TEST_P(Umwandlung, CallbackReturnsTheLetterOfTheAnswer)
{
  const UmwandlungFall& f = GetParam();
  QString titel;
  UiSeam::Handler h;
  h.execDialog = [&](QDialog& d) {
    auto& dlg = static_cast<CUmwandlungDlg&>(d);
    titel = dlg.windowTitle();
    return bediene(dlg, [&](QDialog&) { f.aktion(dlg); });
  };
  UiSeam::ScopedHandler scope(h);
  // The answer letter is read from PromotionCallback, which opens the dialog through the
  // execDialog hook.
  EXPECT_EQ(PromotionCallback(), f.buchstabe);
  EXPECT_EQ(titel, QStringLiteral("Umwandlung"));
}

void klicke(CUmwandlungDlg& d, int id)
{
  QTest::mouseClick(d.Knopf(id), Qt::LeftButton);
}

// Each case is named after its name field. Return and the Dame button both give 'D', each piece
// button gives its letter, and Escape and the close box both give 0.
INSTANTIATE_TEST_SUITE_P(
    Antworten, Umwandlung,
    ::testing::Values(
        UmwandlungFall{"Enter", [](CUmwandlungDlg& d) { tippe(&d, Qt::Key_Return); }, 'D'},
        UmwandlungFall{"Dame", [](CUmwandlungDlg& d) { klicke(d, CUmwandlungDlg::IDC_DAME); }, 'D'},
        UmwandlungFall{"Turm", [](CUmwandlungDlg& d) { klicke(d, CUmwandlungDlg::IDC_TURM); }, 'T'},
        UmwandlungFall{"Springer", [](CUmwandlungDlg& d) { klicke(d, CUmwandlungDlg::IDC_SPRINGER); }, 'S'},
        UmwandlungFall{"Laeufer", [](CUmwandlungDlg& d) { klicke(d, CUmwandlungDlg::IDC_LAEUFER); }, 'L'},
        UmwandlungFall{"Escape", [](CUmwandlungDlg& d) { tippe(&d, Qt::Key_Escape); }, 0},
        UmwandlungFall{"CloseBox", [](CUmwandlungDlg& d) { d.close(); }, 0}),
    [](const ::testing::TestParamInfo<UmwandlungFall>& i) { return std::string(i.param.name); });

TEST(CUmwandlungDlgTest, ButtonTextsInTemplateOrder)
{
  CUmwandlungDlg dlg;
  const int ids[] = {CUmwandlungDlg::IDC_TURM, CUmwandlungDlg::IDC_SPRINGER, CUmwandlungDlg::IDC_LAEUFER,
                     CUmwandlungDlg::IDC_DAME};
  const char* texte[] = {"Turm", "Springer", "Läufer", "Dame"};
  // Starting at -1 lets the first button pass; each later button must lie strictly right of the
  // one before, so the buttons run left to right in the order Turm, Springer, Läufer, Dame.
  int x = -1;
  for (int i = 0; i < 4; ++i) {
    QPushButton* b = dlg.Knopf(ids[i]);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->text(), QString::fromUtf8(texte[i]));
    EXPECT_GT(b->x(), x);
    x = b->x();
  }
  EXPECT_TRUE(dlg.Knopf(CUmwandlungDlg::IDC_DAME)->isDefault());
  // An unknown id yields nullptr rather than a button.
  EXPECT_EQ(dlg.Knopf(999), nullptr);
}

}  // namespace
