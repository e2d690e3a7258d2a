/*
 * Runs either the settings dialog alone or the full-screen client, chosen by the first argument,
 * and returns 0 in both cases.
 */
#include "wren/WrenProgram.h"

#include <QApplication>
#include <string_view>

#include "settings/SuiteFolder.h"
#include "wren/MainFormUnit.h"
#include "wren/SettingsFormUnit.h"

namespace orv {

bool IsSetupSwitch(int argc, const char* const* argv) {
  return argc > 1 && argv[1] != nullptr && std::string_view(argv[1]) == "-setup";
}

int RunWren(int argc, const char* const* argv) {
  const std::string iniFile = SuiteFile(kWrenIniName);
  if (IsSetupSwitch(argc, argv)) {
    TfSettings settings(iniFile);
    settings.exec();
    return 0;
  }
  TfMain main(iniFile);
  main.showFullScreen();
  // Lets the full-screen window paint before RunSession, which returns only when the program is to
  // end.
  QApplication::processEvents();
  main.RunSession();
  return 0;
}

}  // namespace orv
