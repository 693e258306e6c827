/*
 * Routes each modal question through the matching member of the handler installed by SetHandler,
 * and falls back to the real Qt dialog when that member is empty. A test can therefore answer some
 * kinds of question itself while the others stay interactive.
 */
#include "UiSeam.h"

#include <QDialog>
#include <QFileDialog>

namespace UiSeam {

namespace {

// A function-local static: it is built on first use, whatever the order of static initialisation,
// and all four entry points read it again on each call.
Handler& current()
{
  static Handler h;
  return h;
}

}  // namespace

QString AppTitle()
{
  return QStringLiteral("Merovin");
}

Handler SetHandler(const Handler& h)
{
  Handler previous = current();
  current() = h;
  return previous;
}

Button MessageBox(QWidget* parent, const QString& text, Buttons buttons, Icon icon)
{
  if (current().messageBox)
    return current().messageBox(parent, icon, AppTitle(), text, buttons);
  QMessageBox box(icon, AppTitle(), text, buttons, parent);
  return static_cast<Button>(box.exec());
}

QString GetOpenFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter)
{
  if (current().openFileName)
    return current().openFileName(parent, caption, dir, filter);
  return QFileDialog::getOpenFileName(parent, caption, dir, filter);
}

QString GetSaveFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter)
{
  if (current().saveFileName)
    return current().saveFileName(parent, caption, dir, filter);
  return QFileDialog::getSaveFileName(parent, caption, dir, filter);
}

int ExecDialog(QDialog& dialog)
{
  if (current().execDialog)
    return current().execDialog(dialog);
  return dialog.exec();
}

}  // namespace UiSeam
