/*
 * Builds a zip archive in an output file opened by Begin and finished by Commit. Entries come from
 * memory, from a file on disk or as raw copies out of another archive, and each is recorded with
 * its offsets so that Commit can write the central directory and end record after them. Raw copies
 * that follow one another in the same source are gathered into one pending byte range, which is
 * copied in a single step before anything else is written. Any write failure sets failed_, which
 * makes every later flush and Commit fail. Begin resets all state and must come first.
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

ZipWriter::ZipWriter(const ZipSignatures& signatures) : signatures_(signatures) {}
ZipWriter::~ZipWriter() {
  // A writer destroyed without a successful Commit drops its pending range and aborts the output
  // file.
  Abort();
}

ZipResult ZipWriter::Begin(const std::filesystem::path& target) {
  entries_.clear();
  names_.clear();
  pendingStart_ = pendingEnd_ = 0;
  // -1 means no pending source; FlushPending has nothing to copy.
  pendingFd_ = -1;
  failed_ = false;
  detail_.clear();
  if (!file_.Begin(target)) return Broken(SystemDetail("create a file beside " + target.string()));
  return ZipResult::Ok;
}

ZipResult ZipWriter::Add(std::string_view name, std::string_view data, std::string_view password,
                         int level) {
  if (const ZipResult r = zip::CheckNewEntry(Writable(), name, Taken(name)); r != ZipResult::Ok)
    return r;
  ZipEntryInfo e;
  std::string bytes;
  // The pending range must land first: EncodeEntry takes file_.Size() as the entry's header
  // offset, so with 1000 bytes written and 500 pending, the header would be recorded at 1000 but
  // land at 1500.
  if (!FlushPending()) return ZipResult::IoError;
  if (!zip::EncodeEntry(signatures_, name, data, password, level, file_.Size(), e, bytes))
    return ZipResult::Damaged;
  return WriteEncoded(std::move(e), bytes);
}

ZipResult ZipWriter::AddGrowable(std::string_view name, std::string_view data,
                                 std::string_view password, int level) {
  level = ClampLevel(level);
  // Level 0 (after clamping) takes the plain Add path instead of EncodeGrowable.
  if (level == 0) return Add(name, data, password, level);
  if (const ZipResult r = zip::CheckNewEntry(Writable(), name, Taken(name)); r != ZipResult::Ok)
    return r;
  if (!FlushPending()) return ZipResult::IoError;
  ZipEntryInfo e;
  std::string bytes;
  if (!zip::EncodeGrowable(signatures_, name, data, password, level, file_.Size(), e, bytes))
    return ZipResult::Damaged;
  return WriteEncoded(std::move(e), bytes);
}

ZipResult ZipWriter::WriteEncoded(ZipEntryInfo e, const std::string& bytes) {
  if (!file_.Write(bytes)) return Broken(SystemDetail("write " + file_.Target().string()));
  return Written(std::move(e));
}

ZipResult ZipWriter::Written(ZipEntryInfo e) {
  Record(std::move(e));
  // Progress is reported once per finished entry, at 100.
  if (progress_) progress_(100);
  return ZipResult::Ok;
}

void ZipWriter::Record(ZipEntryInfo e) {
  names_.insert(e.Name);
  entries_.push_back(std::move(e));
}

bool ZipWriter::Taken(std::string_view name) const {
  return names_.count(std::string(name)) != 0;
}

ZipResult ZipWriter::Broken(std::string detail) {
  // An empty detail keeps the message an earlier failure left.
  if (!detail.empty()) detail_ = std::move(detail);
  failed_ = true;
  return ZipResult::IoError;
}

ZipResult ZipWriter::AddFile(std::string_view name, const std::filesystem::path& path,
                             std::string_view password, int level) {
  if (const ZipResult r = zip::CheckNewEntry(Writable(), name, Taken(name)); r != ZipResult::Ok)
    return r;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // Only a missing file gives NotFound; any other open error is IoError.
  if (fd < 0) return errno == ENOENT ? ZipResult::NotFound : ZipResult::IoError;
  struct stat st;
  // Only regular files are taken, since st_size is passed on as the exact length to encode.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return ZipResult::IoError;
  }
  if (!FlushPending()) {
    ::close(fd);
    return ZipResult::IoError;
  }
  // WriteAt lets the encoder patch bytes it has already written, such as a header whose sizes are
  // known only after the data.
  const zip::EntryOutput out{
      [this] { return file_.Size(); }, [this](std::string_view b) { return file_.Write(b); },
      [this](std::uint64_t at, std::string_view b) { return file_.WriteAt(at, b); }};
  ZipEntryInfo e;
  bool outputFailed = false;
  const ZipResult r =
      zip::EncodeFileEntry(signatures_, name, fd, static_cast<std::uint64_t>(st.st_size), password,
                           level, out, progress_, e, outputFailed);
  ::close(fd);
  // A failed write marks the whole writer broken, while an encoding error returned in r leaves it
  // usable for further entries.
  if (outputFailed) return Broken();
  if (r != ZipResult::Ok) return r;
  return Written(std::move(e));
}

ZipResult ZipWriter::CopyRaw(const ZipReader& reader, const ZipEntryInfo& entry,
                             std::string_view newName) {
  const std::string_view name = newName.empty() ? std::string_view(entry.Name) : newName;
  if (const ZipResult r = zip::CheckNewEntry(Writable() && reader.IsOpen(), name, Taken(name));
      r != ZipResult::Ok)
    return r;
  // The source's local header is checked before its bytes are taken (a
  // directory-only open has not read it yet).
  std::uint64_t dataOffset = 0;
  if (const ZipResult r = reader.Locate(entry, dataOffset); r != ZipResult::Ok) return r;
  ZipEntryInfo e = entry;
  e.Name = std::string(name);
  e.DataOffset = dataOffset;
  const bool sameSignatures = reader.Signatures().Local == signatures_.Local;
  // The fast path needs a readable source fd, no data descriptor, an unchanged name and the same
  // local signature, so the source's header bytes can be reused as they are.
  if (reader.Fd() >= 0 && !entry.HasDataDescriptor() && name == entry.Name && sameSignatures) {
    // Header and data as they are in the source, joined to the block before
    // when they follow it there (the header only when it carries the
    // signature this archive uses).
    if (pendingFd_ != reader.Fd() || pendingEnd_ != entry.LocalHeaderOffset) {
      if (!FlushPending()) return ZipResult::IoError;
      pendingFd_ = reader.Fd();
      pendingStart_ = pendingEnd_ = entry.LocalHeaderOffset;
    }
    e.LocalHeaderOffset = Position();
    // The header keeps its source length: with the source header at 200 and its data at 250, the
    // data lands 50 bytes after the new header.
    e.DataOffset = e.LocalHeaderOffset + (dataOffset - entry.LocalHeaderOffset);
    // Nothing is written yet; the range now ends after this entry's data.
    pendingEnd_ = dataOffset + entry.DataSize;
    Record(std::move(e));
    return ZipResult::Ok;
  }
  if (!FlushPending()) return ZipResult::IoError;
  // The slow path writes a fresh header carrying this archive's signatures and the new name.
  e.LocalHeaderOffset = file_.Size();
  bool ok = file_.Write(zip::LocalHeader(signatures_, e));
  e.DataOffset = file_.Size();
  e.DataSize = entry.DataSize;
  if (ok) {
    if (reader.Fd() >= 0) {
      ok = file_.CopyFrom(reader.Fd(), dataOffset, entry.DataSize);
    } else {
      std::string raw;
      ok = reader.ReadRaw(entry, raw) == ZipResult::Ok && file_.Write(raw);
    }
  }
  if (ok && e.HasDataDescriptor()) ok = file_.Write(zip::DataDescriptor(e));
  if (!ok)
    return Broken(SystemDetail("copy \"" + entry.Name + "\" into " + file_.Target().string()));
  Record(std::move(e));
  return ZipResult::Ok;
}

bool ZipWriter::FlushPending() {
  // An empty range still reports an earlier failure.
  if (pendingEnd_ == pendingStart_) return !failed_;
  const bool ok =
      !failed_ && file_.CopyFrom(pendingFd_, pendingStart_, pendingEnd_ - pendingStart_);
  // The range is cleared whether or not the copy succeeded, so a failure is never retried.
  pendingStart_ = pendingEnd_ = 0;
  pendingFd_ = -1;
  if (!ok) failed_ = true;
  return ok;
}

ZipResult ZipWriter::Commit(std::string_view comment) {
  if (!FlushPending() || failed_ || !file_.IsOpen()) {
    if (detail_.empty()) detail_ = SystemDetail("write " + file_.Target().string());
    Abort();
    return ZipResult::IoError;
  }
  if (comment.size() > zip::kMaxComment || entries_.size() > zip::kMaxEntries) {
    Abort();
    return ZipResult::Damaged;
  }
  const std::uint64_t dirOffset = file_.Size();
  const std::string dir = zip::CentralDirectory(signatures_, entries_);
  // Offsets are 32-bit, so the directory must end below that limit.
  if (!zip::Fits32(dirOffset + dir.size())) {
    Abort();
    return ZipResult::Damaged;
  }
  const bool ok =
      file_.Write(dir) &&
      file_.Write(zip::EndRecord(signatures_, entries_.size(), dirOffset, dir.size(), comment)) &&
      file_.Commit();
  if (!ok) {
    detail_ = SystemDetail("write " + file_.Target().string());
    Abort();
    return ZipResult::IoError;
  }
  return ZipResult::Ok;
}

void ZipWriter::Abort() {
  pendingStart_ = pendingEnd_ = 0;
  pendingFd_ = -1;
  file_.Abort();
  failed_ = true;
}

// Begin and then Commit with no entries writes an archive holding only the end record and comment.
ZipResult CreateEmptyArchive(const std::filesystem::path& path, std::string_view comment,
                             const ZipSignatures& signatures) {
  ZipWriter writer(signatures);
  const ZipResult r = writer.Begin(path);
  if (r != ZipResult::Ok) return r;
  return writer.Commit(comment);
}

}  // namespace orv
