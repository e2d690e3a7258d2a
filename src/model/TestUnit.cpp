#include "model/TestUnit.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <utility>

#include "model/ConstantsUnit.h"
#include "model/Cp1251.h"
#include "model/FileLock.h"
#include "model/IniText.h"
#include "model/QuestionFile.h"
#include "model/TestToolsUnit.h"
#include "model/UtilsUnit.h"

namespace orv {

namespace fs = std::filesystem;

namespace {

// Each process has a folder "P<pid>" of its own in the shared folder.
constexpr std::string_view kProcessFolderPrefix = "P";

std::string ParentOf(const std::string& folderWithSeparator) {
  return fs::path(folderWithSeparator).parent_path().parent_path().string();
}

// Base/_$ORV_NET/P<pid>/, made when missing. When "_$ORV_NET" belongs to
// another user (a shared temporary folder), "_$ORV_NET-<uid>" is used
// instead. No folder when neither can be made.
void MakeWorkFolder(const std::string& base, TWorkFolder& folder) {
  std::error_code ec;
  fs::create_directories(base, ec);
  const std::string root = IncludeBackslash(base);
  for (const std::string& shared :
       {root + std::string(kTestWorkFolder),
        root + std::string(kTestWorkFolder) + "-" + std::to_string(::geteuid())}) {
    if (!MakeOwnFolder(shared, 0755)) continue;
    if (folder.Make(shared, TWorkFolder::ProcessFolderName(kProcessFolderPrefix))) return;
  }
  folder.Assign({});
}

// A question entry of a change some of whose attachment files could not be
// read when they were added (so they were left out): the question forgets
// their entry names, which would name nothing in the test.
void ForgetUnreadAttachments(const std::set<std::string>& unread, const std::string& entryName,
                             std::string& questionBytes) {
  const std::string ext = ExtractFileExt(entryName);
  if (ext != kQuestionExtension && ext != kDisabledQuestionExtension) return;
  TTestQuestion q;
  if (!ReadQuestionBytes(questionBytes, q)) return;
  bool forgot = false;
  const auto forget = [&](std::string& file) {
    if (!unread.count(file)) return;
    file = std::string(kNoAttachFile);
    forgot = true;
  };
  forget(q.AttachFile);
  for (TTestAnswer& a : q.Answers) forget(a.AttachFile);
  std::string bytes;
  if (forgot && WriteQuestionBytes(q, bytes)) questionBytes = std::move(bytes);
}

}  // namespace

TZipTest::TZipTest() {
  base_ = TempFolder();
  workFolder_.Assign(IncludeBackslash(IncludeBackslash(base_ + std::string(kTestWorkFolder)) +
                                      TWorkFolder::ProcessFolderName(kProcessFolderPrefix)));
}

TZipTest::~TZipTest() {
  ReleaseWorkFolder();
}

void TZipTest::ReleaseWorkFolder() {
  if (!workFolder_.Remove()) return;
  // The shared "_$ORV_NET" goes too once no process uses it (fails otherwise).
  std::error_code ec;
  fs::remove(ParentOf(workFolder_.Path()), ec);
}

void TZipTest::SetTempBase(std::string_view base) {
  // The folders are per process, shared by the test objects of one base: an
  // object that has opened no test yet holds nothing in the folder it was
  // born with (another object's, maybe), so leaves it alone.
  if (!fileName_.empty()) ReleaseWorkFolder();
  base_ = std::string(base);
  MakeWorkFolder(base_, workFolder_);
  if (workFolder_.Path().empty()) return;
  workFolder_.Empty();
  TWorkFolder::RemoveDeadProcessFolders(ParentOf(workFolder_.Path()), kProcessFolderPrefix);
}

bool TZipTest::EnsureWorkFolder() {
  if (workFolder_.Path().empty()) return false;
  if (workFolder_.IsOwn() && IsOwnFolder(ParentOf(workFolder_.Path()))) return true;
  MakeWorkFolder(base_, workFolder_);
  return !workFolder_.Path().empty();
}

void TZipTest::Notify(int percent) {
  if (ProgressEnabled && OnProgress) OnProgress(percent);
}

void TZipTest::FailUnknown(std::string detail) {
  // Keeps a detail an earlier step of the operation gave.
  if (detail.empty()) detail = error_.detail();
  if (error_.ok())
    error_.Set(zeUnknown, std::move(detail));
  else
    error_.AddDetail(std::move(detail));
}

bool TZipTest::EnsureReader() {
  // Outside a change the reader stays on the archive the question list was
  // read from, however others change the file meanwhile: changes append
  // after its end record and rewrites rename a new file over it, so what it
  // read stays as it was, and a question the list names is always there.
  // (Reading from a newer directory by an older list found questions
  // renamed, deleted or replaced.) A change reads the file anew under its
  // lock, and the list with it.
  if (readerOk_ && changeDepth_ == 0) return true;
  return OpenReader(nullptr);
}

void TZipTest::ReopenWritten(const ZipWriter& writer) {
  readerOk_ = false;
  OpenReader(&writer.Entries());
  RememberListStamp();  // the list in memory is what was just written
}

void TZipTest::RememberListStamp() {
  listStamp_ = readerOk_ ? Stamp{dev_, ino_, size_, mtimeNs_} : Stamp{};
}

class TZipTest::ChangeScope {
 public:
  explicit ChangeScope(TZipTest& test) : test_(test) {
    if (test_.changeDepth_++ > 0) return;
    // Without a lock file (a read-only folder) the change goes on unlocked:
    // it could not replace the test there anyway.
    if (!test_.fileName_.empty()) test_.changeLock_.Lock(test_.fileName_, FileLock::Exclusive);
    test_.listChanged_ = test_.RefreshList();
  }
  ~ChangeScope() {
    if (--test_.changeDepth_ == 0) test_.changeLock_.Unlock();
  }
  ChangeScope(const ChangeScope&) = delete;
  ChangeScope& operator=(const ChangeScope&) = delete;

 private:
  TZipTest& test_;
};

bool TZipTest::RefreshList() {
  if (fileName_.empty() || !EnsureReader()) return false;
  if (Stamp{dev_, ino_, size_, mtimeNs_} == listStamp_) return false;
  std::string index;
  if (ExtractEntry(kIndexEntry, index, false) != ZipResult::Ok) return false;
  std::vector<Slot> fresh;
  for (std::string& line : SplitLines(index)) {
    const bool disabled = ExtractFileExt(line) == kDisabledQuestionExtension;
    fresh.push_back({std::move(line), ShowDisabled || !disabled});
  }
  RememberListStamp();
  const bool same = std::equal(fresh.begin(), fresh.end(), slots_.begin(), slots_.end(),
                               [](const Slot& a, const Slot& b) { return a.name == b.name; });
  if (same) return false;
  slots_ = std::move(fresh);
  RebuildVisible();
  return true;
}

int TZipTest::IndexOfName(const std::string& name) const {
  for (std::size_t i = 0; i < visible_.size(); ++i)
    if (slots_[visible_[i]].name == name) return static_cast<int>(i);
  return -1;
}

namespace {
constexpr std::string_view kChangedMeanwhile =
    "the test was changed by another program since it was read";
}  // namespace

bool TZipTest::LastChangeRaced() const {
  return !error_.ok() && error_.detail().starts_with(kChangedMeanwhile);
}

bool TZipTest::QuestionInRange(int index) {
  if (index >= 0 && index < QuestCount()) return true;
  error_.Set(zeIndexRange);
  return false;
}

bool TZipTest::PasswordRefused() {
  if (!EnsureReader()) return false;
  int asked = 0;
  for (const ZipEntryInfo& e : reader_.Entries()) {
    if (!e.Encrypted() || e.Name == kIndexEntry) continue;
    if (reader_.CheckPassword(e, password_) == ZipResult::WrongPassword) return true;
    if (++asked == 8) break;  // 256^-8: a passing password is the right one
  }
  return false;
}

std::vector<TZipTest::DamagedEntry> TZipTest::VerifyEntries() {
  std::vector<DamagedEntry> damaged;
  if (!EnsureReader()) {
    damaged.push_back({"", ZipResult::Damaged, reader_.LastDetail()});
    return damaged;
  }
  std::vector<const ZipEntryInfo*> entries;
  for (const ZipEntryInfo& e : reader_.Entries()) entries.push_back(&e);
  reader_.ExtractEach(entries, password_, [&](std::size_t i, ZipResult r, std::string&) {
    if (r != ZipResult::Ok) damaged.push_back({entries[i]->Name, r, reader_.LastDetail()});
    return true;
  });
  return damaged;
}

bool TZipTest::OpenReader(const std::vector<ZipEntryInfo>* written) {
  if (fileName_.empty()) return false;
  struct stat st;
  if (::stat(fileName_.c_str(), &st) != 0) {
    reader_.Close();
    readerOk_ = false;
    return false;
  }
  const auto mtimeOf = [](const struct stat& s) {
    return static_cast<std::int64_t>(s.st_mtim.tv_sec) * 1000000000 + s.st_mtim.tv_nsec;
  };
  if (readerOk_ && st.st_dev == dev_ && st.st_ino == ino_ && st.st_size == size_ &&
      mtimeOf(st) == mtimeNs_)
    return true;
  // The directory only: a damaged entry fails when it is read, and the rest
  // of the test stays usable (and its damaged question can be deleted).
  readerOk_ = reader_.Open(fileName_, kOrvSignatures, ZipOpenMode::DirectoryOnly) == ZipResult::Ok;
  // A writer that cut its file while it was read (a torn tail, an entry it
  // gave up) made no damage: the file, read once more, is whole.
  struct stat again;
  if (!readerOk_ && ::stat(fileName_.c_str(), &again) == 0 &&
      (again.st_ino != st.st_ino || again.st_size != st.st_size || mtimeOf(again) != mtimeOf(st))) {
    st = again;
    readerOk_ =
        reader_.Open(fileName_, kOrvSignatures, ZipOpenMode::DirectoryOnly) == ZipResult::Ok;
  }
  if (readerOk_ && written) reader_.AdoptWritten(*written);
  if (readerOk_) {
    dev_ = st.st_dev;
    ino_ = st.st_ino;
    size_ = st.st_size;
    mtimeNs_ = mtimeOf(st);
    reader_.SetProgress([this](int p) { Notify(p); });
  }
  return readerOk_;
}

ZipResult TZipTest::ExtractEntry(std::string_view name, std::string& out, bool setsCode) {
  out.clear();
  if (!EnsureReader()) {
    if (setsCode) error_.AddDetail(reader_.LastDetail());
    return ZipResult::Damaged;
  }
  const ZipEntryInfo* e = reader_.Find(name);
  if (!e) {
    if (setsCode) error_.AddDetail("no entry \"" + std::string(name) + "\"");
    return ZipResult::NotFound;
  }
  const ZipResult r = reader_.Extract(*e, password_, out);
  if (setsCode) NoteExtracted(r);
  return r;
}

void TZipTest::NoteExtracted(ZipResult r) {
  if (r == ZipResult::WrongPassword) error_.Set(zeNoPassword, reader_.LastDetail());
  if (r != ZipResult::Ok) error_.AddDetail(reader_.LastDetail());
}

bool TZipTest::Apply(Change& change) {
  // A test that cannot be read is never replaced by one made of the changes
  // alone: what it holds may still be rescued.
  if (fileName_.empty() || !EnsureReader()) {
    error_.AddDetail(fileName_.empty() ? "no test open" : reader_.LastDetail());
    return false;
  }
  // A file this process may not write in place (read-only in a folder it
  // may write) is replaced whole, as every change was before appending.
  if (!RoomFor(change)) return false;
  if (::access(fileName_.c_str(), W_OK) != 0) return RewriteChange(change);
  const ZipResult appended = AppendChange(change);
  // The appender took the reader over: a rewrite reads the directory again.
  if (appended == ZipResult::Damaged) return EnsureReader() && RewriteChange(change);
  if (appended != ZipResult::Ok) return false;
  RememberListStamp();  // the list in memory is what was just written
  // The change is stored; a compaction that fails leaves it so, only larger.
  if (readerOk_ && DeadBytes() > LiveBytes() && !Compact())
    error_.AddDetail("the test could not be compacted");
  return true;
}

ZipResult TZipTest::AppendChange(Change& change) {
  ZipAppender appender;
  appender.SetProgress([this](int p) { Notify(p); });
  // A torn tail (a change cut short, or a file cut in its last directory) is
  // cut off; a copy of the whole file is kept first, so that nothing is lost.
  // The reader has just been checked against the file (under the change's
  // lock), so the appender takes it over instead of reading the directory
  // again, and gives it back as committed.
  readerOk_ = false;
  ZipResult r = appender.Open(std::move(reader_),
                              [this](const ZipReader&) { return !CopyAside(fileName_).empty(); });
  const auto failed = [&](ZipResult code) {
    error_.AddDetail(appender.LastDetail());
    appender.Abort();
    return code;
  };
  if (r != ZipResult::Ok) return failed(r);
  // The directory this change writes: without deleted and replaced entries,
  // with renamed ones under their new names, then the added ones.
  for (const std::string& name : change.deletes) appender.Remove(name);
  for (const PendingAdd& a : change.adds) appender.Remove(a.name);
  for (const auto& [from, to] : change.renames) {
    const ZipEntryInfo* e = appender.Reader().Find(from);
    if (!e || !appender.Remove(from)) continue;
    if ((r = appender.CopyRaw(*e, to)) != ZipResult::Ok) return failed(r);
  }
  std::set<std::string> unread;  // attachment entries whose files could not be read
  for (PendingAdd& a : change.adds) {
    if (!unread.empty() && a.diskPath.empty()) ForgetUnreadAttachments(unread, a.name, a.data);
    a.result = a.diskPath.empty()
                   ? appender.Add(a.name, a.data, change.password, change.level)
                   : appender.AddFile(a.name, a.diskPath, change.password, change.level);
    a.sourceFailed = a.result != ZipResult::Ok && !a.diskPath.empty() && !appender.OutputFailed();
    if (a.sourceFailed) unread.insert(a.name);
    // A disk file that cannot be read is left out (the appender stays sound;
    // a failed write spoils it and Commit refuses). Entries from memory must
    // all go in.
    if (a.result == ZipResult::Damaged) return failed(ZipResult::Damaged);
    if (a.result != ZipResult::Ok && (a.diskPath.empty() || change.allFiles))
      return failed(a.result);
  }
  const std::string comment = change.comment ? *change.comment : appender.Reader().Comment();
  if ((r = appender.Commit(comment)) != ZipResult::Ok) return failed(r);
  reader_ = appender.TakeReader();
  struct stat st;
  if (reader_.IsOpen() && ::stat(fileName_.c_str(), &st) == 0) {
    readerOk_ = true;
    dev_ = st.st_dev;
    ino_ = st.st_ino;
    size_ = st.st_size;
    mtimeNs_ = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  }
  return ZipResult::Ok;
}

bool TZipTest::RoomFor(const Change& change) {
  // The entries after the change: those kept, and the added ones (a name
  // added again replaces its entry; a rename keeps the count).
  std::set<std::string> gone(change.deletes.begin(), change.deletes.end());
  std::set<std::string> added;
  for (const PendingAdd& a : change.adds) {
    added.insert(a.name);
    gone.insert(a.name);
  }
  std::size_t kept = reader_.Entries().size();
  for (const std::string& name : gone)
    if (reader_.Find(name)) --kept;
  return RoomForEntries(kept + added.size());
}

bool TZipTest::RoomForEntries(std::size_t entries) {
  if (entries <= zip::kMaxEntries) return true;
  error_.Set(zeTooManyEntries, "the test would hold " + std::to_string(entries) +
                                   " entries; an archive holds at most " +
                                   std::to_string(zip::kMaxEntries) +
                                   " (questions, attachments, INDEX.SYS and INFO.SYS)");
  return false;
}

bool TZipTest::RewriteChange(Change& change) {
  std::set<std::string> dropped(change.deletes.begin(), change.deletes.end());
  for (const PendingAdd& a : change.adds) dropped.insert(a.name);
  ZipWriter writer;
  writer.SetProgress([this](int p) { Notify(p); });
  if (writer.Begin(fileName_) != ZipResult::Ok) {
    error_.AddDetail(writer.LastDetail());
    return false;
  }
  for (const ZipEntryInfo& e : reader_.Entries()) {
    if (dropped.count(e.Name)) continue;
    std::string_view newName;
    for (const auto& [from, to] : change.renames)
      if (from == e.Name) newName = to;
    if (writer.CopyRaw(reader_, e, newName) != ZipResult::Ok) {
      error_.AddDetail(writer.LastDetail().empty() ? reader_.LastDetail() : writer.LastDetail());
      return false;
    }
  }
  std::set<std::string> unread;  // as in AppendChange
  for (PendingAdd& a : change.adds) {
    if (!unread.empty() && a.diskPath.empty()) ForgetUnreadAttachments(unread, a.name, a.data);
    a.result = a.diskPath.empty()
                   ? writer.Add(a.name, a.data, change.password, change.level)
                   : writer.AddFile(a.name, a.diskPath, change.password, change.level);
    a.sourceFailed = a.result != ZipResult::Ok && !a.diskPath.empty() && !writer.OutputFailed();
    if (a.sourceFailed) unread.insert(a.name);
    // As in AppendChange.
    if (a.result != ZipResult::Ok && (a.diskPath.empty() || change.allFiles)) {
      error_.AddDetail(writer.LastDetail());
      return false;
    }
  }
  const std::string comment = change.comment ? *change.comment : reader_.Comment();
  if (writer.Commit(comment) != ZipResult::Ok) {
    error_.AddDetail(writer.LastDetail());
    return false;
  }
  ReopenWritten(writer);
  return true;
}

bool TZipTest::Compact() {
  Change none;
  return EnsureReader() && RewriteChange(none);
}

std::uint64_t TZipTest::LiveBytes() const {
  if (!readerOk_) return 0;
  std::uint64_t live = reader_.ValidEnd() - reader_.DirectoryOffset();
  for (const ZipEntryInfo& e : reader_.Entries()) {
    // The local header's extra field is known once the header was read;
    // this suite's writers write none.
    live += e.DataOffset != 0 ? e.DataOffset - e.LocalHeaderOffset
                              : zip::kLocalHeaderSize + e.Name.size();
    live += e.DataSize;
    if (e.HasDataDescriptor()) live += 16;
  }
  return live;
}

std::uint64_t TZipTest::DeadBytes() {
  if (!EnsureReader()) return 0;
  const std::uint64_t live = LiveBytes();
  return reader_.FileSize() > live ? reader_.FileSize() - live : 0;
}

bool TZipTest::SaveCompactCopy(std::string_view target) {
  error_.Clear();
  if (!EnsureReader()) {
    FailUnknown(reader_.LastDetail());
    return false;
  }
  std::error_code ec;
  if (fs::equivalent(fileName_, target, ec)) {
    error_.Set(zeReadWrite, "a compact copy cannot replace the test itself");
    return false;
  }
  // The reader's file stays what it was while it is copied: changes append
  // after its end record, and a compaction renames a new file over it.
  ZipWriter writer;
  writer.SetProgress([this](int p) { Notify(p); });
  if (writer.Begin(std::string(target)) != ZipResult::Ok) {
    error_.Set(zeReadWrite, writer.LastDetail());
    return false;
  }
  for (const ZipEntryInfo& e : reader_.Entries())
    if (writer.CopyRaw(reader_, e) != ZipResult::Ok) {
      if (writer.LastDetail().empty())
        FailUnknown(reader_.LastDetail());
      else
        error_.Set(zeReadWrite, writer.LastDetail());
      return false;
    }
  if (writer.Commit(reader_.Comment()) != ZipResult::Ok) {
    error_.Set(zeReadWrite, writer.LastDetail());
    return false;
  }
  return true;
}

std::string TZipTest::IndexText() const {
  std::string text;
  for (const Slot& s : slots_) {
    text += s.name;
    text += "\r\n";
  }
  return text;
}

std::string TZipTest::InfoText() {
  std::string text;
  if (ExtractEntry(kInfoEntry, text, false) != ZipResult::Ok) text.clear();
  return text;
}

void TZipTest::RebuildVisible() {
  visible_.clear();
  for (std::size_t i = 0; i < slots_.size(); ++i)
    if (slots_[i].visible) visible_.push_back(i);
}

std::vector<std::string> TZipTest::QuestionNames() const {
  std::vector<std::string> names;
  for (std::size_t i : visible_) names.push_back(slots_[i].name);
  return names;
}

bool TZipTest::CreateNew(std::string_view fileName, std::string_view password) {
  fileName_ = std::string(fileName);
  password_ = std::string(kTestPasswordPrefix) + std::string(password);
  slots_.clear();
  visible_.clear();
  readerOk_ = false;
  reader_.Close();
  EnsureWorkFolder();
  IniText info;
  info.WriteInteger(kInfoMainSection, kPackLevelKey, packLevel_);
  // Written whole over whatever the file held (nothing of it is kept).
  ZipWriter writer;
  writer.SetProgress([this](int p) { Notify(p); });
  const bool ok = writer.Begin(fileName_) == ZipResult::Ok &&
                  writer.Add(kIndexEntry, "", password_, packLevel_) == ZipResult::Ok &&
                  writer.Add(kInfoEntry, info.Text(), password_, packLevel_) == ZipResult::Ok &&
                  writer.Commit("") == ZipResult::Ok;
  // The code says why a failed creation failed (the writer's detail).
  if (ok)
    error_.Clear();
  else
    error_.Set(zeReadWrite, writer.LastDetail());
  EnsureReader();
  RememberListStamp();
  return ok;
}

bool TZipTest::Open(std::string_view fileName, std::string_view password) {
  slots_.clear();
  visible_.clear();
  error_.Clear();
  fileName_ = std::string(fileName);
  password_ = std::string(kTestPasswordPrefix) + std::string(password);
  EnsureWorkFolder();
  readerOk_ = false;
  if (!EnsureReader()) {
    error_.Set(zeBadArchive, reader_.LastDetail());
    return false;
  }
  std::string index;
  const ZipResult indexRead = ExtractEntry(kIndexEntry, index);
  if (indexRead == ZipResult::Damaged && PasswordRefused()) {
    // A wrong password passes one check byte in 256: the other entries'
    // check bytes tell a wrong password from a damaged index.
    error_.Set(zeNoPassword, "index unreadable and the password refused by other entries");
    return false;
  }
  if (indexRead != ZipResult::Ok) {
    FailUnknown();
    return false;
  }
  for (std::string& line : SplitLines(index)) {
    const bool disabled = ExtractFileExt(line) == kDisabledQuestionExtension;
    slots_.push_back({std::move(line), ShowDisabled || !disabled});
  }
  RebuildVisible();
  RememberListStamp();
  std::int32_t level = 0;
  ParseIniInteger(ReadMainValue(kPackLevelKey, "0"), level);
  packLevel_ = ClampLevel(level);
  return true;
}

void TZipTest::ReadQuestion(int index, TTestQuestion& q) {
  error_.Clear();
  if (!QuestionInRange(index)) return;
  EnsureWorkFolder();
  if (CleanTempOnRead) workFolder_.Empty();
  std::string bytes;
  const std::string& entryName = slots_[SlotOf(index)].name;
  const ZipResult read = ExtractEntry(entryName, bytes);
  if (!TakeQuestion(read, entryName, bytes, q) || !ExtractAttaches) return;
  std::vector<std::pair<const ZipEntryInfo*, std::string>> files;
  AttachmentPaths(q, files);
  for (const auto& [e, path] : files)
    if (reader_.ExtractToFile(*e, password_, path) == ZipResult::WrongPassword)
      error_.Set(zeNoPassword);
}

bool TZipTest::TakeQuestion(ZipResult read, const std::string& entryName, const std::string& bytes,
                            TTestQuestion& q) {
  if (read == ZipResult::Damaged && error_.ok()) {
    // The entry's data is damaged (its check byte took the password).
    error_.Set(zeBadQuestion, reader_.LastDetail());
    return false;
  }
  if (read != ZipResult::Ok) {
    FailUnknown();
    return false;
  }
  if (!ReadQuestionBytes(bytes, q)) {
    error_.Set(zeBadQuestion, "entry \"" + entryName + "\": not a question file");
    return false;
  }
  return true;
}

void TZipTest::AttachmentPaths(TTestQuestion& q,
                               std::vector<std::pair<const ZipEntryInfo*, std::string>>& files) {
  const auto extract = [&](std::string& attachFile) {
    if (attachFile == kNoAttachFile) return;
    // The name comes from the question file: it is used as a file name only
    // when it could be an entry's name.
    if (!IsSafeEntryName(attachFile)) {
      attachFile = std::string(kNoAttachFile);
      return;
    }
    const std::string path = workFolder_.Path() + attachFile;
    if (!workFolder_.Path().empty() && readerOk_)
      if (const ZipEntryInfo* e = reader_.Find(attachFile)) files.emplace_back(e, path);
    attachFile = path;
  };
  extract(q.AttachFile);
  for (TTestAnswer& a : q.Answers) extract(a.AttachFile);
}

void TZipTest::ReadQuestions(int first, int count,
                             const std::function<bool(int index, TTestQuestion& q)>& each) {
  for (int index = first; index < first + count; index += 2) {
    const int n = std::min(2, first + count - index);
    TTestQuestion q[2];
    TErrorValue<TZipErrorCode> errors[2];
    // The pair's question entries; a question out of range, or one whose
    // entry cannot be found, is read alone (ReadQuestion says what failed).
    std::vector<const ZipEntryInfo*> entries;
    const bool paired = n == 2 && index >= 0 && index + 1 < QuestCount() && EnsureReader() && [&] {
      for (int k = 0; k < 2; ++k) {
        const ZipEntryInfo* e = reader_.Find(slots_[SlotOf(index + k)].name);
        if (!e) return false;
        entries.push_back(e);
      }
      return true;
    }();
    if (!paired) {
      for (int k = 0; k < n; ++k) {
        ReadQuestion(index + k, q[k]);
        if (!each(index + k, q[k])) return;
      }
      continue;
    }
    EnsureWorkFolder();
    if (CleanTempOnRead) workFolder_.Empty();
    std::vector<std::pair<const ZipEntryInfo*, std::string>> files;
    std::vector<int> owner;  // the question (0 or 1) of each file
    reader_.ExtractEach(entries, password_, [&](std::size_t k, ZipResult r, std::string& bytes) {
      error_.Clear();
      NoteExtracted(r);
      if (TakeQuestion(r, entries[k]->Name, bytes, q[k]) && ExtractAttaches) {
        AttachmentPaths(q[k], files);
        owner.resize(files.size(), static_cast<int>(k));
      }
      errors[k] = error_;
      return true;
    });
    std::vector<const ZipEntryInfo*> attached;
    for (const auto& file : files) attached.push_back(file.first);
    reader_.ExtractEach(attached, password_, [&](std::size_t k, ZipResult r, std::string& bytes) {
      if (reader_.SaveExtracted(r, bytes, files[k].second) == ZipResult::WrongPassword)
        errors[owner[k]].Set(zeNoPassword);
      return true;
    });
    for (int k = 0; k < 2; ++k) {
      error_ = errors[k];
      if (!each(index + k, q[k])) return;
    }
  }
}

std::vector<std::string> TZipTest::StoredAttachments(const std::string& questionEntry) {
  std::vector<std::string> names;
  std::string bytes;
  TTestQuestion old;
  // A new question has no entry yet: that is no failure to tell.
  if (ExtractEntry(questionEntry, bytes, false) != ZipResult::Ok || !ReadQuestionBytes(bytes, old))
    return names;
  const auto take = [&](const std::string& name) {
    if (name != kNoAttachFile && name != questionEntry && name != kIndexEntry &&
        name != kInfoEntry && reader_.Find(name))
      names.push_back(name);
  };
  take(old.AttachFile);
  for (const TTestAnswer& a : old.Answers) take(a.AttachFile);
  return names;
}

bool TZipTest::PrepareQuestion(const std::string& entryName, TTestQuestion q, Change& change,
                               std::vector<std::size_t>& attachAdds,
                               std::set<std::string>* takenNames) {
  // The attachments of the question stored here now go, except one the new
  // question names again by its bare entry name (written back as read).
  const std::vector<std::string> old = StoredAttachments(entryName);
  std::set<std::string> kept;
  std::vector<std::string*> files;
  files.push_back(&q.AttachFile);
  for (TTestAnswer& a : q.Answers) files.push_back(&a.AttachFile);
  for (std::string* f : files)
    if (std::find(old.begin(), old.end(), *f) != old.end()) kept.insert(*f);
  for (const std::string& name : old)
    if (!kept.count(name)) change.deletes.push_back(name);

  // New entry names for attachments on disk, unique in the archive.
  std::set<std::string> ownTaken;
  if (!takenNames) {
    if (EnsureReader())
      for (const ZipEntryInfo& e : reader_.Entries()) ownTaken.insert(e.Name);
    for (const std::string& d : change.deletes) ownTaken.erase(d);
    for (const PendingAdd& a : change.adds) ownTaken.insert(a.name);
  }
  std::set<std::string>& taken = takenNames ? *takenNames : ownTaken;
  taken.insert(entryName);
  for (std::string* f : files) {
    if (kept.count(*f)) continue;
    std::error_code ec;
    if (*f == kNoAttachFile || f->empty() || !fs::is_regular_file(*f, ec)) {
      *f = std::string(kNoAttachFile);
      continue;
    }
    if (::access(f->c_str(), R_OK) != 0) {
      // There but unreadable: the question is stored without it, or not
      // at all when every file must go in.
      error_.Set(zeAttachFailed, "cannot read " + *f);
      if (change.allFiles) return false;
      *f = std::string(kNoAttachFile);
      continue;
    }
    std::string name;
    // At least 4 random characters: 1.7 million names, so the draws end.
    for (int draw = 0; draw < 100000; ++draw) {
      name = NewAttachEntryName(ExtractFileName(*f));
      if (!taken.count(name) && IsSafeEntryName(name)) break;
      name.clear();
    }
    if (name.empty()) {
      error_.Set(zeAttachFailed, "no free entry name for " + *f);
      if (change.allFiles) return false;
      *f = std::string(kNoAttachFile);
      continue;
    }
    taken.insert(name);
    PendingAdd add;
    add.name = name;
    add.diskPath = *f;
    attachAdds.push_back(change.adds.size());
    change.adds.push_back(std::move(add));
    *f = name;
  }
  std::string bytes;
  if (!WriteQuestionBytes(q, bytes)) {
    error_.Set(zeReadWrite, "the question cannot be written as a question file");
    return false;
  }
  // After its attachments: one whose file then fails to be read is taken
  // out of the question again as the change is written.
  AddWholeEntry(change, entryName, std::move(bytes));
  return true;
}

void TZipTest::AddWholeEntry(Change& change, std::string_view name, std::string data) const {
  PendingAdd add;
  add.name = std::string(name);
  add.data = std::move(data);
  change.adds.push_back(std::move(add));
  change.password = password_;
  change.level = packLevel_;
}

bool TZipTest::ApplyQuestionChange(Change& change, const std::vector<std::size_t>& attachAdds) {
  change.password = password_;
  change.level = packLevel_;
  if (!Apply(change)) {
    // An attachment file that every file must be read from, but could not
    // (a failed write of the archive stays code 2).
    if (change.allFiles)
      for (std::size_t i : attachAdds)
        if (change.adds[i].sourceFailed) error_.Set(zeAttachFailed);
    FailUnknown();
    return false;
  }
  // An attachment file that failed while it was being read (it was readable
  // a moment before) is left out of the archive, and out of its question.
  for (std::size_t i : attachAdds)
    if (change.adds[i].result != ZipResult::Ok) {
      if (error_.code() != zeAttachFailed)
        error_.Set(zeAttachFailed, "left out, cannot be read: " + change.adds[i].diskPath);
    }
  return true;
}

void TZipTest::ChangeQuestion(int index, const std::function<void(std::size_t slot)>& change) {
  error_.Clear();
  if (!QuestionInRange(index)) return;
  const std::string name = slots_[SlotOf(index)].name;
  ChangeScope scope(*this);
  if (listChanged_ && (index = IndexOfName(name)) < 0) {
    error_.Set(zeUnknown, std::string(kChangedMeanwhile) + ": question " + name + " is gone");
    return;
  }
  EnsureWorkFolder();
  change(SlotOf(index));
}

void TZipTest::WriteQuestion(int index, TTestQuestion q) {
  ChangeQuestion(index, [&](std::size_t slot) {
    Change change;
    change.allFiles = true;
    std::vector<std::size_t> attachAdds;
    if (!PrepareQuestion(slots_[slot].name, std::move(q), change, attachAdds)) return;
    ApplyQuestionChange(change, attachAdds);
  });
}

void TZipTest::AddQuestion(TTestQuestion q) {
  ChangeScope scope(*this);
  InsertQuestion(std::move(q), QuestCount());
}

void TZipTest::AddQuestions(std::vector<TTestQuestion> questions) {
  error_.Clear();
  ChangeScope scope(*this);
  EnsureWorkFolder();
  // Every name the archive and this change use, so that each new name is
  // drawn against all of them at once.
  std::set<std::string> taken;
  if (EnsureReader())
    for (const ZipEntryInfo& e : reader_.Entries()) taken.insert(e.Name);
  for (const Slot& s : slots_) taken.insert(s.name);
  // Refused before any question is prepared when the archive cannot hold
  // them: each question is an entry, and so is each attachment it names.
  std::size_t entries = taken.size() + (reader_.Find(kIndexEntry) ? 0 : 1);
  for (const TTestQuestion& q : questions) {
    entries += 1;
    std::error_code ec;
    const auto attached = [&](const std::string& f) {
      return f != kNoAttachFile && !f.empty() && fs::is_regular_file(f, ec);
    };
    entries += attached(q.AttachFile);
    for (const TTestAnswer& a : q.Answers) entries += attached(a.AttachFile);
  }
  if (!RoomForEntries(entries)) {
    Notify(100);
    return;
  }
  const std::vector<Slot> before = slots_;
  Change change;
  std::vector<std::size_t> attachAdds;
  bool ok = true;
  for (std::size_t i = 0; ok && i < questions.size(); ++i) {
    std::string name;
    do name = NewQuestionEntryName();
    while (taken.count(name));
    slots_.push_back(Slot{name, true});
    ok = PrepareQuestion(name, std::move(questions[i]), change, attachAdds, &taken);
    Notify(static_cast<int>((i + 1) * 90 / questions.size()));
  }
  RebuildVisible();
  if (ok) {
    AddWholeEntry(change, kIndexEntry, IndexText());
    ok = ApplyQuestionChange(change, attachAdds);
  }
  if (!ok) {  // nothing was written: the list stays as the archive has it
    slots_ = before;
    RebuildVisible();
  }
  Notify(100);
}

void TZipTest::InsertQuestion(TTestQuestion q, int position) {
  error_.Clear();
  ChangeScope scope(*this);
  if (position < 0 || position > QuestCount()) {
    error_.Set(zeIndexRange, listChanged_ ? std::string(kChangedMeanwhile) : std::string());
    return;
  }
  EnsureWorkFolder();
  std::string name;
  const auto inList = [&](const std::string& n) {
    return std::any_of(slots_.begin(), slots_.end(), [&](const Slot& s) { return s.name == n; });
  };
  do name = NewQuestionEntryName();
  while (inList(name));
  // The slot goes before the question now at `position`, or at the end.
  const std::size_t slot = position < QuestCount() ? SlotOf(position) : slots_.size();
  const std::vector<Slot> before = slots_;
  slots_.insert(slots_.begin() + static_cast<std::ptrdiff_t>(slot), Slot{name, true});
  RebuildVisible();
  // Index and question in one new archive.
  Change change;
  std::vector<std::size_t> attachAdds;
  bool ok = PrepareQuestion(name, std::move(q), change, attachAdds);
  if (ok) {
    AddWholeEntry(change, kIndexEntry, IndexText());
    ok = ApplyQuestionChange(change, attachAdds);
  }
  if (!ok) {  // nothing was written: the list stays as the archive has it
    slots_ = before;
    RebuildVisible();
  }
}

void TZipTest::DeleteQuestion(int index) {
  error_.Clear();
  if (!QuestionInRange(index)) return;
  const std::string name = slots_[SlotOf(index)].name;
  ChangeScope scope(*this);
  if (listChanged_ && (index = IndexOfName(name)) < 0) return;  // deleted already
  EnsureWorkFolder();
  const std::size_t slot = SlotOf(index);
  Change change;
  change.deletes = StoredAttachments(name);
  change.deletes.push_back(name);
  std::vector<Slot> after = slots_;
  after.erase(after.begin() + static_cast<std::ptrdiff_t>(slot));
  const std::vector<Slot> before = std::exchange(slots_, after);
  AddWholeEntry(change, kIndexEntry, IndexText());
  if (!Apply(change)) {
    slots_ = before;
    FailUnknown();
  }
  RebuildVisible();
}

void TZipTest::MoveQuestion(int from, int to) {
  if (from == to) return;
  error_.Clear();
  if (from < 0 || from >= QuestCount() || to < 0 || to >= QuestCount()) {
    error_.Set(zeIndexRange);
    return;
  }
  ChangeScope scope(*this);
  if (listChanged_) {
    error_.Set(zeUnknown, std::string(kChangedMeanwhile));
    return;
  }
  // Move among the visible slots; hidden slots keep their places.
  std::vector<std::string> names = QuestionNames();
  std::string moved = names[static_cast<std::size_t>(from)];
  names.erase(names.begin() + from);
  names.insert(names.begin() + to, std::move(moved));
  const std::vector<Slot> before = slots_;
  for (std::size_t i = 0; i < visible_.size(); ++i) slots_[visible_[i]].name = names[i];
  WriteIndex();
  if (!error_.ok()) slots_ = before;  // the archive kept the old order
}

bool TZipTest::IsQuestionEnabled(int index) const {
  return index >= 0 && index < QuestCount() &&
         ExtractFileExt(slots_[SlotOf(index)].name) == kQuestionExtension;
}

void TZipTest::SetQuestionEnabled(int index, bool enabled) {
  ChangeQuestion(index, [&](std::size_t slot) {
    Slot& s = slots_[slot];
    const std::string oldName = s.name;
    const std::string newName =
        ChangeExtension(oldName, enabled ? kQuestionExtension : kDisabledQuestionExtension);
    Change change;
    if (newName != oldName && EnsureReader() && reader_.Find(oldName)) {
      change.renames.emplace_back(oldName, newName);
      if (reader_.Find(newName)) change.deletes.push_back(newName);  // renaming replaces
    }
    s.name = newName;
    AddWholeEntry(change, kIndexEntry, IndexText());
    if (!Apply(change)) {
      s.name = oldName;
      FailUnknown();
    }
  });
}

void TZipTest::WriteIndex() {
  ChangeScope scope(*this);
  if (listChanged_) {
    // Writing this list would undo the other program's change.
    FailUnknown(std::string(kChangedMeanwhile));
    return;
  }
  EnsureWorkFolder();
  Change change;
  AddWholeEntry(change, kIndexEntry, IndexText());
  if (!Apply(change)) FailUnknown();
}

void TZipTest::ReadSettings(TTestSettings& s) {
  EnsureWorkFolder();
  const IniText ini(InfoText());
  const TTestSettings d;
  const std::string_view sec = kTestSettingsSection;
  s.GlobalTimeLimit = ini.ReadInteger(sec, kTestSettingsKeys[0], d.GlobalTimeLimit);
  s.TimeLimitForAlTest = ini.ReadBool(sec, kTestSettingsKeys[1], d.TimeLimitForAlTest);
  s.NoLimitForInput = ini.ReadBool(sec, kTestSettingsKeys[2], d.NoLimitForInput);
  s.QuestsCount = ini.ReadInteger(sec, kTestSettingsKeys[3], d.QuestsCount);
  s.QuestsByOrder = ini.ReadBool(sec, kTestSettingsKeys[4], d.QuestsByOrder);
  s.AnswersByOrder = ini.ReadBool(sec, kTestSettingsKeys[5], d.AnswersByOrder);
  s.ShowRightAnswer = ini.ReadInteger(sec, kTestSettingsKeys[6], d.ShowRightAnswer);
  s.MissedCount = ini.ReadInteger(sec, kTestSettingsKeys[7], d.MissedCount);
}

void TZipTest::WriteSettings(const TTestSettings& s) {
  error_.Clear();
  ChangeScope scope(*this);
  EnsureWorkFolder();
  IniText ini(InfoText());
  const std::string_view sec = kTestSettingsSection;
  ini.WriteInteger(sec, kTestSettingsKeys[0], s.GlobalTimeLimit);
  ini.WriteBool(sec, kTestSettingsKeys[1], s.TimeLimitForAlTest);
  ini.WriteBool(sec, kTestSettingsKeys[2], s.NoLimitForInput);
  ini.WriteInteger(sec, kTestSettingsKeys[3], s.QuestsCount);
  ini.WriteBool(sec, kTestSettingsKeys[4], s.QuestsByOrder);
  ini.WriteBool(sec, kTestSettingsKeys[5], s.AnswersByOrder);
  ini.WriteInteger(sec, kTestSettingsKeys[6], s.ShowRightAnswer);
  ini.WriteInteger(sec, kTestSettingsKeys[7], s.MissedCount);
  Change change;
  AddWholeEntry(change, kInfoEntry, ini.Text());
  if (!Apply(change)) FailUnknown();
}

std::string TZipTest::ReadMainValue(std::string_view name, std::string_view defaultValue) {
  EnsureWorkFolder();
  return IniText(InfoText()).ReadString(kInfoMainSection, name, defaultValue);
}

bool TZipTest::WriteMainValue(std::string_view name, std::string_view value) {
  ChangeScope scope(*this);
  EnsureWorkFolder();
  IniText ini(InfoText());
  ini.WriteString(kInfoMainSection, name, value);
  Change change;
  AddWholeEntry(change, kInfoEntry, ini.Text());
  return Apply(change);
}

std::string TZipTest::GetCaption() {
  return EnsureReader() ? reader_.Comment() : std::string();
}

bool TZipTest::SetCaption(std::string_view text) {
  ChangeScope scope(*this);
  EnsureWorkFolder();
  Change change;
  const std::string comment(text.substr(0, std::min<std::size_t>(text.size(), 0xFFFF)));
  change.comment = &comment;
  return Apply(change);
}

bool TZipTest::Repack(std::string_view password, int packLevel) {
  error_.Clear();
  if (!EnsureWorkFolder()) {
    error_.Set(zeReadWrite);
    return false;
  }
  ChangeScope scope(*this);
  packLevel = ClampLevel(packLevel);
  const std::string newPassword = std::string(kTestPasswordPrefix) + std::string(password);
  if (!EnsureReader()) {
    FailUnknown(reader_.LastDetail());
    return false;
  }
  // Every entry is decrypted and inflated, then stored again under the new
  // password and level; "PackLevel" of "INFO.SYS" is changed on the way, so
  // the whole repack is one new archive.
  ZipWriter writer;
  writer.SetProgress([this](int p) { Notify(p); });
  if (writer.Begin(fileName_) != ZipResult::Ok) {
    error_.Set(zeReadWrite, writer.LastDetail());
    return false;
  }
  bool sawInfo = false;
  bool failed = false;
  std::vector<const ZipEntryInfo*> entries;
  for (const ZipEntryInfo& e : reader_.Entries()) entries.push_back(&e);
  reader_.ExtractEach(entries, password_, [&](std::size_t i, ZipResult r, std::string& data) {
    const ZipEntryInfo& e = *entries[i];
    if (r != ZipResult::Ok) {
      if (r == ZipResult::WrongPassword) error_.Set(zeNoPassword);
      FailUnknown(reader_.LastDetail());
      failed = true;
      return false;
    }
    if (e.Name == kInfoEntry) {
      IniText ini(data);
      ini.WriteInteger(kInfoMainSection, kPackLevelKey, packLevel);
      data = ini.Text();
      sawInfo = true;
    }
    if (writer.Add(e.Name, data, newPassword, packLevel) != ZipResult::Ok) {
      FailUnknown(writer.LastDetail());
      failed = true;
      return false;
    }
    return true;
  });
  if (failed) return false;
  if (!sawInfo) {
    IniText ini;
    ini.WriteInteger(kInfoMainSection, kPackLevelKey, packLevel);
    if (writer.Add(kInfoEntry, ini.Text(), newPassword, packLevel) != ZipResult::Ok) {
      FailUnknown();
      return false;
    }
  }
  if (writer.Commit(reader_.Comment()) != ZipResult::Ok) {
    error_.Set(zeReadWrite, writer.LastDetail());
    return false;
  }
  password_ = newPassword;
  packLevel_ = packLevel;
  readerOk_ = false;
  EnsureReader();
  RememberListStamp();
  return true;
}

void TZipTest::SetPackLevel(int level) {
  packLevel_ = ClampLevel(level);
}

std::uint64_t TZipTest::ArchiveSize() const {
  std::error_code ec;
  const auto size = fs::file_size(fileName_, ec);
  return ec ? 0 : size;
}

int TZipTest::CompressionRatio() {
  if (!EnsureReader() || reader_.Entries().empty()) return 0;
  std::uint64_t sum = 0;
  for (const ZipEntryInfo& e : reader_.Entries()) sum += e.UncompressedSize;
  const std::uint64_t size = ArchiveSize();
  if (size == 0 || sum == 0) return 0;
  // size * 100 / sum, rounded to the nearest integer, halves to even.
  const std::uint64_t scaled = size * 100;
  std::uint64_t q = scaled / sum;
  const std::uint64_t r = scaled % sum;
  if (2 * r > sum || (2 * r == sum && (q & 1))) ++q;
  return static_cast<int>(std::min<std::uint64_t>(q, INT32_MAX));
}

void TZipTest::ExtractAttachmentsTo(std::string_view folder) {
  error_.Clear();
  std::error_code ec;
  if (folder.empty() || !fs::is_directory(folder, ec)) return;
  if (!EnsureReader()) {
    FailUnknown();
    return;
  }
  const std::string base = IncludeBackslash(folder);
  std::vector<const ZipEntryInfo*> attachments;
  for (const ZipEntryInfo& e : reader_.Entries()) {
    const std::string ext = ExtractFileExt(e.Name);
    if (SameTextLatin(ext, kQuestionExtension) || ext == kDisabledQuestionExtension ||
        SameTextLatin(e.Name, kIndexEntry) || SameTextLatin(e.Name, kInfoEntry))
      continue;
    attachments.push_back(&e);
  }
  // Decoded two at a time, as ReadQuestions reads attachments.
  reader_.ExtractEach(attachments, password_, [&](std::size_t i, ZipResult r, std::string& bytes) {
    r = reader_.SaveExtracted(r, bytes, base + attachments[i]->Name);
    if (r == ZipResult::WrongPassword) error_.Set(zeNoPassword);
    if (r != ZipResult::Ok) FailUnknown(reader_.LastDetail());
    return true;
  });
}

void TZipTest::ClearTemp() {
  if (EnsureWorkFolder()) workFolder_.Empty();
}

}  // namespace orv
