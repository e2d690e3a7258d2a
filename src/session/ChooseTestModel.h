#pragma once
// The test choice window's list and its states, and Kestrel's filling of the
// list from the test folder.

#include <cstdint>
#include <string>
#include <vector>

#include "session/TestArchive.h"

namespace orv {

// Kestrel's entry data.
struct TListItemInfo {
  std::string FileName;  // full path of the test file (or the server's identifier)
  std::string Comment;   // the test's comment, line breaks restored
};

struct TChoiceEntry {
  std::string Caption;  // the test title
  TListItemInfo Info;
};

class TChooseTestModel {
 public:
  void SetEntries(std::vector<TChoiceEntry> entries);
  const std::vector<TChoiceEntry>& Entries() const { return entries_; }
  // -1 deselects.
  void Select(std::int32_t index);
  std::int32_t Selected() const { return selected_; }
  bool StartEnabled() const { return selected_ >= 0; }
  // mmInfo: the comment, "* Комментарий к тесту отсутствует *" when it is
  // blank, "Выделите интересующий тест" with nothing selected.
  std::string InfoText() const;
  std::string SelectedTest() const;

 private:
  std::vector<TChoiceEntry> entries_;
  std::int32_t selected_ = -1;
};

// Every "*.ts2" file of the folder (file system order) that opens with the
// password remembered for its name becomes an entry; the others are left out
// silently. The selection is cleared.
void FillTestList(TChooseTestModel& model, const std::string& testDir, TTestArchive& archive,
                  TPasswordLookup& passwords);

}  // namespace orv
