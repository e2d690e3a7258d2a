/*
 * Builds the server's list of offered tests from a folder and keeps the examiner's choice. Scan
 * opens each .ts2 archive with the password from the lookup, keeps those that open or lack only a
 * password, and sorts them. RestoreChecks then marks the saved choice, and Unlock opens a locked
 * entry with a typed password. SaveChecks writes the choice back, and GetChosenTests passes on the
 * checked, unlocked tests. Choices are matched by bare file name only.
 */
#include "net/OfferedTests.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "model/AtomicFile.h"
#include "model/Cp1251.h"
#include "model/TestUnit.h"
#include "model/UtilsUnit.h"
#include "net/HalyardTexts.h"

namespace orv {

namespace fs = std::filesystem;

namespace {

std::string CommentOf(TZipTest& test) {
  std::string comment = DecodeLineBreaks(test.GetTestInfo());
  return comment;
}

bool Blank(const std::string& text) {
  // Empty text, or text of only spaces, tabs, CR and LF, counts as blank.
  return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

}  // namespace

TOfferedTests::TOfferedTests(std::string tmpDir, PasswordLookup passwordFor)
    : tmpDir_(std::move(tmpDir)), passwordFor_(std::move(passwordFor)) {}

void TOfferedTests::Scan(const std::string& testDir) {
  items_.clear();
  // One archive object is reused for every file of the scan.
  TZipTest test;
  test.SetTempBase(tmpDir_);
  std::error_code ec;
  std::vector<std::string> files;
  // An error ends the listing quietly, so a missing folder yields an empty list.
  for (fs::directory_iterator it(testDir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // The suffix is compared without case, so "A.TS2" is listed; a name of exactly four
    // characters, such as ".ts2", is not.
    if (name.size() > 4 && SameTextLatin(name.substr(name.size() - 4), ".ts2") &&
        it->is_regular_file(ec))
      files.push_back(it->path().string());
  }
  // Paths are sorted first, so the stable sort below keeps them in path order among equal titles.
  std::sort(files.begin(), files.end());
  for (const std::string& file : files) {
    const std::string password = passwordFor_ ? passwordFor_(file) : std::string();
    TOfferedTest item;
    item.Test.FileName = file;
    if (test.Open(file, password)) {
      item.Test.Caption = test.GetCaption();
      item.Test.Comment = CommentOf(test);
      item.Test.Password = password;
    } else if (test.LastError() == zeNoPassword) {
      item.Test.Caption = test.GetCaption();
      item.Test.Comment = std::string(texts::kLockedComment);
      item.Locked = true;
    } else {
      continue;
    }
    items_.push_back(std::move(item));
  }
  std::stable_sort(items_.begin(), items_.end(), [](const TOfferedTest& a, const TOfferedTest& b) {
    // Returns true for a greater title, which puts the list in descending order.
    return CompareTextLatin(a.Test.Caption, b.Test.Caption) > 0;
  });
}

void TOfferedTests::RestoreChecks(const std::string& chosenFile) {
  std::ifstream in(chosenFile, std::ios::binary);
  if (!in) {
    // With no choice file, every unlocked test starts checked.
    for (TOfferedTest& item : items_) item.Checked = !item.Locked;
    return;
  }
  for (TOfferedTest& item : items_) item.Checked = false;
  std::string line;
  while (std::getline(in, line)) {
    // SaveChecks ends lines with CR LF, so the CR left by getline is stripped.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string wanted = ExtractFileName(line);
    if (wanted.empty()) continue;
    for (TOfferedTest& item : items_) {
      // Only the first unlocked match is checked, so a later test with the same bare name stays
      // unchecked.
      if (item.Locked || !SameTextLatin(ExtractFileName(item.Test.FileName), wanted)) continue;
      item.Checked = true;
      break;
    }
  }
}

bool TOfferedTests::SaveChecks(const std::string& chosenFile) const {
  std::string text;
  for (const TOfferedTest& item : items_)
    if (item.Checked) text += ExtractFileName(item.Test.FileName) + "\r\n";
  return WriteFileAtomic(chosenFile, text);
}

bool TOfferedTests::Unlock(std::size_t index, const std::string& password) {
  if (index >= items_.size()) return false;
  TOfferedTest& item = items_[index];
  TZipTest test;
  test.SetTempBase(tmpDir_);
  if (!test.Open(item.Test.FileName, password)) return false;
  item.Locked = false;
  item.Test.Password = password;
  item.Test.Comment = CommentOf(test);
  // Unlock replaces a blank comment with the placeholder; Scan keeps a comment as it came.
  if (Blank(item.Test.Comment)) item.Test.Comment = std::string(texts::kNoComment);
  return true;
}

TAvailableTests TOfferedTests::GetChosenTests() const {
  TAvailableTests tests;
  for (const TOfferedTest& item : items_)
    if (item.Checked && !item.Locked) tests.push_back(item.Test);
  return tests;
}

}  // namespace orv
