// Stand-in until the dialog is written: nothing is copied.
#include "editor/AddQuestFromTest.h"

namespace orv {

bool RunAddQuestFromTest(QWidget*, const std::vector<TCandidateTest>&, TZipTest&, TPassesKeeper&,
                         const std::string&, TfPleaseWait*) {
  return false;
}

}  // namespace orv
