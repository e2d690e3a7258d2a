#pragma once
// TZipTest: one test archive (".ts2") and every operation the programs perform
// on it. Failures are not exceptions: each operation leaves its result in
// LastError (a TZipErrorCode); ZipErrorText turns it into the Russian text.
//
// A change of the archive costs what it changes, not what the test holds: its
// new entries and a new directory are appended after the archive, and only
// the new end record, flushed last, makes them part of it. Until then readers
// (and a crash) see the previous archive whole; bytes after its end record are
// a torn tail, ignored and cut by the next change. The entries a change
// replaces stay in the file as dead bytes. When they outweigh the live
// content, the archive is rewritten whole beside the old one and renamed
// over it (so are Repack and the compact copies for export), with unchanged
// entries copied as their stored bytes. Question files and "INFO.SYS" are
// handled in memory; attachments extracted for display are real files in the
// working folder.

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "model/ConstantsUnit.h"
#include "model/Error.h"
#include "model/FileLock.h"
#include "model/TestTypes.h"
#include "model/WorkFolder.h"
#include "model/ZipArchive.h"

namespace orv {

enum TZipErrorCode : std::uint8_t {
  zeNone = 0,
  zeAttachFailed = 1,  // an attachment file could not be added
  zeUnknown = 2,       // an extraction or addition failed for another reason
  zeBadArchive = 3,    // the archive's directory cannot be read
  zeIndexRange = 4,    // a question index is out of range
  zeNoPassword = 5,    // an entry was refused: wrong password
  zeReadWrite = 6,     // a working file or folder could not be written or made
  zeBadQuestion = 7,   // an extracted question file is damaged
  // The change would leave more entries than the archive's end record can
  // count (65,535): refused before anything is written.
  zeTooManyEntries = 8,
};

class TZipTest {
 public:
  // Working folder "_$ORV_NET" in the system's temporary folder (a folder of
  // this process inside it), pack level 6, flags at their defaults.
  TZipTest();
  // Empties and removes the working folder.
  ~TZipTest();
  TZipTest(const TZipTest&) = delete;
  TZipTest& operator=(const TZipTest&) = delete;

  bool ShowDisabled = false;     // the index also lists disabled (".!!!") questions
  bool ProgressEnabled = true;   // progress is passed to OnProgress
  bool CleanTempOnRead = false;  // ReadQuestion empties the working folder first
  bool ExtractAttaches = false;  // ReadQuestion also extracts the attachments
  std::function<void(int percent)> OnProgress;

  // The code of the last operation that reports one (the text a user reads
  // comes from ZipErrorText), and what exactly failed, for a developer.
  std::uint8_t LastError() const { return error_.code(); }
  const std::string& LastErrorDetail() const { return error_.detail(); }
  const TErrorValue<TZipErrorCode>& Error() const { return error_; }
  // Whether the last change was refused because another program changed the
  // test since this object read its list: nothing was written, and the same
  // change on the test as it is now may succeed.
  bool LastChangeRaced() const;

  // The working folder becomes Base/_$ORV_NET/<this process>/; the old one is
  // emptied and removed, the new one emptied or created. When it cannot be
  // created, the working folder is the empty path and nothing is extracted.
  void SetTempBase(std::string_view base);
  // The working folder, with a trailing separator (or empty).
  const std::string& WorkFolder() const { return workFolder_.Path(); }

  // A new test holding an empty "INDEX.SYS" and "INFO.SYS" with "PackLevel".
  // Returns whether the file was written; a failure sets code 6 and says
  // what failed in the detail.
  bool CreateNew(std::string_view fileName, std::string_view password);
  bool Open(std::string_view fileName, std::string_view password);
  int QuestCount() const { return static_cast<int>(visible_.size()); }
  // The entry names of the question list, in index order.
  std::vector<std::string> QuestionNames() const;
  // The entry name of one question (0 to QuestCount() - 1), without copying the list.
  const std::string& QuestionName(int index) const { return slots_[SlotOf(index)].name; }

  void ReadQuestion(int index, TTestQuestion& q);
  // Reads the questions `first` to `first + count - 1` as ReadQuestion reads
  // each (the attachments too with ExtractAttaches), two at a time: their
  // entries are decoded in pairs, which is faster than one after the other.
  // `each` gets every question in order, LastError() and LastErrorDetail()
  // saying what ReadQuestion would have said of it; false stops. With
  // CleanTempOnRead the working folder is emptied before each pair.
  void ReadQuestions(int first, int count,
                     const std::function<bool(int index, TTestQuestion& q)>& each);
  void WriteQuestion(int index, TTestQuestion q);
  void InsertQuestion(TTestQuestion q, int position);
  // Appends: at the end of the list as the file holds it when the change is made.
  void AddQuestion(TTestQuestion q);
  // Appends several questions in one change (one new directory, however
  // many they are): all of them or, on failure, none. An attachment that
  // cannot be read leaves its question without it (code 1), as AddQuestion.
  void AddQuestions(std::vector<TTestQuestion> questions);
  void DeleteQuestion(int index);
  void MoveQuestion(int from, int to);
  bool IsQuestionEnabled(int index) const;
  void SetQuestionEnabled(int index, bool enabled);
  void WriteIndex();

  void ReadSettings(TTestSettings& s);
  void WriteSettings(const TTestSettings& s);
  std::string ReadMainValue(std::string_view name, std::string_view defaultValue);
  bool WriteMainValue(std::string_view name, std::string_view value);
  std::string GetTestInfo() { return ReadMainValue(kTestInfoKey, ""); }
  bool SetTestInfo(std::string_view text) { return WriteMainValue(kTestInfoKey, text); }
  std::string GetCaption();
  bool SetCaption(std::string_view text);

  bool Repack(std::string_view password, int packLevel);
  bool ChangePassword(std::string_view password) { return Repack(password, packLevel_); }
  void SetPackLevel(int level);
  int GetPackLevel() const { return packLevel_; }

  // Writes the test as it is now, without dead bytes, to `target` (replaced
  // atomically; not the test's own file), entries copied as stored. For
  // exports and packages, which must never carry the replaced content of
  // earlier changes. False (code 6 when the copy could not be written, 2
  // when the test could not be read) leaves `target` as it was.
  bool SaveCompactCopy(std::string_view target);
  // Bytes of the file that no entry of the current archive uses: the entries
  // and directories earlier changes replaced, and a torn tail.
  std::uint64_t DeadBytes();

  const std::string& FileName() const { return fileName_; }
  std::uint64_t ArchiveSize() const;
  int CompressionRatio();

  void ExtractAttachmentsTo(std::string_view folder);
  void ClearTemp();

  // Reads every entry whole (inflating and checking its CRC) and returns
  // those that fail, with what failed; a refused password is reported too.
  struct DamagedEntry {
    std::string Name;
    ZipResult Result;
    std::string Detail;
  };
  std::vector<DamagedEntry> VerifyEntries();

 private:
  // One slot of "INDEX.SYS". Questions hidden at Open (disabled, while
  // ShowDisabled is false) keep their slots, so writing the index never
  // drops them.
  struct Slot {
    std::string name;
    bool visible = true;
  };

  // A change of the archive, written as one new archive.
  struct PendingAdd {
    std::string name;
    std::string data;      // in memory ...
    std::string diskPath;  // ... or a file on disk when not empty
    ZipResult result = ZipResult::Ok;
    bool sourceFailed = false;  // the disk file could not be read (not the archive written)
  };
  struct Change {
    std::vector<PendingAdd> adds;  // replace entries of the same name
    std::vector<std::string> deletes;
    std::vector<std::pair<std::string, std::string>> renames;
    const std::string* comment = nullptr;  // nullptr: keep
    std::string password;                  // for the added entries
    int level = kDefaultPackLevel;
    // Every disk file must go in: one that cannot be read fails the whole
    // change (WriteQuestion, which must not store a question without the
    // attachment it had or was given).
    bool allFiles = false;
  };
  // Every change holds the test's exclusive lock (a hidden companion ".lock" file,
  // shared with every other program that changes tests) from reading the
  // question list to replacing the file. When another program changed the
  // test since this object read its list, the list is read again first and
  // `listChanged_` tells the change so.
  class ChangeScope;
  bool RefreshList();
  // The visible index of a question named `name` after a refresh, or -1.
  int IndexOfName(const std::string& name) const;
  // False (code 4) when `index` is no visible question's.
  bool QuestionInRange(int index);
  // Runs `change` on the slot of question `index` inside a ChangeScope, once
  // the list is read again; not when the index is out of range (code 4) or
  // another program deleted the question meanwhile (code 2).
  void ChangeQuestion(int index, const std::function<void(std::size_t slot)>& change);
  void RememberListStamp();

  // Applies a change. False when the archive could not be written (then it
  // is unchanged); a file addition that fails alone is left out and its
  // result kept in the PendingAdd. Appends (AppendChange), and compacts the
  // file afterwards when its dead bytes exceed the live ones.
  bool Apply(Change& change);
  // The change appended after the archive. Ok, or the appender's failure
  // with the file as it was; Damaged when the result would not fit the
  // container's 32-bit offsets (a rewrite may, without the dead bytes).
  ZipResult AppendChange(Change& change);
  // False (code 8) when the archive could not hold the entries the change
  // leaves; nothing is written then.
  bool RoomFor(const Change& change);
  bool RoomForEntries(std::size_t entries);
  // The change written as one new archive replacing the file (no dead bytes).
  bool RewriteChange(Change& change);
  // The archive rewritten as it is, without dead bytes. False leaves it as
  // it was (with a detail, no code).
  bool Compact();
  // The bytes the current archive uses: local headers, data, directory and
  // end record.
  std::uint64_t LiveBytes() const;

  // Inside a change: opens the reader again when the file changed since it
  // was read. Outside one the open reader stays (see TestUnit.cpp).
  bool EnsureReader();
  // Opens the reader on the archive a writer has just committed, reading its
  // directory only and taking the local headers' places from the writer.
  void ReopenWritten(const ZipWriter& writer);
  bool OpenReader(const std::vector<ZipEntryInfo>* written);
  // Extracts an entry into memory. A refused password sets code 5 when
  // `setsCode`.
  ZipResult ExtractEntry(std::string_view name, std::string& out, bool setsCode = true);
  // ExtractEntry's codes and details for a result the reader gave.
  void NoteExtracted(ZipResult r);
  // ReadQuestion after the question's entry was read (`read` its result).
  bool TakeQuestion(ZipResult read, const std::string& entryName, const std::string& bytes,
                    TTestQuestion& q);
  // The attachment names of a question become paths in the working folder;
  // `files` gets the entry and path of each to extract (entries not in the
  // test are left out).
  void AttachmentPaths(TTestQuestion& q,
                       std::vector<std::pair<const ZipEntryInfo*, std::string>>& files);
  bool EnsureWorkFolder();
  void Notify(int percent);
  void FailUnknown(std::string detail = {});  // code 2 unless a code is already set
  // True when some entry's check byte refuses the password.
  bool PasswordRefused();
  std::string IndexText() const;
  std::string InfoText();  // "" when missing or unreadable
  std::size_t SlotOf(int visibleIndex) const {
    return visible_[static_cast<std::size_t>(visibleIndex)];
  }
  void RebuildVisible();
  // The attachment entries a stored question names (read from the archive);
  // empty when it cannot be read.
  std::vector<std::string> StoredAttachments(const std::string& questionEntry);
  // WriteQuestion's work, added to a change. False (code set) when the
  // question cannot be stored.
  // `takenNames`, when given, holds every entry name in use and gets the new
  // ones (a change of many questions draws against it instead of the
  // archive's directory each time).
  bool PrepareQuestion(const std::string& entryName, TTestQuestion q, Change& change,
                       std::vector<std::size_t>& attachAdds,
                       std::set<std::string>* takenNames = nullptr);
  // Adds an entry written whole from memory (a question, the index,
  // "INFO.SYS") to a change, under the test's password and pack level.
  void AddWholeEntry(Change& change, std::string_view name, std::string data) const;
  bool ApplyQuestionChange(Change& change, const std::vector<std::size_t>& attachAdds);
  void ReleaseWorkFolder();

  TErrorValue<TZipErrorCode> error_;
  std::string fileName_;
  std::string password_;  // the archive password, "PlumGarden" + the test's
  int packLevel_ = kDefaultPackLevel;
  std::vector<Slot> slots_;
  std::vector<std::size_t> visible_;  // slots that form the question list
  std::string base_;                  // where the working folder lies
  TWorkFolder workFolder_;
  ZipReader reader_;
  bool readerOk_ = false;
  // Identity of the file the reader read, to notice changes by others.
  dev_t dev_ = 0;
  ino_t ino_ = 0;
  off_t size_ = 0;
  std::int64_t mtimeNs_ = 0;
  // The identity of the file whose index the question list reflects.
  struct Stamp {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    std::int64_t mtimeNs = 0;
    bool operator==(const Stamp&) const = default;
  } listStamp_;
  FileLock changeLock_;
  int changeDepth_ = 0;
  bool listChanged_ = false;
};

}  // namespace orv
