#pragma once

// The one place where the program asks the user something modally: message boxes, file
// dialogs and modal dialogs. Tests install a handler that answers instead of a person, so no
// question is ever left blocking a headless run.

#include <QMessageBox>
#include <QString>

#include <functional>

class QDialog;
class QWidget;

namespace UiSeam {

using Buttons = QMessageBox::StandardButtons;
using Button = QMessageBox::StandardButton;
using Icon = QMessageBox::Icon;

struct Handler {
  // Message box: returns the button chosen.
  std::function<Button(QWidget* parent, Icon icon, const QString& caption, const QString& text, Buttons buttons)>
      messageBox;
  // File dialogs: return the chosen path, empty for cancel.
  std::function<QString(QWidget* parent, const QString& caption, const QString& dir, const QString& filter)> openFileName;
  std::function<QString(QWidget* parent, const QString& caption, const QString& dir, const QString& filter)> saveFileName;
  // Modal dialog: returns the dialog's result code (QDialog::Accepted, QDialog::Rejected or
  // whatever value the dialog ended with through done()).
  std::function<int(QDialog& dialog)> execDialog;
};

// Caption of every message box ("Merovin").
QString AppTitle();

// Replaces the handlers that are set in h (empty members keep the interactive default).
// Returns the handler in force before, for restoring.
Handler SetHandler(const Handler& h);

Button MessageBox(QWidget* parent, const QString& text, Buttons buttons = QMessageBox::Ok,
                  Icon icon = QMessageBox::Information);
QString GetOpenFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter);
QString GetSaveFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter);
int ExecDialog(QDialog& dialog);

// Installs a handler for one scope (a test) and puts the previous one back afterwards.
class ScopedHandler {
public:
  explicit ScopedHandler(const Handler& h) : m_previous(SetHandler(h)) {}
  ~ScopedHandler() { SetHandler(m_previous); }
  ScopedHandler(const ScopedHandler&) = delete;
  ScopedHandler& operator=(const ScopedHandler&) = delete;

private:
  Handler m_previous;
};

}  // namespace UiSeam
