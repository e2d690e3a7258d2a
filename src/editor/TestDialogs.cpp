// Stand-in until the properties and first-run windows are written.
#include "editor/TestDialogs.h"

namespace orv {

TPropertiesResult RunProperties(QWidget*, const std::string& testFile, TZipTest&, TPassesKeeper&,
                                bool) {
  return {false, testFile, {}};
}

bool RunFirstRun(QWidget*, const std::string&) {
  return false;
}

}  // namespace orv
