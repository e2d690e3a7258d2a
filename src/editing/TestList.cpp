/*
 * Keeps the Editor's list of tests found in the options' test folder, with the shared TZipTest for
 * reading and the pass keeper for passwords. Fill reads each .ts2 file there; new, added,
 * converted, copied, deleted and re-read tests change the files first and then the rows, reporting
 * through TListOutcome. items_ stays sorted by the key and direction stored in the options: a
 * changed item is removed and inserted again at its sorted place, and the new row is returned.
 * Shared helpers fill %s texts, tell whether two paths name one file, copy a file atomically and
 * save a compact copy of a test.
 */
#include "editing/TestList.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <limits>

#include "editing/Converter.h"
#include "editing/TestListTexts.h"
#include "model/AtomicFile.h"
#include "model/Cp1251.h"
#include "model/FileLock.h"
#include "model/Leftovers.h"
#include "model/TestToolsUnit.h"
#include "model/TestUnit.h"
#include "model/UtilsUnit.h"
#include "settings/GlobalOptionsUnit.h"
#include "settings/PassKeeperUnit.h"

namespace orv {

namespace fs = std::filesystem;
namespace et = editor_texts;

namespace {

constexpr std::string_view kTestExtension = ".ts2";

// Row is -1 when no row is meant, as for failures.
TListOutcome Outcome(TListOutcome::Kind kind, std::string text, std::string_view caption,
                     TListOutcome::Icon icon, int row = -1) {
  TListOutcome o;
  o.Result = kind;
  o.Row = row;
  o.Text = std::move(text);
  o.Caption = std::string(caption);
  o.Severity = icon;
  return o;
}

TListOutcome Done(int row, std::string text = {}, std::string_view caption = {},
                  TListOutcome::Icon icon = TListOutcome::Information) {
  return Outcome(TListOutcome::Done, std::move(text), caption, icon, row);
}

TListOutcome Failure(std::string text, std::string_view caption = et::kCaptionError) {
  return Outcome(TListOutcome::Failed, std::move(text), caption, TListOutcome::Critical);
}

// Sizes above the largest int32 are shown as that largest value.
std::int32_t ClampSize(std::uint64_t size) {
  return static_cast<std::int32_t>(
      std::min<std::uint64_t>(size, std::numeric_limits<std::int32_t>::max()));
}

bool IsTestFile(const fs::directory_entry& entry) {
  std::error_code ec;
  if (!entry.is_regular_file(ec)) return false;
  // The extension is compared without regard to Latin case, so ".TS2" counts too.
  return SameTextLatin(ExtractFileExt(entry.path().filename().string()), kTestExtension);
}

// An archive error as the user reads it.
std::string ErrorText(const TZipTest& test) {
  std::string_view text = ZipErrorText(test.LastError());
  // An error without a text of its own is shown as the unknown error.
  if (text.empty()) text = ZipErrorText(zeUnknown);
  return std::string(text);
}

// A path (the system's UTF-8 bytes) inside a message of the code page.
std::string Shown(std::string_view path) {
  return Utf8ToCp1251(path);
}

}  // namespace

// Each "%s" takes the next argument; once they run out the rest stays literal: "a %s b %s" with
// {"x"} gives "a x b %s". Any other '%' is copied.
std::string FillText(std::string_view format, std::initializer_list<std::string_view> args) {
  std::string out;
  auto arg = args.begin();
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 's' && arg != args.end()) {
      out += *arg++;
      ++i;
    } else {
      out += format[i];
    }
  }
  return out;
}

int CompareEntries(const TListItemInfo& a, const TListItemInfo& b, int key, bool ascending) {
  int r = 0;
  switch (key) {
    case skQuestCount:
      // (a > b) - (a < b) gives -1, 0 or 1 without the overflow a subtraction could have.
      r = (a.TestQuestCount > b.TestQuestCount) - (a.TestQuestCount < b.TestQuestCount);
      break;
    case skFileSize: r = (a.FileSize > b.FileSize) - (a.FileSize < b.FileSize); break;
    // Any other key sorts by title.
    default: r = CompareTextLatin(a.Caption, b.Caption); break;
  }
  // Descending order negates the result.
  return ascending ? r : -r;
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  // Same device and inode catches hard links and symbolic links to one file.
  if (::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0)
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  // When either file is missing, as for a target not yet made, the canonical paths are compared;
  // when even that fails, the bare normalised paths are.
  std::error_code ec1, ec2;
  const fs::path pa = fs::weakly_canonical(fs::absolute(a, ec1), ec1);
  const fs::path pb = fs::weakly_canonical(fs::absolute(b, ec2), ec2);
  if (ec1 || ec2) return fs::path(a).lexically_normal() == fs::path(b).lexically_normal();
  return pa == pb;
}

bool CopyFileAtomic(const std::string& source, const std::string& target, bool lockSource,
                    bool lockTarget) {
  FileLock readLock;
  // The source is read under a shared lock when asked.
  if (lockSource) readLock.Lock(source, FileLock::Shared);
  const int fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  // Only a regular file is copied.
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (ok) {
    AtomicFile file;
    // AtomicFile writes aside until Commit; the copy must have the size fstat gave, so a source
    // that changed size meanwhile fails.
    ok = file.Begin(target) && file.CopyFrom(fd, 0, static_cast<std::uint64_t>(st.st_size)) &&
         file.Size() == static_cast<std::uint64_t>(st.st_size);
    if (ok) {
      FileLock writeLock;
      // The target's exclusive lock covers only the commit that puts the copy in place.
      if (lockTarget) writeLock.Lock(target, FileLock::Exclusive);
      ok = file.Commit();
    }
    // Abort discards the partial copy; the target is left as it was.
    if (!ok) file.Abort();
  }
  ::close(fd);
  return ok;
}

bool SaveTestCopy(const std::string& source, const std::string& target) {
  // The source stays under a shared lock for both the compact copy and the plain copy.
  FileLock lock(source, FileLock::Shared);
  TZipTest test;
  // Without the password the index stays closed, but the entries are copied
  // as they are stored all the same.
  test.Open(source, "");
  if (test.SaveCompactCopy(target)) return true;
  // A read or write error gives up; any other failure of the compact copy falls back to copying
  // the bytes.
  if (test.LastError() == zeReadWrite) return false;
  return CopyFileAtomic(source, target);  // under the lock taken above
}

TEditorTestList::TEditorTestList(TGlobalOptions& options, TPassesKeeper& keeper, TZipTest& test)
    : options_(options), keeper_(keeper), test_(test) {}

std::string TEditorTestList::TestFolder() const {
  return IncludeBackslash(options_.TestDir);
}

int TEditorTestList::SortKey() const {
  // A stored key outside the known columns is clamped to one of them.
  return std::clamp<int>(options_.SortColumnIndex, skTitle, skFileSize);
}

bool TEditorTestList::SortAscending() const {
  return options_.SortByIncrease;
}

// Reads whatever test test_ last opened, so it must follow an Open.
void TEditorTestList::TakeOpened(TListItemInfo& item) const {
  item.Caption = test_.GetCaption();
  item.TestQuestCount = test_.QuestCount();
  item.FileSize = ClampSize(test_.ArchiveSize());
}

void TEditorTestList::Fill() {
  items_.clear();
  // The folder is stored back in the form TestFolder gives.
  options_.TestDir = TestFolder();
  // What killed imports, conversions and writers left in the folder goes
  // whenever the list is filled.
  RemoveDeadTemporaries(options_.TestDir);
  std::vector<fs::path> files;
  std::error_code ec;
  // The listing stops at the first error, keeping the files found so far.
  for (fs::directory_iterator it(options_.TestDir, ec), end; !ec && it != end; it.increment(ec))
    if (IsTestFile(*it)) files.push_back(it->path());
  // Files are sorted by path first, so the stable sort that follows keeps name order among equal
  // keys.
  std::sort(files.begin(), files.end());
  for (const fs::path& file : files) {
    const std::string name = file.filename().string();
    const std::string password = keeper_.GetPassword(name);
    const bool opened = test_.Open(file.string(), password);
    // A file that cannot be opened is left out unless it only lacks its password; such a file is
    // listed locked.
    if (!opened && test_.LastError() != zeNoPassword) continue;
    TListItemInfo item;
    item.TestFileName = options_.TestDir + name;
    TakeOpened(item);
    item.Icon = !opened ? tiLocked : (password.empty() ? tiOpen : tiPassKnown);
    items_.push_back(std::move(item));
  }
  SetSort(SortKey(), SortAscending());
}

int TEditorTestList::RowOfFile(std::string_view fileName) const {
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (items_[i].TestFileName == fileName) return static_cast<int>(i);
  return -1;
}

void TEditorTestList::SetSort(int key, bool ascending) {
  // The choice is stored in the options, so it survives the list.
  options_.SortColumnIndex = std::clamp<int>(key, skTitle, skFileSize);
  options_.SortByIncrease = ascending;
  const int k = SortKey();
  std::stable_sort(items_.begin(), items_.end(),
                   [&](const TListItemInfo& a, const TListItemInfo& b) {
                     return CompareEntries(a, b, k, ascending) < 0;
                   });
}

void TEditorTestList::ClickColumn(int column) {
  column = std::clamp<int>(column, skTitle, skFileSize);
  // Clicking the sorted column reverses the order; another column sorts ascending.
  if (column == SortKey())
    SetSort(column, !SortAscending());
  else
    SetSort(column, true);
}

int TEditorTestList::Insert(TListItemInfo item) {
  const int key = SortKey();
  const bool ascending = SortAscending();
  // upper_bound places a new item after the items equal to it.
  const auto at = std::upper_bound(items_.begin(), items_.end(), item,
                                   [&](const TListItemInfo& a, const TListItemInfo& b) {
                                     return CompareEntries(a, b, key, ascending) < 0;
                                   });
  const auto placed = items_.insert(at, std::move(item));
  return static_cast<int>(placed - items_.begin());
}

void TEditorTestList::Remove(int row) {
  // An out-of-range row, such as RemoveFile's -1, is ignored.
  if (row < 0 || row >= Count()) return;
  items_.erase(items_.begin() + row);
}

void TEditorTestList::RemoveFile(std::string_view fileName) {
  Remove(RowOfFile(fileName));
}

int TEditorTestList::InsertCopied(const std::string& fileName) {
  // An existing row of the same file goes first, so a replaced file is not listed twice.
  RemoveFile(fileName);
  TListItemInfo item;
  item.TestFileName = fileName;
  // Opened without a password: a protected copy is listed locked.
  const bool opened = test_.Open(fileName, "");
  TakeOpened(item);
  item.Icon = opened ? tiOpen : tiLocked;
  return Insert(std::move(item));
}

TListOutcome TEditorTestList::EnsureTestFolder() {
  const std::string folder = TestFolder();
  std::error_code ec;
  if (fs::is_directory(folder, ec)) return Done(-1);
  fs::create_directories(folder, ec);
  // Checked again after creating, since create_directories also reports false when the folder
  // already exists.
  if (fs::is_directory(folder, ec)) return Done(-1);
  return Failure(FillText(et::kCannotMakeFolder, {Shown(folder)}));
}

TListOutcome TEditorTestList::NewTest(const TNewTestResult& result) {
  TListOutcome folder = EnsureTestFolder();
  if (!folder.Ok()) return folder;
  std::error_code ec;
  // The dialog checked the name; a file made meanwhile is still never replaced.
  if (fs::exists(fs::symlink_status(result.FileName, ec)))
    return Outcome(TListOutcome::Refused,
                   FillText(et::kTestExists, {Shown(ExtractFileName(result.FileName))}),
                   et::kCaptionFilling, TListOutcome::Critical);
  // The file cannot be made, so nothing is listed.
  if (!test_.CreateNew(result.FileName, result.Password))
    return Failure(FillText(et::kCannotCreate, {Shown(result.FileName), ErrorText(test_)}));
  std::string warning;
  // The file exists by now, so a failure writing title or comment is only a warning and the row is
  // still added.
  if (!test_.SetCaption(result.Title) || !test_.SetTestInfo(result.Comment))
    warning = FillText(et::kCannotWriteTest, {Shown(result.FileName), ErrorText(test_)});
  if (!result.Password.empty()) {
    keeper_.SetPassword(ExtractFileName(result.FileName), result.Password, result.SavePassword);
    // A failed keeper save is reported only when no earlier warning was.
    if (result.SavePassword && !keeper_.Save() && warning.empty())
      warning = std::string(et::kKeeperNotSaved);
  }
  TListItemInfo item;
  item.TestFileName = result.FileName;
  TakeOpened(item);
  // A new test is listed with no questions.
  item.TestQuestCount = 0;
  item.Icon = result.Password.empty() ? tiOpen : tiPassKnown;
  const int row = Insert(std::move(item));
  if (warning.empty()) return Done(row);
  return Done(row, warning, et::kCaptionError, TListOutcome::Warning);
}

TAddCheck TEditorTestList::CheckAdd(const std::string& source) {
  TAddCheck check;
  check.Source = source;
  // A .TST file in any case goes to conversion under the same name with .ts2 and is not opened
  // here.
  if (UpperCase(ExtractFileExt(source)) == ".TST") {
    check.Convert = true;
    const std::string name = ChangeExtension(ExtractFileName(source), kTestExtension);
    check.Target = TestFolder() + name;
    std::error_code ec;
    check.TargetExists = fs::exists(fs::symlink_status(check.Target, ec));
    if (check.TargetExists) check.AskReplaceText = FillText(et::kAskReplace, {Shown(name)});
    check.Outcome = Done(-1);
    return check;
  }
  // Other files must open, or at least turn out to need only a password.
  const bool opened = test_.Open(source, "");
  if (!opened && test_.LastError() != zeNoPassword) {
    check.Outcome = Failure(FillText(et::kCannotRead, {ErrorText(test_)}), et::kCaptionFailure);
    return check;
  }
  check.Locked = !opened;
  const std::string name = ExtractFileName(source);
  check.Target = TestFolder() + name;
  // Copying a file onto itself is refused before asking about replacing.
  if (SameFile(source, check.Target)) {
    check.Outcome = Outcome(TListOutcome::Refused, FillText(et::kSameFile, {Shown(source)}),
                            et::kCaptionAttention, TListOutcome::Warning);
    return check;
  }
  std::error_code ec;
  check.TargetExists = fs::exists(fs::symlink_status(check.Target, ec));
  if (check.TargetExists) check.AskReplaceText = FillText(et::kAskReplace, {Shown(name)});
  check.Outcome = Done(-1);
  return check;
}

TListOutcome TEditorTestList::Add(const TAddCheck& check) {
  if (!check.Outcome.Ok()) return check.Outcome;
  TListOutcome folder = EnsureTestFolder();
  if (!folder.Ok()) return folder;
  // Checked again: the files may have changed since CheckAdd.
  if (SameFile(check.Source, check.Target))
    return Outcome(TListOutcome::Refused, FillText(et::kSameFile, {Shown(check.Source)}),
                   et::kCaptionAttention, TListOutcome::Warning);
  // The source is not locked; the target is locked for the commit.
  if (!CopyFileAtomic(check.Source, check.Target, false, true))
    return Failure(FillText(et::kCannotCopy, {Shown(check.Source), Shown(check.Target)}));
  return Done(InsertCopied(check.Target));
}

TListOutcome TEditorTestList::Convert(const TAddCheck& check,
                                      const std::function<void(int)>& progress) {
  if (!check.Outcome.Ok()) return check.Outcome;
  TListOutcome folder = EnsureTestFolder();
  if (!folder.Ok()) return folder;
  // The conversion works in the CONV folder under the options' temporary folder.
  const std::string work = options_.TmpDir + "CONV";
  TConverter converter;
  converter.SetWorkFolder(work);
  // A percentage is passed on once: the window repaints for each.
  int shown = -1;
  if (progress)
    converter.OnProgress = [&](int percent) {
      if (percent == shown) return;
      shown = percent;
      progress(percent);
    };
  const bool ok = converter.Convert(check.Source, check.Target);
  std::error_code ec;
  fs::remove(work, ec);  // only when empty: another run may be using it
  if (!ok)
    return Outcome(TListOutcome::Failed,
                   std::string(et::kConvertFailed) + "\n\n" + converter.ErrorText(),
                   et::kCaptionInfo, TListOutcome::Critical);
  std::string text(et::kConvertDone);
  // Warnings from a successful conversion are added to the done text.
  if (!converter.WarningText().empty()) text += "\n\n" + converter.WarningText();
  return Done(InsertCopied(check.Target), std::move(text), et::kCaptionInfo);
}

TListOutcome TEditorTestList::SaveCopy(int row, const std::string& target) {
  if (row < 0 || row >= Count()) return Failure({});
  const std::string source = Item(row).TestFileName;
  if (SameFile(source, target))
    return Outcome(TListOutcome::Refused, FillText(et::kSameFile, {Shown(target)}),
                   et::kCaptionAttention, TListOutcome::Warning);
  // SaveTestCopy tries a compact copy and may fall back to the bytes.
  if (!SaveTestCopy(source, target))
    return Failure(FillText(et::kCannotCopy, {Shown(source), Shown(target)}));
  return Done(row);
}

std::string TEditorTestList::DeleteQuestion(int row) const {
  if (row < 0 || row >= Count()) return {};
  // The question names the file and the test's title.
  return FillText(et::kAskDelete, {Shown(Item(row).TestFileName), Item(row).Caption});
}

TListOutcome TEditorTestList::Delete(int row) {
  if (row < 0 || row >= Count()) return Failure({});
  const std::string file = Item(row).TestFileName;
  // A file already gone counts as deleted, so its row still goes.
  if (::unlink(file.c_str()) != 0 && errno != ENOENT)
    return Failure(FillText(et::kCannotDelete, {Shown(file)}));
  Remove(row);
  return Done(-1);
}

TListOutcome TEditorTestList::EnterPassword(int row, const std::string& password, bool keep) {
  if (row < 0 || row >= Count()) return Failure({});
  TListItemInfo item = Item(row);
  if (!test_.Open(item.TestFileName, password)) {
    // A wrong password and an unreadable test get different messages.
    if (test_.LastError() == zeNoPassword)
      return Outcome(TListOutcome::Failed, std::string(et::kPasswordWrong), et::kCaptionAttention,
                     TListOutcome::Warning);
    return Failure(FillText(et::kCannotRead, {ErrorText(test_)}), et::kCaptionFailure);
  }
  const std::string name = ExtractFileName(item.TestFileName);
  // The keeper keeps the password, and saves it only when `keep` is set.
  keeper_.SetPassword(name, password, keep);
  if (keep) keeper_.Save();
  TakeOpened(item);
  item.Icon = password.empty() ? tiOpen : tiPassKnown;
  // The title may have changed, so the item is placed again in sorted order.
  Remove(row);
  return Done(Insert(std::move(item)), std::string(et::kPasswordFits), et::kCaptionAttention,
              TListOutcome::Information);
}

TListOutcome TEditorTestList::UpdateAfterProperties(int row, const std::string& fileName,
                                                    const std::string& title) {
  if (row < 0 || row >= Count()) return Failure({});
  TListItemInfo item = Item(row);
  item.TestFileName = fileName;
  item.Caption = title;
  const std::string password = keeper_.GetPassword(ExtractFileName(fileName));
  if (test_.Open(fileName, password)) {
    TakeOpened(item);
    item.Icon = password.empty() ? tiOpen : tiPassKnown;
  } else {
    item.FileSize = ClampSize(test_.ArchiveSize());
    if (test_.LastError() == zeNoPassword) item.Icon = tiLocked;
  }
  Remove(row);
  const int placed = Insert(std::move(item));
  // The keeper is saved after each properties change; failing that is only a warning.
  if (!keeper_.Save())
    return Done(placed, std::string(et::kKeeperNotSaved), et::kCaptionError, TListOutcome::Warning);
  return Done(placed);
}

TListOutcome TEditorTestList::Refresh(int row) {
  if (row < 0 || row >= Count()) return Failure({});
  TListItemInfo item = Item(row);
  if (!test_.Open(item.TestFileName, keeper_.GetPassword(ExtractFileName(item.TestFileName))))
    return Failure(FillText(et::kCannotRead, {ErrorText(test_)}), et::kCaptionFailure);
  // Only the question count and size are read again; title and icon stay.
  item.TestQuestCount = test_.QuestCount();
  item.FileSize = ClampSize(test_.ArchiveSize());
  Remove(row);
  return Done(Insert(std::move(item)));
}

TListOutcome TEditorTestList::AddWritten(const std::string& fileName, bool withPassword) {
  TListItemInfo item;
  item.TestFileName = fileName;
  // The password comes from the keeper; a test that only lacks it is listed locked.
  const bool opened = test_.Open(fileName, keeper_.GetPassword(ExtractFileName(fileName)));
  if (!opened && test_.LastError() != zeNoPassword)
    return Failure(FillText(et::kCannotRead, {ErrorText(test_)}), et::kCaptionFailure);
  TakeOpened(item);
  item.Icon = !opened ? tiLocked : (withPassword ? tiPassKnown : tiOpen);
  // A row of the same file is replaced rather than doubled.
  RemoveFile(fileName);
  return Done(Insert(std::move(item)));
}

bool TEditorTestList::ReadComment(int row, std::string& comment) {
  // The comment is empty on every failure.
  comment.clear();
  if (row < 0 || row >= Count()) return false;
  const std::string& file = Item(row).TestFileName;
  if (!test_.Open(file, keeper_.GetPassword(ExtractFileName(file)))) return false;
  // The stored comment is passed through DecodeLineBreaks before it is returned.
  comment = DecodeLineBreaks(test_.GetTestInfo());
  return true;
}

}  // namespace orv
