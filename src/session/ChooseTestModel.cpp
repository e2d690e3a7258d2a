/*
 * Builds the list of tests to choose from. FillTestList takes the regular `.ts2` files of a folder
 * in name order and opens each through the archive with its password. It keeps only the tests that
 * open, each with its caption, path and decoded info. The model holds these entries and a selected
 * index, where -1 means none; InfoText and SelectedTest read the selected entry.
 */
#include "session/ChooseTestModel.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "model/Cp1251.h"
#include "model/UtilsUnit.h"
#include "session/SessionTexts.h"

namespace orv {

void TChooseTestModel::SetEntries(std::vector<TChoiceEntry> entries) {
  entries_ = std::move(entries);
  // A new list drops the selection, since an old index could fall past its end or on another test.
  selected_ = -1;
}

void TChooseTestModel::Select(std::int32_t index) {
  // Any index outside the list, such as 3 in a list of 3, leaves nothing selected.
  selected_ = index >= 0 && index < static_cast<std::int32_t>(entries_.size()) ? index : -1;
}

std::string TChooseTestModel::InfoText() const {
  if (selected_ < 0) return std::string(session_texts::kSelectTest);
  const std::string& comment = entries_[static_cast<std::size_t>(selected_)].Info.Comment;
  // A comment that NormalizeSpaces leaves empty counts as no comment.
  if (NormalizeSpaces(comment).empty()) return std::string(session_texts::kNoComment);
  return comment;
}

std::string TChooseTestModel::SelectedTest() const {
  return selected_ < 0 ? std::string()
                       : entries_[static_cast<std::size_t>(selected_)].Info.FileName;
}

void FillTestList(TChooseTestModel& model, const std::string& testDir, TTestArchive& archive,
                  TPasswordLookup& passwords) {
  namespace fs = std::filesystem;
  std::vector<std::string> names;
  std::error_code ec;
  // A directory error ends the scan, so the list may be partial or empty.
  for (fs::directory_iterator it(testDir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code typeError;
    if (!it->is_regular_file(typeError)) continue;
    const std::string name = it->path().filename().string();
    if (SameTextLatin(ExtractFileExt(name), ".ts2")) names.push_back(name);
  }
  // The directory's own order differs from run to run here; a sorted list is
  // what a test-taker can find his way in.
  std::sort(names.begin(), names.end());
  std::vector<TChoiceEntry> entries;
  for (const std::string& name : names) {
    const std::string path = IncludeBackslash(testDir) + name;
    // A nonzero result from Open leaves that test out of the list.
    if (archive.Open(path, passwords.PasswordFor(path)) != 0) continue;
    entries.push_back({archive.GetCaption(), {path, DecodeLineBreaks(archive.GetTestInfo())}});
  }
  model.SetEntries(std::move(entries));
}

}  // namespace orv
