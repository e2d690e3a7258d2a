/*
 * Adds entries to an existing ZIP file in place and removes others from its directory. Open reads
 * the directory through ZipReader, then Start opens the file for writing and cuts any bytes past
 * ValidEnd; new entries are written from there on, at position_. Removal only marks entries, whose
 * bytes stay in the file. Commit writes a new central directory (kept old records, then the added
 * ones) and an end record after the new data, and TakeReader then hands over the reader updated to
 * match. Grow and GrowKnown extend a Deflate entry by continuing its compressed stream, and
 * ZipGrowth carries that stream from one growth to the next.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "model/UtilsUnit.h"
#include "model/ZipArchive.h"
#include "model/ZipCodec.h"

namespace orv {

ZipAppender::ZipAppender(const ZipSignatures& signatures) : signatures_(signatures) {}

ZipAppender::~ZipAppender() {
  // Given up without a commit after writing (a write may have failed half
  // done): what was written is cut off again, so a refused addition leaves
  // no torn tail behind.
  struct stat st;
  // Only an appender whose Open got as far as writing, and whose file length has moved from
  // ValidEnd, is cut back.
  if (fd_ >= 0 && opened_ && !committed_ && ::fstat(fd_, &st) == 0 &&
      static_cast<std::uint64_t>(st.st_size) != reader_.ValidEnd())
    Abort();
  if (fd_ >= 0) ::close(fd_);
}

ZipResult ZipAppender::Open(const std::filesystem::path& path,
                            const std::function<bool(const ZipReader&)>& beforeCut) {
  // DirectoryOnly reads the directory without the entries' data.
  const ZipResult r = reader_.Open(path, signatures_, ZipOpenMode::DirectoryOnly);
  if (r != ZipResult::Ok) return r;
  return Start(beforeCut);
}

ZipResult ZipAppender::Open(ZipReader current,
                            const std::function<bool(const ZipReader&)>& beforeCut) {
  reader_ = std::move(current);
  // The reader must be open on a file, with directory bytes present exactly when it has entries.
  if (!reader_.IsOpen() || reader_.Fd() < 0 ||
      reader_.DirectoryBytes().empty() != reader_.Entries().empty()) {
    detail_ = "the archive was not opened directory-only from a file";
    return ZipResult::IoError;
  }
  return Start(beforeCut);
}

ZipResult ZipAppender::Start(const std::function<bool(const ZipReader&)>& beforeCut) {
  // All state of an earlier session is reset, so a second Open on the same object starts clean.
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  removed_.clear();
  removedList_.clear();
  added_.clear();
  addedNames_.clear();
  failed_ = committed_ = false;
  opened_ = false;
  directory_.clear();
  detail_.clear();
  const std::filesystem::path& path = reader_.Path();
  path_ = path;
  // No O_CREAT: the archive must already exist.
  fd_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd_ < 0) {
    detail_ = SystemDetail("open " + path.string() + " for writing");
    return ZipResult::IoError;
  }
  // Indexed like reader_.Entries(); entries are looked up by pointer difference into that vector.
  removed_.assign(reader_.Entries().size(), false);
  position_ = reader_.ValidEnd();
  // Cut a torn tail left by an interrupted append, so it can never be taken
  // for part of the archive later.
  if (reader_.FileSize() > position_) {
    // The caller may save the tail first; a false answer stops Open before anything is cut.
    if (beforeCut && !beforeCut(reader_)) {
      detail_ = "the bytes after the last directory could not be kept aside";
      failed_ = true;
      return ZipResult::IoError;
    }
    // Synced so the cut is on disk before new entries are written over it.
    if (::ftruncate(fd_, static_cast<off_t>(position_)) != 0 || !SyncFile(fd_)) {
      failed_ = true;
      return ZipResult::IoError;
    }
  }
  opened_ = true;
  return ZipResult::Ok;
}

ZipReader ZipAppender::TakeReader() {
  // Only after a successful Commit; clearing committed_ makes a second call return an empty
  // reader.
  if (!committed_) return ZipReader();
  committed_ = false;
  reader_.TakeAppended(removedList_, removedRecords_, std::move(added_), directory_, position_,
                       end_, std::move(comment_));
  added_.clear();
  addedNames_.clear();
  removed_.clear();
  removedList_.clear();
  return std::move(reader_);
}

bool ZipAppender::Taken(std::string_view name) const {
  if (addedNames_.count(std::string(name))) return true;
  const ZipEntryInfo* e = reader_.Find(name);
  // A name is taken when it was added in this session or when the archive has it unremoved.
  return e && !removed_[static_cast<std::size_t>(e - reader_.Entries().data())];
}

ZipResult ZipAppender::Put(ZipEntryInfo e, const std::string& bytes) {
  // Damaged leaves failed_ unset, so a later smaller entry can still be added.
  if (!zip::Fits32(position_ + bytes.size())) return ZipResult::Damaged;
  // Bookkeeping follows the write, so a failed write records no entry.
  if (!PWriteAllFd(fd_, bytes, position_)) {
    detail_ = SystemDetail("write " + path_.string());
    failed_ = true;
    return ZipResult::IoError;
  }
  position_ += bytes.size();
  addedNames_.insert(e.Name);
  added_.push_back(std::move(e));
  return ZipResult::Ok;
}

ZipResult ZipAppender::Add(std::string_view name, std::string_view data, std::string_view password,
                           int level) {
  // zip::CheckNewEntry gets whether the appender can still write, the name, and whether the name
  // is taken.
  if (const ZipResult r = zip::CheckNewEntry(fd_ >= 0 && !failed_, name, Taken(name));
      r != ZipResult::Ok)
    return r;
  ZipEntryInfo e;
  std::string bytes;
  // The whole entry is built in memory with position_ as its local header offset.
  if (!zip::EncodeEntry(signatures_, name, data, password, level, position_, e, bytes))
    return ZipResult::Damaged;
  return Put(std::move(e), bytes);
}

ZipResult ZipAppender::AddFile(std::string_view name, const std::filesystem::path& path,
                               std::string_view password, int level) {
  if (const ZipResult r = zip::CheckNewEntry(fd_ >= 0 && !failed_, name, Taken(name));
      r != ZipResult::Ok)
    return r;
  const int source = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // A missing source gives NotFound; any other open error gives IoError.
  if (source < 0) return errno == ENOENT ? ZipResult::NotFound : ZipResult::IoError;
  struct stat st;
  // Only regular files; their st_size is the length handed to the encoder.
  if (::fstat(source, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(source);
    return ZipResult::IoError;
  }
  // The entry is written at position_ and only taken once whole: a source
  // that fails half-way leaves bytes the next entry or the directory
  // overwrites.
  std::uint64_t at = position_;
  // The encoder gets the current position, a sequential write that advances `at`, and a write at
  // an earlier offset.
  const zip::EntryOutput out{
      [&] { return at; },
      [&](std::string_view b) {
        if (!PWriteAllFd(fd_, b, at)) return false;
        at += b.size();
        return true;
      },
      [&](std::uint64_t offset, std::string_view b) { return PWriteAllFd(fd_, b, offset); }};
  ZipEntryInfo e;
  bool outputFailed = false;
  const ZipResult r =
      zip::EncodeFileEntry(signatures_, name, source, static_cast<std::uint64_t>(st.st_size),
                           password, level, out, progress_, e, outputFailed);
  ::close(source);
  // Only write failures set failed_; other encoder refusals leave the appender usable.
  if (outputFailed) {
    detail_ = SystemDetail("write " + path_.string());
    failed_ = true;
    return ZipResult::IoError;
  }
  if (r != ZipResult::Ok) return r;
  // position_ is not advanced, so the bytes already written are overwritten later.
  if (!zip::Fits32(at)) return ZipResult::Damaged;  // offsets past 4 GB: no ZIP64 here
  position_ = at;
  addedNames_.insert(e.Name);
  added_.push_back(std::move(e));
  if (progress_) progress_(100);
  return ZipResult::Ok;
}

// The stored bytes are copied as they are, with no recompression or password; only the name and
// offsets change. The entry must belong to reader_, which reads its bytes.
ZipResult ZipAppender::CopyRaw(const ZipEntryInfo& entry, std::string_view newName) {
  if (const ZipResult r = zip::CheckNewEntry(fd_ >= 0 && !failed_, newName, Taken(newName));
      r != ZipResult::Ok)
    return r;
  std::string raw;
  if (const ZipResult r = reader_.ReadRaw(entry, raw); r != ZipResult::Ok) return r;
  ZipEntryInfo e = entry;
  e.Name = std::string(newName);
  e.LocalHeaderOffset = position_;
  std::string bytes = zip::LocalHeader(signatures_, e);
  e.DataOffset = position_ + bytes.size();
  e.DataSize = entry.DataSize;
  bytes += raw;
  if (e.HasDataDescriptor()) bytes += zip::DataDescriptor(e);
  return Put(std::move(e), bytes);
}

bool ZipAppender::Remove(std::string_view name) {
  // An entry added in this session leaves added_, but its bytes stay in the file as dead space.
  if (addedNames_.erase(std::string(name)) > 0) {
    added_.erase(std::find_if(added_.begin(), added_.end(),
                              [&](const ZipEntryInfo& e) { return e.Name == name; }));
    return true;
  }
  const ZipEntryInfo* e = reader_.Find(name);
  if (!e) return false;
  const std::size_t i = static_cast<std::size_t>(e - reader_.Entries().data());
  // False when the name is unknown or already removed.
  if (removed_[i]) return false;
  MarkRemoved(i);
  return true;
}

void ZipAppender::MarkRemoved(std::size_t entry) {
  removed_[entry] = true;
  // Kept in marking order; Commit sorts it.
  removedList_.push_back(entry);
}

ZipResult ZipAppender::Grow(std::string_view name, std::string_view password, int level,
                            const std::function<std::string(std::string_view content)>& more,
                            ZipGrowth* keep) {
  // Forgotten first, so a failed growth leaves no stale state.
  if (keep) keep->Forget();
  if (fd_ < 0 || failed_) return ZipResult::IoError;
  const ZipEntryInfo* found = reader_.Find(name);
  if (!found || removed_[static_cast<std::size_t>(found - reader_.Entries().data())])
    return ZipResult::NotFound;
  const ZipEntryInfo& e = *found;
  level = ClampLevel(level);
  std::string raw, plain, prefix;
  bool growable = false;
  ZipResult r = reader_.ReadRaw(e, raw);
  if (r != ZipResult::Ok) return r;
  // Level 0, or an entry that cannot be continued, is extracted whole and re-encoded below.
  if (level == 0 || !zip::InflateForGrowth(e, std::move(raw), password, plain, prefix, growable)) {
    // Not a Deflate entry this code can take apart: read it the ordinary
    // way, which also names any fault exactly.
    if ((r = reader_.Extract(e, password, plain)) != ZipResult::Ok) return r;
    growable = false;
  }
  // `more` gets the whole current content and returns the text to append.
  const std::string tail = more(plain);
  if (level > 0 && growable) {
    if (!zip::DeflateFlushed(tail, level, prefix)) return ZipResult::Damaged;
    // The last byte of the new content, or '\0' when both parts are empty.
    const char last = !tail.empty() ? tail.back() : plain.empty() ? '\0' : plain.back();
    // The CRC is continued from the old value over the tail alone, and the size is old size plus
    // tail length.
    return PutGrown(e, name, std::move(prefix), zip::Crc(e.Crc32, tail),
                    e.UncompressedSize + tail.size(), last, password, keep);
  }
  ZipEntryInfo grown;
  std::string bytes;
  plain += tail;
  const bool ok =
      level == 0
          ? zip::EncodeEntry(signatures_, name, plain, password, 0, position_, grown, bytes)
          : zip::EncodeGrowable(signatures_, name, plain, password, level, position_, grown, bytes);
  if (!ok) return ZipResult::Damaged;
  // The old entry is marked only after encoding succeeded.
  MarkRemoved(static_cast<std::size_t>(found - reader_.Entries().data()));
  return Put(std::move(grown), bytes);
}

ZipResult ZipAppender::GrowKnown(std::string_view name, std::string_view password, int level,
                                 ZipGrowth& known, std::string_view tail) {
  if (fd_ < 0 || failed_) return ZipResult::IoError;
  const ZipEntryInfo* found = reader_.Find(name);
  // Any difference between `known` and the current entry (offset, CRC, size, method, encryption)
  // or a level of 0 gives NotFound, and nothing is read or written.
  if (!found || removed_[static_cast<std::size_t>(found - reader_.Entries().data())] ||
      !known.Known() || found->LocalHeaderOffset != known.Offset || found->Crc32 != known.Crc32 ||
      found->UncompressedSize != known.Size || found->Method != kMethodDeflated ||
      found->Encrypted() != !password.empty() || ClampLevel(level) == 0)
    return ZipResult::NotFound;
  // Copied so `known` keeps its stream if deflating fails.
  std::string stream = known.Stream;
  if (!zip::DeflateFlushed(tail, ClampLevel(level), stream)) return ZipResult::Damaged;
  const char last = tail.empty() ? known.Last : tail.back();
  return PutGrown(*found, name, std::move(stream), zip::Crc(known.Crc32, tail),
                  known.Size + tail.size(), last, password, &known);
}

ZipResult ZipAppender::PutGrown(const ZipEntryInfo& old, std::string_view name, std::string stream,
                                std::uint32_t crc, std::uint64_t size, char last,
                                std::string_view password, ZipGrowth* keep) {
  ZipEntryInfo grown;
  std::string bytes;
  std::string body = stream;
  // The empty final block closes the stream; `stream` itself stays open for the next growth.
  body += zip::kEmptyFinalBlock;
  if (!zip::SealDeflated(signatures_, name, std::move(body), crc, size, password, position_, grown,
                         bytes))
    return ZipResult::Damaged;
  MarkRemoved(static_cast<std::size_t>(&old - reader_.Entries().data()));
  const std::uint64_t offset = position_;
  const ZipResult r = Put(std::move(grown), bytes);
  // `keep` is filled only when the write succeeded, and otherwise left forgotten.
  if (keep) {
    keep->Forget();
    if (r == ZipResult::Ok) {
      keep->Offset = offset;
      keep->Crc32 = crc;
      keep->Size = size;
      keep->Stream = std::move(stream);
      keep->Last = last;
    }
  }
  return r;
}

void ZipAppender::Abort() {
  if (fd_ < 0) return;
  // Only what this appender wrote: an Open that failed before cutting a
  // torn tail leaves it in place.
  if (opened_ && ::ftruncate(fd_, static_cast<off_t>(reader_.ValidEnd())) == 0) SyncFile(fd_);
  ::close(fd_);
  fd_ = -1;
  // Any later Add or Commit is refused.
  failed_ = true;
}

ZipResult ZipAppender::Commit(std::string_view comment) {
  if (fd_ < 0 || failed_) return ZipResult::IoError;
  const std::size_t count = reader_.Entries().size() - removedList_.size() + added_.size();
  // Both limits are checked before anything is written.
  if (comment.size() > zip::kMaxComment || count > zip::kMaxEntries) return ZipResult::Damaged;
  // The directory as read, without the removed entries' records, then the
  // records of the added entries. Runs of kept records are written straight
  // from the bytes read; each removed record is found where its entry says.
  const std::string& old = reader_.DirectoryBytes();
  // Sorted so the kept runs are cut in directory order; for a 300-byte directory with one removed
  // record at 100, 50 bytes long, the runs are [0,100) and [150,300).
  std::sort(removedList_.begin(), removedList_.end());
  removedRecords_.clear();
  std::vector<std::string_view> runs;
  std::size_t runStart = 0;
  for (const std::size_t i : removedList_) {
    const std::size_t pos = reader_.Entries()[i].RecordOffset;
    // A record behind the previous cut or past the directory's end counts as Damaged.
    if (pos < runStart || pos + zip::kCentralHeaderSize > old.size()) return ZipResult::Damaged;
    const std::size_t length = zip::CentralRecordSize(old, pos);
    if (pos > runStart) runs.push_back(std::string_view(old).substr(runStart, pos - runStart));
    runStart = pos + length;
    removedRecords_.push_back({pos, length});
  }
  if (old.size() > runStart) runs.push_back(std::string_view(old).substr(runStart));
  // Records of the added entries; the end record below gets the entry count, position_ as the
  // directory's start and its total size.
  std::string tail = zip::CentralDirectory(signatures_, added_);
  std::size_t dirSize = tail.size();
  for (std::string_view run : runs) dirSize += run.size();
  if (!zip::Fits32(position_ + dirSize)) return ZipResult::Damaged;
  tail += zip::EndRecord(signatures_, count, position_, dirSize, comment);
  runs.push_back(tail);
  std::uint64_t at = position_;
  bool ok = true;
  for (std::string_view run : runs) {
    // After one failed write the rest are skipped, but `at` still advances.
    ok = ok && PWriteAllFd(fd_, run, at);
    at += run.size();
  }
  // Cutting at the new end also drops any bytes a failed AddFile left past it.
  ok = ok && ::ftruncate(fd_, static_cast<off_t>(at)) == 0 && SyncFile(fd_);
  if (!ok) {
    detail_ = SystemDetail("write " + path_.string());
    // What was written goes again: the file stays the archive Open found.
    if (::ftruncate(fd_, static_cast<off_t>(reader_.ValidEnd())) == 0) SyncFile(fd_);
  }
  ::close(fd_);
  fd_ = -1;
  if (!ok) {
    failed_ = true;
    return ZipResult::IoError;
  }
  // Kept for TakeReader: the added entries' directory records.
  committed_ = true;
  // Drops the end record and comment, keeping only the added entries' records.
  tail.resize(tail.size() - zip::kEndRecordSize - comment.size());
  directory_ = std::move(tail);
  comment_ = std::string(comment);
  end_ = at;
  return ZipResult::Ok;
}

}  // namespace orv
