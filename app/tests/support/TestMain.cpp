// Shared main of the chess program's tests: one application object, headless, with user
// settings in a private temporary folder so the tests never touch a person's recent files.

#include "CMerovinApp.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Under ThreadSanitizer: Qt is not instrumented and hands data between its own threads under
// locks the sanitizer cannot see; only accesses made from our instrumented code are judged.
extern "C" const char* __tsan_default_options()
{
  return "ignore_noninstrumented_modules=1";
}

int main(int argc, char** argv)
{
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  QTemporaryDir settings;
  QSettings::setDefaultFormat(QSettings::IniFormat);
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
  CMerovinApp app(argc, argv);
  return RUN_ALL_TESTS();
}
