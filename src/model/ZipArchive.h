#pragma once
// The archive container of every kept file: a ZIP archive (local headers with
// data, central directory, end record with a comment) whose three record
// signatures are a parameter, entries stored or raw-Deflated, each encrypted
// with the traditional PKWARE password encryption. Entry names are bare file
// names. No ZIP64, no multi-disk archives.
//
// The reader trusts nothing: every size and offset is checked against the
// file, entries may not overlap, names may not hold paths, and no entry
// inflates past its declared size.
//
// The record layouts are in ZipFormat.h; encryption and Deflate in
// ZipCodec.h, which only the reader, writer and appender use.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "model/AtomicFile.h"
#include "model/Error.h"
#include "model/ZipFormat.h"

namespace orv {

namespace zip {
struct WholeEntry;
}  // namespace zip

// How much of an archive Open checks before it succeeds.
enum class ZipOpenMode {
  // Directory and every local header: an archive that opens has no entry
  // whose header is broken.
  Full,
  // The directory only (names, sizes, slots that do not overlap); each local
  // header is checked when its entry is extracted or copied. For stores with
  // tens of thousands of entries of which one operation reads one or two.
  DirectoryOnly,
};

// Called with a percentage 0 to 100 while an entry is extracted or added.
using ZipProgress = std::function<void(int percent)>;

// A growable entry (see ZipWriter::AddGrowable) as it was last read or
// written, kept by a caller that grows the same entry again and again (a
// store's index), so that the next growth needs neither reading nor
// inflating it. It describes the entry at Offset with that CRC and size
// only; any other entry of the name is grown the ordinary way.
struct ZipGrowth {
  std::uint64_t Offset = UINT64_MAX;  // the entry's local header
  std::uint32_t Crc32 = 0;
  std::uint64_t Size = 0;  // of the content
  std::string Stream;      // the Deflate stream before its empty final block
  char Last = '\0';        // the content's last byte ('\0' when empty)

  bool Known() const { return Offset != UINT64_MAX; }
  void Forget() { *this = ZipGrowth(); }
};

class ZipReader {
 public:
  ZipReader();
  ~ZipReader();
  ZipReader(ZipReader&&) noexcept;
  ZipReader& operator=(ZipReader&&) noexcept;

  // Reads and checks the directory once. An archive to which entries and a
  // new directory were appended opens at its last complete, valid end record;
  // a torn tail after it is ignored (see ValidEnd).
  ZipResult Open(const std::filesystem::path& path,
                 const ZipSignatures& signatures = kOrvSignatures,
                 ZipOpenMode mode = ZipOpenMode::Full);
  // The same over bytes in memory (fuzzing, data received whole). Only an
  // archive in memory may be opened with relative path names (a workbook):
  // its entries are read by name, never extracted to disk by it.
  ZipResult OpenMemory(std::string bytes, const ZipSignatures& signatures = kOrvSignatures,
                       ZipNames names = ZipNames::Bare);
  void Close();
  bool IsOpen() const;

  const std::vector<ZipEntryInfo>& Entries() const { return entries_; }
  const std::string& Comment() const { return comment_; }
  const ZipSignatures& Signatures() const { return signatures_; }
  const std::filesystem::path& Path() const { return path_; }
  std::uint64_t FileSize() const { return fileSize_; }
  // The offset just after the end record (and comment) that was taken: the
  // length of the valid archive. Bytes after it are a torn tail.
  std::uint64_t ValidEnd() const { return validEnd_; }
  // Offset of the central directory that was taken: where an appender writes.
  std::uint64_t DirectoryOffset() const { return directoryOffset_; }

  // The entry with exactly this name, or nullptr.
  const ZipEntryInfo* Find(std::string_view name) const;
  // Where an entry's stored data begins: its DataOffset when the open checked
  // the local header already, else the local header is read and checked now
  // (signature, name, method, data inside the entry's slot).
  ZipResult Locate(const ZipEntryInfo& entry, std::uint64_t& dataOffset) const;
  // Locate for many entries of this archive: `offsets[i]` and `results[i]`
  // are what Locate gives for `entries[i]` (its LastDetail names the last
  // failure). The local headers are read in file order, those of small
  // entries many to one read: a rewrite of tens of thousands of records
  // reads a few hundred times instead of once for each.
  void LocateEach(const std::vector<const ZipEntryInfo*>& entries,
                  std::vector<std::uint64_t>& offsets, std::vector<ZipResult>& results) const;
  // After a directory-only open of an archive this process has just written
  // (and flushed): takes the data offsets the writer knew for the entries
  // whose directory records match its own, so their local headers need not
  // be read again. Each taken offset must still lie inside the entry's slot;
  // any other entry stays to be checked when used.
  void AdoptWritten(const std::vector<ZipEntryInfo>& written);
  // The central directory's bytes as read (kept by a directory-only open,
  // for appenders that write it again with entries added).
  const std::string& DirectoryBytes() const { return directoryBytes_; }

  // Decrypts and inflates an entry, stopping at its declared size, and checks
  // its CRC. A check byte that refuses the password gives WrongPassword; bad
  // data past it (inflation, size, CRC) gives Damaged.
  ZipResult Extract(const ZipEntryInfo& entry, std::string_view password, std::string& out) const;
  // Several entries, each as Extract reads it, with a result of its own:
  // `take` gets the entry's index in `entries`, the result and the bytes
  // (empty on failure, LastDetail() says what failed; `take` may move them
  // away), in order. Entries are decoded two at a time, their decryption in
  // one loop, so at most two entries are held at once; false from `take`
  // stops before the next pair.
  using EntryTaker = std::function<bool(std::size_t index, ZipResult result, std::string& bytes)>;
  void ExtractEach(const std::vector<const ZipEntryInfo*>& entries, std::string_view password,
                   const EntryTaker& take) const;
  // Extract in pieces: each piece of the plain bytes goes to `sink` as it
  // is inflated, so that an entry far larger than its stored bytes is never
  // held whole. False from `sink` stops with IoError; the CRC is checked at
  // the end as Extract checks it.
  ZipResult ExtractStreamed(const ZipEntryInfo& entry, std::string_view password,
                            const std::function<bool(std::string_view)>& sink) const;
  // The same, streamed into a file (created or overwritten). On failure the
  // partial file is removed.
  ZipResult ExtractToFile(const ZipEntryInfo& entry, std::string_view password,
                          const std::filesystem::path& path) const;
  // Ends an extraction to a file from what ExtractEach gave for the entry:
  // the file as ExtractToFile leaves it (written when `result` is Ok, else
  // removed), and ExtractToFile's result.
  ZipResult SaveExtracted(ZipResult result, std::string_view bytes,
                          const std::filesystem::path& path) const;
  // Whether the password passes the entry's check byte (WrongPassword when
  // not), reading only its encryption header. Ok for an unencrypted entry.
  ZipResult CheckPassword(const ZipEntryInfo& entry, std::string_view password) const;
  // What the last failure was, for a developer: the entry, the offset, the
  // system error. Empty after a success of Open.
  const std::string& LastDetail() const { return detail_; }
  // The stored data bytes, unchanged (still encrypted and compressed).
  ZipResult ReadRaw(const ZipEntryInfo& entry, std::string& out) const;
  // Extract for an entry that is to be grown: also fills `growth` when the
  // entry is growable (else it is forgotten), from the same one decoding.
  ZipResult ExtractGrowable(const ZipEntryInfo& entry, std::string_view password, std::string& out,
                            ZipGrowth& growth) const;
  // The open file for kernel copies of stored bytes (-1 for memory archives).
  int Fd() const { return fd_; }

  void SetProgress(ZipProgress progress) { progress_ = std::move(progress); }

 private:
  friend class ZipAppender;
  ZipResult ReadAt(std::uint64_t offset, std::size_t size, std::string& out) const;
  // ReadAt, taking what lies in `known` (the file's bytes from `knownStart`)
  // from there.
  ZipResult ReadKnown(std::uint64_t offset, std::size_t size, std::string_view known,
                      std::uint64_t knownStart, std::string& out) const;
  ZipResult Fail(ZipResult code, std::string detail) const {
    detail_ = std::move(detail);
    return code;
  }
  ZipResult Parse();
  ZipResult ParseDirectoryAt(std::uint64_t endOffset, std::string_view known,
                             std::uint64_t knownStart);
  // After an appender committed to this reader's file: the entries not
  // removed (`removed`: their numbers in ascending order, their directory
  // records at `removedRecords`), then `added` (their records
  // `addedRecords`), under a directory written at `directoryOffset` that
  // ends the file at `end`.
  void TakeAppended(const std::vector<std::size_t>& removed,
                    const std::vector<std::pair<std::size_t, std::size_t>>& removedRecords,
                    std::vector<ZipEntryInfo> added, std::string_view addedRecords,
                    std::uint64_t directoryOffset, std::uint64_t end, std::string comment);
  ZipResult ReadLocalHeader(const ZipEntryInfo& e, std::uint64_t& dataOffset) const;
  // The same reading up to `more` bytes past the header (within the slot)
  // into `local`.
  ZipResult ReadLocalHeader(const ZipEntryInfo& e, std::uint64_t more, std::string& local,
                            std::uint64_t& dataOffset) const;
  // The checks of a local header read into `local` (at least its fixed part
  // and name), giving where the entry's data begins.
  ZipResult CheckLocalHeader(const ZipEntryInfo& e, std::string_view local,
                             std::uint64_t& dataOffset) const;
  ZipResult Decode(const ZipEntryInfo& entry, std::string_view password,
                   const std::function<bool(std::string_view)>& sink) const;
  // Reads an entry's stored bytes for zip::DecodeWhole; on failure the
  // entry's result is the read's, its fault the read's detail.
  bool ReadWhole(const ZipEntryInfo& entry, zip::WholeEntry& w) const;
  // After zip::DecodeWhole: the entry's result, its fault named as Decode
  // names it.
  void NameFault(zip::WholeEntry& w) const;
  // An entry's result, made the last one (its detail and progress).
  ZipResult Report(const zip::WholeEntry& w) const;

  ZipSignatures signatures_ = kOrvSignatures;
  std::filesystem::path path_;
  int fd_ = -1;
  std::string memory_;
  bool inMemory_ = false;
  std::uint64_t fileSize_ = 0;
  std::uint64_t validEnd_ = 0;
  std::uint64_t directoryOffset_ = 0;
  std::vector<ZipEntryInfo> entries_;
  std::vector<std::uint32_t> nameTable_;  // see Find
  std::string comment_;
  ZipOpenMode mode_ = ZipOpenMode::Full;
  ZipNames names_ = ZipNames::Bare;
  std::string directoryBytes_;
  ZipProgress progress_;
  mutable std::string detail_;
};

// Builds a whole new archive into an AtomicFile: the target is replaced only
// by Commit; on any error (or Abort, or destruction) it stays untouched.
class ZipWriter {
 public:
  explicit ZipWriter(const ZipSignatures& signatures = kOrvSignatures);
  ~ZipWriter();

  ZipResult Begin(const std::filesystem::path& target);
  // Adds an entry from memory: stored at level 0, Deflate at 1 to 9 (stored
  // too when a sample shows Deflate cannot shrink the data, as with pictures
  // and sound that are compressed already); encrypted when the password is
  // not empty.
  ZipResult Add(std::string_view name, std::string_view data, std::string_view password, int level);
  // The same from a file on disk, streamed.
  ZipResult AddFile(std::string_view name, const std::filesystem::path& path,
                    std::string_view password, int level);
  // Copies an entry's stored bytes unchanged (no inflating, no re-deflating),
  // optionally under a new name.
  ZipResult CopyRaw(const ZipReader& reader, const ZipEntryInfo& entry,
                    std::string_view newName = {});
  // Like Add at a Deflate level, with the stream ended so that appenders can
  // grow the entry by deflating only what they add (ZipAppender::Grow):
  // a full flush point, then an empty final block.
  ZipResult AddGrowable(std::string_view name, std::string_view data, std::string_view password,
                        int level);
  // Writes the directory and end record and replaces the target.
  ZipResult Commit(std::string_view comment);
  void Abort();

  const std::vector<ZipEntryInfo>& Entries() const { return entries_; }
  // What the last failure was, for a developer (the file, the system error).
  const std::string& LastDetail() const { return detail_; }
  void SetProgress(ZipProgress progress) { progress_ = std::move(progress); }
  // A write of the archive failed (Commit will refuse): a failed AddFile was
  // the output's fault, not its source file's.
  bool OutputFailed() const { return failed_; }

 private:
  // Unchanged entries that follow each other in the source are copied as one
  // block (headers included) when the next write needs the file.
  bool FlushPending();
  // Writes an encoded entry and takes it into the directory.
  ZipResult WriteEncoded(ZipEntryInfo entry, const std::string& bytes);
  // Takes a written entry into the directory, and reports it done.
  ZipResult Written(ZipEntryInfo entry);
  void Record(ZipEntryInfo entry);
  bool Writable() const { return !failed_ && file_.IsOpen(); }
  bool Taken(std::string_view name) const;
  // The writer is spoilt (Commit refuses): IoError, with `detail` when given.
  ZipResult Broken(std::string detail = {});
  std::uint64_t Position() const { return file_.Size() + (pendingEnd_ - pendingStart_); }

  ZipSignatures signatures_;
  AtomicFile file_;
  std::vector<ZipEntryInfo> entries_;
  std::unordered_set<std::string> names_;
  bool failed_ = false;
  ZipProgress progress_;
  int pendingFd_ = -1;
  std::uint64_t pendingStart_ = 0;
  std::uint64_t pendingEnd_ = 0;
  std::string detail_;
};

// Adds entries to an existing archive without rewriting what it holds: new
// entries go after its current directory, then a complete new directory (old
// and new entries) and end record, then a flush. A torn tail left by an
// earlier interrupted append is cut off first. Used by stores that only grow.
class ZipAppender {
 public:
  explicit ZipAppender(const ZipSignatures& signatures = kOrvSignatures);
  ~ZipAppender();

  // Opens an existing valid archive, reading its directory only (local
  // headers are checked when an entry is read). NotArchive/Damaged leave the
  // file alone. A torn tail after the archive is cut off; `beforeCut`, when
  // given, may first keep a copy of the file (false: Open fails, nothing cut).
  ZipResult Open(const std::filesystem::path& path,
                 const std::function<bool(const ZipReader&)>& beforeCut = {});
  // The same on a reader the caller kept open (directory-only) on the file,
  // which must still be as the reader read it: the directory is not read
  // again.
  ZipResult Open(ZipReader current, const std::function<bool(const ZipReader&)>& beforeCut = {});
  const ZipReader& Reader() const { return reader_; }
  // After a successful Commit: a reader of the archive as committed (its
  // directory as written, the added entries' data offsets known), for a
  // caller that appends again later. The appender is closed then.
  ZipReader TakeReader();
  // What the last failure was, for a developer.
  const std::string& LastDetail() const { return detail_.empty() ? reader_.LastDetail() : detail_; }
  ZipResult Add(std::string_view name, std::string_view data, std::string_view password, int level);
  // The same from a file on disk, streamed. A file that cannot be read is
  // left out (NotFound or IoError) and the appender stays usable; a failed
  // write spoils it (Commit refuses).
  ZipResult AddFile(std::string_view name, const std::filesystem::path& path,
                    std::string_view password, int level);
  // Writes an entry of the archive again under a new name: a new local
  // header, the stored bytes copied unchanged. The entry keeps its old name
  // too unless it is removed.
  ZipResult CopyRaw(const ZipEntryInfo& entry, std::string_view newName);
  // Leaves the entry out of the directory Commit writes; its bytes stay in the
  // file, unreferenced. Adding the name again then replaces the entry (a store
  // rewriting its index on every append). False when there is no such entry.
  bool Remove(std::string_view name);
  // Replaces the stored entry `name` by its content followed by more text:
  // `more` gets the current content (read and checked) and returns what to
  // add. An entry written growable (see ZipWriter::AddGrowable) keeps its
  // compressed bytes and only the new text is deflated; any other entry is
  // compressed whole, growable from then on. Errors as Extract gives them,
  // NotFound when there is no such entry.
  // With `keep`, the grown entry's state is left there for GrowKnown.
  ZipResult Grow(std::string_view name, std::string_view password, int level,
                 const std::function<std::string(std::string_view content)>& more,
                 ZipGrowth* keep = nullptr);
  // Grows the entry `name` that `known` describes by `tail` without reading
  // it, and updates `known`. NotFound (nothing done) when the stored entry
  // is another one than `known` describes: Grow it then.
  ZipResult GrowKnown(std::string_view name, std::string_view password, int level, ZipGrowth& known,
                      std::string_view tail);
  // Writes the new directory and end record (comment as given) and flushes.
  ZipResult Commit(std::string_view comment);
  // Gives up before Commit: what was written after the archive is cut off
  // again, so the file is byte for byte what Open found (a tail that could
  // not be cut is ignored by readers and cut by the next Open).
  void Abort();

  // Where the next entry or the directory would be written.
  std::uint64_t Position() const { return position_; }
  void SetProgress(ZipProgress progress) { progress_ = std::move(progress); }
  // A write of the archive failed (Commit will refuse): a failed AddFile was
  // the output's fault, not its source file's.
  bool OutputFailed() const { return failed_; }

 private:
  bool Taken(std::string_view name) const;
  void MarkRemoved(std::size_t entry);
  ZipResult Put(ZipEntryInfo e, const std::string& bytes);
  ZipResult Start(const std::function<bool(const ZipReader&)>& beforeCut);
  // Writes a growable entry's new stream (`stream`: before its final block)
  // in place of `old`, and notes it in `keep` when given.
  ZipResult PutGrown(const ZipEntryInfo& old, std::string_view name, std::string stream,
                     std::uint32_t crc, std::uint64_t size, char last, std::string_view password,
                     ZipGrowth* keep);

  ZipSignatures signatures_;
  ZipReader reader_;
  std::filesystem::path path_;
  int fd_ = -1;
  std::uint64_t position_ = 0;
  // The archive's entries stay in the reader; Commit writes its directory
  // bytes again without the removed ones, then the added entries.
  std::vector<bool> removed_;
  std::vector<std::size_t> removedList_;  // the same entries' numbers
  std::vector<ZipEntryInfo> added_;
  // Their names: an appender taking tens of thousands of entries checks
  // each new name against them at a constant cost.
  std::unordered_set<std::string> addedNames_;
  bool failed_ = false;
  bool opened_ = false;  // Open succeeded: the file ends at the reader's ValidEnd
  // What Commit wrote, for TakeReader: the removed entries' records in the
  // old directory (offset, length), the added entries' records.
  bool committed_ = false;
  std::vector<std::pair<std::size_t, std::size_t>> removedRecords_;
  std::string directory_;
  std::string comment_;
  std::uint64_t end_ = 0;
  std::string detail_;
  ZipProgress progress_;
};

// An empty archive (no entries) with a comment, written atomically.
ZipResult CreateEmptyArchive(const std::filesystem::path& path, std::string_view comment,
                             const ZipSignatures& signatures = kOrvSignatures);

// Rewrites the record signatures of a whole archive held in memory (an
// archive of another tool made readable, or ours made readable by others).
// Data descriptors keep their own signature. Fails, changing nothing, when
// the bytes are not a valid archive under `from`.
ZipResult SwapSignatures(std::string& bytes, const ZipSignatures& from, const ZipSignatures& to);

// The compression level an entry is written at: 0 (stored) to 9.
int ClampLevel(int level);

}  // namespace orv
