/*
 * Returns 1 if InitInstance refuses the arguments; otherwise returns the event loop's code.
 */
#include "CMerovinApp.h"

int main(int argc, char** argv)
{
  CMerovinApp app(argc, argv);
  QStringList args = app.arguments();
  args.removeFirst();
  if (!app.InitInstance(args))
    return 1;
  const int rc = app.exec();
  app.ExitInstance();
  return rc;
}
