#pragma once
// The Editor's list of installed tests and the actions on it, without
// windows: the window shows the entries and the outcome of each action and
// forwards the user's commands. Every action changes the list only when it
// succeeded and says what went wrong when it did not. Texts are Windows-1251.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

class TPassesKeeper;
class TZipTest;
struct TGlobalOptions;

// How an entry is drawn and which actions it offers.
enum TTestIcon : std::uint8_t {
  tiOpen = 0,       // opens without a password of its own
  tiLocked = 1,     // its password is missing or wrong
  tiPassKnown = 2,  // protected, and the keeper knows its password
};

// The Editor's entry (Kestrel has an orv::TListItemInfo of its own).
namespace editor {
struct TListItemInfo {
  std::string Caption;
  std::string TestFileName;  // full path
  std::int32_t TestQuestCount = 0;
  std::int32_t FileSize = 0;
  std::uint8_t Icon = tiOpen;

  friend bool operator==(const TListItemInfo&, const TListItemInfo&) = default;
};
}  // namespace editor
using editor::TListItemInfo;

// The sort keys, as the columns of the table view.
enum TSortKey : int { skTitle = 0, skQuestCount = 1, skFileSize = 2 };

// Compares two entries by `key` (key 0: titles with only the Latin letters'
// case folded, other bytes by their Windows-1251 code); a descending order
// negates the result.
int CompareEntries(const TListItemInfo& a, const TListItemInfo& b, int key, bool ascending);

// What an action did, for the window to show.
struct TListOutcome {
  enum Kind : std::uint8_t { Done, Failed, Refused };
  Kind Result = Failed;
  int Row = -1;  // the entry added or changed (its row after sorting), -1 when none
  // The message for the user; empty when there is nothing to tell.
  std::string Text;
  std::string Caption;
  enum Icon : std::uint8_t { Information, Warning, Critical } Severity = Critical;

  bool Ok() const { return Result == Done; }
};

// What the new-test dialog gives.
struct TNewTestResult {
  std::string FileName;  // full path with ".ts2"
  std::string Title;
  std::string Comment;   // line breaks as "/n"
  std::string Password;  // empty when protection is off
  bool SavePassword = false;
};

// The check before adding a test from elsewhere.
struct TAddCheck {
  TListOutcome Outcome;  // Failed/Refused: stop and show it
  std::string Source;
  std::string Target;          // TestDir + the source's name
  bool Locked = false;         // the source opened only without its password
  bool TargetExists = false;   // ask before replacing (AskReplaceText)
  std::string AskReplaceText;  // the question to ask when TargetExists
  // The source is a test of the older kind (".tst"): it is converted
  // (TEditorTestList::Convert) into TestDir + its name with ".ts2".
  bool Convert = false;
};

class TEditorTestList {
 public:
  // The list works on the Editor's options (TestDir, SortColumnIndex,
  // SortByIncrease), its writable keeper and its one shared test object.
  TEditorTestList(TGlobalOptions& options, TPassesKeeper& keeper, TZipTest& test);

  // Refills from the test folder: every file whose extension is ".ts2" in any
  // letter case, opened with its remembered password; a test that fails for
  // another reason than its password is left out. Sorted by the options' key.
  void Fill();

  int Count() const { return static_cast<int>(items_.size()); }
  const TListItemInfo& Item(int row) const { return items_[static_cast<std::size_t>(row)]; }
  const std::vector<TListItemInfo>& Items() const { return items_; }
  // The row of the entry with exactly this file name; -1 when none.
  int RowOfFile(std::string_view fileName) const;

  int SortKey() const;
  bool SortAscending() const;
  // Makes `key` the key with that direction (stored in the options) and sorts.
  void SetSort(int key, bool ascending);
  // A click on a column header: the current key turns its direction round,
  // another key becomes the key, ascending.
  void ClickColumn(int column);

  // Puts the entry at its sorted place (after the equal ones); its row.
  int Insert(TListItemInfo item);
  void Remove(int row);

  // Creates the test folder with its parents when missing. Refused (with
  // the message) when it cannot be made or is no folder.
  TListOutcome EnsureTestFolder();

  // --- actions ---
  TListOutcome NewTest(const TNewTestResult& result);
  // Opens the source without a password to learn whether it is a test and
  // where it would go. A ".tst" source (any letter case) is not opened: it
  // is to be converted, into the name with ".ts2".
  TAddCheck CheckAdd(const std::string& source);
  // Copies the source onto the target (built beside it and renamed into
  // place: a failed copy leaves a test of that name as it was) and lists it,
  // in place of the entry of the target when there was one.
  TListOutcome Add(const TAddCheck& check);
  // Converts the older test of a check (Convert set) into its target, in a
  // work folder inside TmpDir + "CONV" (removed afterwards when empty), with
  // `progress` told the percentage per question; then lists the new test in
  // place of the target's entry. A failure leaves the target as it was and
  // says why.
  TListOutcome Convert(const TAddCheck& check, const std::function<void(int)>& progress);
  // Copies the test of `row` to `target` the same way. A target that is the
  // test's own file is refused.
  TListOutcome SaveCopy(int row, const std::string& target);
  std::string DeleteQuestion(int row) const;
  // Deletes the file of `row` and its entry. A file that is already gone
  // counts as deleted.
  TListOutcome Delete(int row);
  // Opens the test of `row` with the typed password; on success the keeper
  // remembers it (across runs when `keep`), the entry's icon, count and size
  // follow.
  TListOutcome EnterPassword(int row, const std::string& password, bool keep);
  // After the properties dialog applied changes: the entry takes the file
  // name and title, its icon follows the keeper, count and size are read
  // again; the keeper is saved.
  TListOutcome UpdateAfterProperties(int row, const std::string& fileName,
                                     const std::string& title);
  // After the question editor: count and size read again.
  TListOutcome Refresh(int row);
  // Lists a test that was just written into the folder (an import), in
  // place of an entry of the same file.
  TListOutcome AddWritten(const std::string& fileName, bool withPassword);

  // The comment of the test of `row` for the information panel (line breaks
  // decoded); false when the test does not open with its remembered password.
  bool ReadComment(int row, std::string& comment);

  // The test folder with a trailing separator.
  std::string TestFolder() const;

 private:
  // Reads title, count and size of an opened test into `item`.
  void TakeOpened(TListItemInfo& item) const;
  // Removes the entry of `fileName` if there is one.
  void RemoveFile(std::string_view fileName);
  // A file just copied or converted into the test folder, listed in place
  // of an entry of that name (opened without a password); its row.
  int InsertCopied(const std::string& fileName);

  TGlobalOptions& options_;
  TPassesKeeper& keeper_;
  TZipTest& test_;
  std::vector<TListItemInfo> items_;
};

// True when the two paths name one file: the same device and inode, or (when
// either does not exist) the same path once made absolute and normal.
bool SameFile(const std::string& a, const std::string& b);

// Copies `source` onto `target` as one transaction: a temporary file beside
// the target is written, flushed and renamed over it. False leaves the target
// as it was and no temporary file behind. A test of the test folder is read
// under its shared lock (`lockSource`: no change of another program is copied
// half) and replaced under its exclusive lock (`lockTarget`); a file
// elsewhere gets no lock file beside it.
bool CopyFileAtomic(const std::string& source, const std::string& target, bool lockSource = false,
                    bool lockTarget = false);

// A copy of a test of the test folder for elsewhere: written as
// CopyFileAtomic writes, but without the bytes that changes appended to the
// test have replaced (those may hold answers or texts the author removed).
// A file that is not a readable archive is copied as it is.
bool SaveTestCopy(const std::string& source, const std::string& target);

// "%s" in the text replaced by the arguments in order.
std::string FillText(std::string_view format, std::initializer_list<std::string_view> args);

}  // namespace orv
