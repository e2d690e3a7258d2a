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

namespace {

// An open-addressing table of entries by name hash, at most half full. A
// slot holds the entry's number + 1 (0: free) in its low 16 bits (an archive
// without ZIP64 has at most 65,535 entries) and the top bits of the name's
// hash above them, so a probe compares names only when those agree: most
// probes then never touch the entries.
using NameHash = std::hash<std::string_view>;

std::uint32_t SlotOf(std::size_t entry, std::size_t hash) {
  return static_cast<std::uint32_t>(entry + 1) |
         (static_cast<std::uint32_t>(hash >> (sizeof(std::size_t) * 8 - 16)) << 16);
}
std::size_t SlotEntry(std::uint32_t slot) {
  return (slot & 0xFFFFu) - 1;
}
bool SlotTagMatches(std::uint32_t slot, std::size_t hash) {
  return (slot >> 16) == static_cast<std::uint32_t>(hash >> (sizeof(std::size_t) * 8 - 16));
}

// Adds entry `i` (whose name hashes to `hash`); false when the table holds
// that name already.
bool PutName(const std::vector<ZipEntryInfo>& entries, std::vector<std::uint32_t>& table,
             std::size_t i, std::size_t hash) {
  const std::size_t mask = table.size() - 1;
  std::size_t at = hash & mask;
  for (; table[at] != 0; at = (at + 1) & mask)
    if (SlotTagMatches(table[at], hash) && entries[SlotEntry(table[at])].Name == entries[i].Name)
      return false;
  table[at] = SlotOf(i, hash);
  return true;
}

std::size_t NameTableSize(std::size_t entries) {
  std::size_t size = 16;
  while (size < entries * 2) size *= 2;
  return size;
}

bool BuildNameTable(const std::vector<ZipEntryInfo>& entries, std::vector<std::uint32_t>& table) {
  table.assign(NameTableSize(entries.size()), 0);
  const NameHash hash;
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (!PutName(entries, table, i, hash(entries[i].Name))) return false;
  return true;
}

}  // namespace

ZipReader::ZipReader() = default;
ZipReader::~ZipReader() {
  Close();
}

ZipReader::ZipReader(ZipReader&& other) noexcept {
  *this = std::move(other);
}

ZipReader& ZipReader::operator=(ZipReader&& other) noexcept {
  if (this != &other) {
    Close();
    signatures_ = other.signatures_;
    path_ = std::move(other.path_);
    fd_ = std::exchange(other.fd_, -1);
    memory_ = std::move(other.memory_);
    inMemory_ = std::exchange(other.inMemory_, false);
    fileSize_ = other.fileSize_;
    validEnd_ = other.validEnd_;
    directoryOffset_ = other.directoryOffset_;
    entries_ = std::move(other.entries_);
    nameTable_ = std::move(other.nameTable_);
    comment_ = std::move(other.comment_);
    mode_ = other.mode_;
    names_ = other.names_;
    directoryBytes_ = std::move(other.directoryBytes_);
    progress_ = std::move(other.progress_);
  }
  return *this;
}

void ZipReader::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  memory_.clear();
  inMemory_ = false;
  fileSize_ = validEnd_ = directoryOffset_ = 0;
  entries_.clear();
  nameTable_.clear();
  comment_.clear();
  directoryBytes_.clear();
  path_.clear();
}

bool ZipReader::IsOpen() const {
  return fd_ >= 0 || inMemory_;
}

ZipResult ZipReader::Open(const std::filesystem::path& path, const ZipSignatures& signatures,
                          ZipOpenMode mode) {
  Close();
  signatures_ = signatures;
  mode_ = mode;
  names_ = ZipNames::Bare;
  detail_.clear();
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0)
    return Fail(errno == ENOENT ? ZipResult::NotFound : ZipResult::IoError,
                SystemDetail("open " + path.string()));
  struct stat st;
  if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int error = S_ISDIR(st.st_mode) ? EISDIR : errno;
    Close();
    return Fail(ZipResult::IoError, SystemDetail("open " + path.string(), error));
  }
  path_ = path;
  fileSize_ = static_cast<std::uint64_t>(st.st_size);
  const ZipResult r = Parse();
  if (r != ZipResult::Ok) Close();
  return r;
}

ZipResult ZipReader::OpenMemory(std::string bytes, const ZipSignatures& signatures,
                                ZipNames names) {
  Close();
  signatures_ = signatures;
  mode_ = ZipOpenMode::Full;
  names_ = names;
  memory_ = std::move(bytes);
  inMemory_ = true;
  fileSize_ = memory_.size();
  const ZipResult r = Parse();
  if (r != ZipResult::Ok) Close();
  return r;
}

ZipResult ZipReader::ReadAt(std::uint64_t offset, std::size_t size, std::string& out) const {
  if (offset > fileSize_ || size > fileSize_ - offset)
    return Fail(ZipResult::Damaged, std::to_string(size) + " bytes at offset " +
                                        std::to_string(offset) + " run past the file");
  if (inMemory_) {
    out.assign(memory_, static_cast<std::size_t>(offset), size);
    return ZipResult::Ok;
  }
  out.resize(size);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n =
        ::pread(fd_, out.data() + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Fail(ZipResult::IoError, SystemDetail("read " + path_.string()));
    if (n == 0) return Fail(ZipResult::Damaged, "the file shrank while it was read");
    done += static_cast<std::size_t>(n);
  }
  return ZipResult::Ok;
}

ZipResult ZipReader::Parse() {
  detail_.clear();
  if (fileSize_ < zip::kEndRecordSize)
    return Fail(ZipResult::NotArchive,
                "file of " + std::to_string(fileSize_) + " bytes cannot hold an end record");
  // The newest end record is the last one in the file that is complete and
  // whose directory ends where it begins. Bytes after it are a torn tail: an
  // append that was interrupted, or a file cut short. An earlier directory is
  // taken only past such a tail, never because the newest directory or an
  // entry is damaged: a change would then start from an older state and drop
  // everything added after it.
  const std::uint32_t sig = signatures_.End;
  std::uint64_t chunkEnd = fileSize_;
  std::string chunk;
  while (chunkEnd >= 4) {
    const std::uint64_t chunkStart = chunkEnd > zip::kChunk ? chunkEnd - zip::kChunk : 0;
    // The first chunk runs to the end of the file, so that the end record,
    // its comment and a directory that fits come with the one read; later
    // ones overlap by 3 bytes so signatures across chunk borders are seen.
    const std::uint64_t readEnd =
        chunkEnd == fileSize_ ? fileSize_ : std::min<std::uint64_t>(chunkEnd + 3, fileSize_);
    const ZipResult r = ReadAt(chunkStart, static_cast<std::size_t>(readEnd - chunkStart), chunk);
    if (r != ZipResult::Ok) return r;
    for (std::size_t i = static_cast<std::size_t>(chunkEnd - chunkStart); i-- > 0;) {
      if (i + 4 > chunk.size() || zip::Get32(chunk, i) != sig) continue;
      const std::uint64_t at = chunkStart + i;
      if (at + zip::kEndRecordSize > fileSize_) continue;  // cut inside the record
      // Complete records lie in the chunk unless it is a later one.
      std::string end;
      const ZipResult er = i + zip::kEndRecordSize <= chunk.size()
                               ? (end.assign(chunk, i, zip::kEndRecordSize), ZipResult::Ok)
                               : ReadAt(at, zip::kEndRecordSize, end);
      if (er != ZipResult::Ok) return er;
      const std::uint64_t dirSize = zip::Get32(end, 12), dirOffset = zip::Get32(end, 16);
      if (at + zip::kEndRecordSize + zip::Get16(end, 20) > fileSize_)
        continue;  // cut inside the comment
      // Not the end of a directory just before it: the signature's bytes
      // inside entry data or a torn tail.
      if (dirOffset + dirSize != at) continue;
      return ParseDirectoryAt(at, chunk, chunkStart);
    }
    if (chunkStart == 0) break;
    chunkEnd = chunkStart;
  }
  return Fail(ZipResult::NotArchive, "no end record in " + std::to_string(fileSize_) + " bytes");
}

ZipResult ZipReader::ReadKnown(std::uint64_t offset, std::size_t size, std::string_view known,
                               std::uint64_t knownStart, std::string& out) const {
  const std::uint64_t knownEnd = knownStart + known.size();
  if (offset > fileSize_ || size > fileSize_ - offset || offset + size <= knownStart ||
      offset + size > knownEnd)
    return ReadAt(offset, size, out);
  // The part before the known bytes is read; the rest is copied.
  const std::size_t before =
      offset < knownStart ? static_cast<std::size_t>(knownStart - offset) : std::size_t{0};
  out.reserve(size);
  if (before > 0) {
    const ZipResult r = ReadAt(offset, before, out);
    if (r != ZipResult::Ok) return r;
  } else {
    out.clear();
  }
  out.append(known.substr(static_cast<std::size_t>(offset + before - knownStart), size - before));
  return ZipResult::Ok;
}

ZipResult ZipReader::ParseDirectoryAt(std::uint64_t endOffset, std::string_view known,
                                      std::uint64_t knownStart) {
  std::string end;
  ZipResult r = ReadKnown(endOffset, zip::kEndRecordSize, known, knownStart, end);
  if (r != ZipResult::Ok) return r;
  const std::uint16_t disk = zip::Get16(end, 4), dirDisk = zip::Get16(end, 6);
  const std::uint16_t countHere = zip::Get16(end, 8), count = zip::Get16(end, 10);
  const std::uint64_t dirSize = zip::Get32(end, 12), dirOffset = zip::Get32(end, 16);
  const std::uint16_t commentLength = zip::Get16(end, 20);
  const std::string where = "end record at offset " + std::to_string(endOffset);
  if (endOffset + zip::kEndRecordSize + commentLength > fileSize_)
    return Fail(ZipResult::NotArchive, where + ": comment runs past the file");
  if (disk != 0 || dirDisk != 0 || countHere != count)
    return Fail(ZipResult::Damaged, where + ": spans several disks");
  if (dirOffset + dirSize != endOffset)
    return Fail(ZipResult::Damaged, where + ": directory does not end before it");
  if (static_cast<std::uint64_t>(count) * zip::kCentralHeaderSize > dirSize)
    return Fail(ZipResult::Damaged,
                where + ": " + std::to_string(count) + " entries cannot fit the directory");

  // A directory-only open is kept by stores that append to it (see
  // TakeAppended): room for some more entries saves copying it whole.
  const std::size_t room = mode_ == ZipOpenMode::DirectoryOnly ? count / 64 + 16 : 0;
  std::string dir;
  dir.reserve(static_cast<std::size_t>(dirSize) + room * (zip::kCentralHeaderSize + 16));
  if ((r = ReadKnown(dirOffset, static_cast<std::size_t>(dirSize), known, knownStart, dir)) !=
      ZipResult::Ok)
    return r;
  std::vector<ZipEntryInfo> entries;
  entries.reserve(count + room);
  std::size_t pos = 0;
  // The texts of a fault are made only when one is found: a store's
  // directory holds tens of thousands of records.
  const auto record = [&](std::size_t i) {
    return "directory record " + std::to_string(i) + " at offset " +
           std::to_string(dirOffset + pos);
  };
  // The name table finds entries in constant time and refuses ambiguous
  // names (two entries of one name). Each name goes in while its record is
  // at hand.
  std::vector<std::uint32_t> table(NameTableSize(count), 0);
  const NameHash hash;
  for (std::size_t i = 0; i < count; ++i) {
    if (pos + zip::kCentralHeaderSize > dir.size())
      return Fail(ZipResult::Damaged, record(i) + ": runs past the directory");
    if (zip::Get32(dir, pos) != signatures_.Central)
      return Fail(ZipResult::Damaged, record(i) + ": bad signature");
    // Filled in place: the directory of a store holds tens of thousands.
    ZipEntryInfo& e = entries.emplace_back();
    e.VersionMadeBy = zip::Get16(dir, pos + 4);
    e.VersionNeeded = zip::Get16(dir, pos + 6);
    e.Flags = zip::Get16(dir, pos + 8);
    e.Method = zip::Get16(dir, pos + 10);
    e.DosTime = zip::Get16(dir, pos + 12);
    e.DosDate = zip::Get16(dir, pos + 14);
    e.Crc32 = zip::Get32(dir, pos + 16);
    e.CompressedSize = zip::Get32(dir, pos + 20);
    e.UncompressedSize = zip::Get32(dir, pos + 24);
    const std::size_t nameLength = zip::Get16(dir, pos + 28);
    const std::size_t extraLength = zip::Get16(dir, pos + 30);
    const std::size_t commentLen = zip::Get16(dir, pos + 32);
    const std::uint16_t startDisk = zip::Get16(dir, pos + 34);
    e.ExternalAttributes = zip::Get32(dir, pos + 38);
    e.LocalHeaderOffset = zip::Get32(dir, pos + 42);
    e.RecordOffset = static_cast<std::uint32_t>(pos);
    const std::size_t recordSize = zip::kCentralHeaderSize + nameLength + extraLength + commentLen;
    if (pos + recordSize > dir.size())
      return Fail(ZipResult::Damaged, record(i) + ": name or extra field runs past the directory");
    e.Name.assign(dir, pos + zip::kCentralHeaderSize, nameLength);
    const auto entry = [&] { return "entry \"" + e.Name + "\""; };
    // ZIP64 markers and other disks are not part of this container.
    if (startDisk != 0 || e.CompressedSize == 0xFFFFFFFFu || e.UncompressedSize == 0xFFFFFFFFu ||
        e.LocalHeaderOffset == 0xFFFFFFFFu)
      return Fail(ZipResult::Damaged, entry() + ": ZIP64 or another disk");
    if (!(names_ == ZipNames::RelativePaths ? IsSafeEntryPath(e.Name) : IsSafeEntryName(e.Name)))
      return Fail(ZipResult::Damaged, record(i) + ": unsafe name");
    if (e.Encrypted() && e.CompressedSize < kEncryptionHeaderSize)
      return Fail(ZipResult::Damaged, entry() + ": shorter than its encryption header");
    if (e.Method == kMethodStored &&
        e.CompressedSize != e.UncompressedSize + (e.Encrypted() ? kEncryptionHeaderSize : 0))
      return Fail(ZipResult::Damaged, entry() + ": stored sizes disagree");
    if (!PutName(entries, table, i, hash(e.Name)))
      return Fail(ZipResult::Damaged, where + ": two entries of one name");
    pos += recordSize;
  }
  if (pos != dir.size())
    return Fail(ZipResult::Damaged, where + ": bytes left after the last directory record");

  // Slots: each entry owns the bytes from its local header to the next
  // entry's (or the directory). Its header and data must fit its slot, so no
  // two entries share bytes; the smallest header (no extra field) must fit
  // already here, the real one when it is read.
  // Usually in order already (every writer here writes the directory in
  // file order): then the entries are taken as they are.
  const auto before = [](const ZipEntryInfo& a, const ZipEntryInfo& b) {
    return a.LocalHeaderOffset < b.LocalHeaderOffset;
  };
  std::vector<ZipEntryInfo*> byOffset;
  if (!std::is_sorted(entries.begin(), entries.end(), before)) {
    byOffset.reserve(entries.size());
    for (ZipEntryInfo& e : entries) byOffset.push_back(&e);
    std::sort(byOffset.begin(), byOffset.end(),
              [&](const ZipEntryInfo* a, const ZipEntryInfo* b) { return before(*a, *b); });
  }
  const auto at = [&](std::size_t i) -> ZipEntryInfo& {
    return byOffset.empty() ? entries[i] : *byOffset[i];
  };
  for (std::size_t i = 0; i < entries.size(); ++i) {
    ZipEntryInfo& e = at(i);
    e.SlotEnd = i + 1 < entries.size() ? at(i + 1).LocalHeaderOffset : dirOffset;
    e.DataSize = e.CompressedSize;
    const std::uint64_t least = zip::kLocalHeaderSize + e.Name.size() + e.DataSize;
    if (e.SlotEnd < e.LocalHeaderOffset || least > e.SlotEnd - e.LocalHeaderOffset)
      return Fail(ZipResult::Damaged, "entry \"" + e.Name + "\" at offset " +
                                          std::to_string(e.LocalHeaderOffset) +
                                          ": overlaps the next entry or the directory");
  }
  if (mode_ == ZipOpenMode::Full) {
    std::vector<const ZipEntryInfo*> all;
    all.reserve(entries.size());
    for (const ZipEntryInfo& e : entries) all.push_back(&e);
    std::vector<std::uint64_t> offsets;
    std::vector<ZipResult> located;
    LocateEach(all, offsets, located);
    for (std::size_t i = 0; i < entries.size(); ++i) {
      entries[i].DataOffset = offsets[i];
      // The first fault in directory order is the one told, read again
      // for its own detail.
      if (located[i] != ZipResult::Ok &&
          (r = ReadLocalHeader(entries[i], entries[i].DataOffset)) != ZipResult::Ok)
        return r;
    }
    detail_.clear();  // a read that failed once and then passed is no fault
  } else {
    directoryBytes_ = std::move(dir);
  }

  if ((r = ReadKnown(endOffset + zip::kEndRecordSize, commentLength, known, knownStart,
                     comment_)) != ZipResult::Ok)
    return r;
  entries_ = std::move(entries);
  nameTable_ = std::move(table);
  directoryOffset_ = dirOffset;
  validEnd_ = endOffset + zip::kEndRecordSize + commentLength;
  return ZipResult::Ok;
}

ZipResult ZipReader::ReadLocalHeader(const ZipEntryInfo& e, std::uint64_t& dataOffset) const {
  std::string local;
  return ReadLocalHeader(e, 0, local, dataOffset);
}

ZipResult ZipReader::ReadLocalHeader(const ZipEntryInfo& e, std::uint64_t more, std::string& local,
                                     std::uint64_t& dataOffset) const {
  const std::uint64_t headerSize = zip::kLocalHeaderSize + e.Name.size();
  if (e.SlotEnd < e.LocalHeaderOffset || headerSize > e.SlotEnd - e.LocalHeaderOffset)
    return Fail(ZipResult::Damaged, "local header of \"" + e.Name + "\" at offset " +
                                        std::to_string(e.LocalHeaderOffset) + ": outside its slot");
  const std::uint64_t size =
      headerSize + std::min(more, e.SlotEnd - e.LocalHeaderOffset - headerSize);
  const ZipResult r = ReadAt(e.LocalHeaderOffset, static_cast<std::size_t>(size), local);
  if (r != ZipResult::Ok) return r;
  return CheckLocalHeader(e, local, dataOffset);
}

ZipResult ZipReader::CheckLocalHeader(const ZipEntryInfo& e, std::string_view local,
                                      std::uint64_t& dataOffset) const {
  const auto where = [&] {
    return "local header of \"" + e.Name + "\" at offset " + std::to_string(e.LocalHeaderOffset);
  };
  if (zip::Get32(local, 0) != signatures_.Local)
    return Fail(ZipResult::Damaged, where() + ": bad signature");
  const std::size_t localName = zip::Get16(local, 26), localExtra = zip::Get16(local, 28);
  if (localName != e.Name.size() || local.compare(zip::kLocalHeaderSize, localName, e.Name) != 0)
    return Fail(ZipResult::Damaged, where() + ": name differs from the directory's");
  if (zip::Get16(local, 8) != e.Method)
    return Fail(ZipResult::Damaged, where() + ": method differs from the directory's");
  const std::uint64_t at = e.LocalHeaderOffset + zip::kLocalHeaderSize + localName + localExtra;
  if (at > e.SlotEnd || e.DataSize > e.SlotEnd - at)
    return Fail(ZipResult::Damaged, where() + ": data runs past its slot");
  dataOffset = at;
  return ZipResult::Ok;
}

ZipResult ZipReader::Locate(const ZipEntryInfo& entry, std::uint64_t& dataOffset) const {
  if (!IsOpen()) return ZipResult::IoError;
  if (entry.DataOffset != 0) {  // checked when the archive was opened
    dataOffset = entry.DataOffset;
    return ZipResult::Ok;
  }
  return ReadLocalHeader(entry, dataOffset);
}

void ZipReader::LocateEach(const std::vector<const ZipEntryInfo*>& entries,
                           std::vector<std::uint64_t>& offsets,
                           std::vector<ZipResult>& results) const {
  offsets.assign(entries.size(), 0);
  results.assign(entries.size(), ZipResult::IoError);
  if (!IsOpen()) return;
  std::vector<std::size_t> order(entries.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  const auto before = [&](std::size_t a, std::size_t b) {
    return entries[a]->LocalHeaderOffset < entries[b]->LocalHeaderOffset;
  };
  if (!std::is_sorted(order.begin(), order.end(), before))
    std::sort(order.begin(), order.end(), before);
  // Small entries lie many to one read; a large one gets a read of its
  // header alone, so its data is never read here.
  constexpr std::uint64_t kSpan = 256 * 1024;
  std::string chunk;
  std::uint64_t chunkStart = 0;
  for (const std::size_t i : order) {
    const ZipEntryInfo& e = *entries[i];
    const std::uint64_t headerSize = zip::kLocalHeaderSize + e.Name.size();
    if (inMemory_ || e.DataOffset != 0 || e.SlotEnd < e.LocalHeaderOffset ||
        headerSize > e.SlotEnd - e.LocalHeaderOffset) {
      results[i] = Locate(e, offsets[i]);  // known, or refused with the reason
      continue;
    }
    const std::uint64_t at = e.LocalHeaderOffset;
    if (at < chunkStart || at + headerSize > chunkStart + chunk.size()) {
      const std::uint64_t span = e.SlotEnd - at > kSpan ? headerSize : kSpan;
      chunk.clear();
      if (ReadAt(at, static_cast<std::size_t>(std::min(span, fileSize_ - at)), chunk) !=
              ZipResult::Ok ||
          chunk.size() < headerSize) {
        chunk.clear();
        results[i] = ReadLocalHeader(e, offsets[i]);  // names the failure
        continue;
      }
      chunkStart = at;
    }
    results[i] = CheckLocalHeader(
        e, std::string_view(chunk).substr(static_cast<std::size_t>(at - chunkStart)), offsets[i]);
  }
}

void ZipReader::AdoptWritten(const std::vector<ZipEntryInfo>& written) {
  if (written.size() != entries_.size()) return;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    ZipEntryInfo& e = entries_[i];
    const ZipEntryInfo& w = written[i];
    if (e.DataOffset != 0 || w.Name != e.Name || w.LocalHeaderOffset != e.LocalHeaderOffset ||
        w.CompressedSize != e.CompressedSize || w.Method != e.Method || w.Flags != e.Flags ||
        w.Crc32 != e.Crc32)
      continue;
    if (w.DataOffset < e.LocalHeaderOffset + zip::kLocalHeaderSize + e.Name.size() ||
        w.DataOffset > e.SlotEnd || e.DataSize > e.SlotEnd - w.DataOffset)
      continue;
    e.DataOffset = w.DataOffset;
  }
}

const ZipEntryInfo* ZipReader::Find(std::string_view name) const {
  if (nameTable_.empty()) return nullptr;
  const std::size_t mask = nameTable_.size() - 1;
  const std::size_t hash = NameHash()(name);
  for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
    const std::uint32_t slot = nameTable_[at];
    if (slot == 0) return nullptr;
    if (SlotTagMatches(slot, hash) && entries_[SlotEntry(slot)].Name == name)
      return &entries_[SlotEntry(slot)];
  }
}

ZipResult ZipReader::ReadRaw(const ZipEntryInfo& entry, std::string& out) const {
  std::uint64_t at = 0;
  const ZipResult r = Locate(entry, at);
  if (r != ZipResult::Ok) return r;
  return ReadAt(at, static_cast<std::size_t>(entry.DataSize), out);
}

ZipResult ZipReader::ExtractGrowable(const ZipEntryInfo& entry, std::string_view password,
                                     std::string& out, ZipGrowth& growth) const {
  growth.Forget();
  std::string raw, stream;
  bool growable = false;
  if (ReadRaw(entry, raw) == ZipResult::Ok &&
      zip::InflateForGrowth(entry, std::move(raw), password, out, stream, growable)) {
    if (growable) {
      growth.Offset = entry.LocalHeaderOffset;
      growth.Crc32 = entry.Crc32;
      growth.Size = entry.UncompressedSize;
      growth.Stream = std::move(stream);
      growth.Last = out.empty() ? '\0' : out.back();
    }
    return ZipResult::Ok;
  }
  // Not a Deflate entry this code can take apart, or a damaged one: read the
  // ordinary way, which also names any fault exactly.
  return Extract(entry, password, out);
}

void ZipReader::TakeAppended(const std::vector<std::size_t>& removed,
                             const std::vector<std::pair<std::size_t, std::size_t>>& removedRecords,
                             std::vector<ZipEntryInfo> added, std::string_view addedRecords,
                             std::uint64_t directoryOffset, std::uint64_t end,
                             std::string comment) {
  // The entries an appender replaces are usually the ones it added last
  // time, near the end: the directory, the entries and the name table are
  // changed in place there rather than built anew for every append.
  for (auto r = removedRecords.rbegin(); r != removedRecords.rend(); ++r)
    directoryBytes_.erase(r->first, r->second);
  const std::size_t addedAt = directoryBytes_.size();
  directoryBytes_ += addedRecords;

  // `removed` is in ascending order, without repeats.
  const std::size_t oldCount = entries_.size();
  const std::size_t firstRemoved = removed.empty() ? oldCount : removed.front();
  const std::size_t newCount = oldCount - removed.size() + added.size();
  const bool patch =
      oldCount - firstRemoved <= 256 && newCount * 2 <= nameTable_.size() && !nameTable_.empty();
  const NameHash hash;
  if (patch) {
    const std::size_t mask = nameTable_.size() - 1;
    const auto slotOf = [&](std::size_t entry) {
      std::size_t at = hash(entries_[entry].Name) & mask;
      while (SlotEntry(nameTable_[at]) != entry) at = (at + 1) & mask;
      return at;
    };
    // Removed names leave the table by backward-shift deletion, which keeps
    // every other name reachable from its hash slot.
    for (const std::size_t i : removed) {
      std::size_t hole = slotOf(i);
      nameTable_[hole] = 0;
      for (std::size_t at = (hole + 1) & mask; nameTable_[at] != 0; at = (at + 1) & mask) {
        const std::size_t home = hash(entries_[SlotEntry(nameTable_[at])].Name) & mask;
        const bool stays = hole <= at ? (hole < home && home <= at) : (hole < home || home <= at);
        if (stays) continue;
        nameTable_[hole] = nameTable_[at];
        nameTable_[at] = 0;
        hole = at;
      }
    }
    // The entries after a removed one move down (their tags stay).
    std::vector<std::pair<std::size_t, std::uint32_t>> moved;
    std::size_t to = firstRemoved, next = 0;
    for (std::size_t i = firstRemoved; i < oldCount; ++i) {
      if (next < removed.size() && removed[next] == i) {
        ++next;
        continue;
      }
      const std::size_t slot = slotOf(i);
      moved.push_back({slot, (nameTable_[slot] & 0xFFFF0000u) | static_cast<std::uint32_t>(++to)});
    }
    for (const auto& [slot, value] : moved) nameTable_[slot] = value;
  }
  // The kept entries move down over the removed ones; their records moved
  // up by the removed records before them.
  std::size_t to = firstRemoved, next = 0, shift = 0;
  for (std::size_t i = firstRemoved; i < oldCount; ++i) {
    if (next < removed.size() && removed[next] == i) {
      shift += removedRecords[next].second;
      ++next;
      continue;
    }
    entries_[i].RecordOffset -= static_cast<std::uint32_t>(shift);
    entries_[to++] = std::move(entries_[i]);
  }
  entries_.resize(to);
  // The added entries follow each other after the former end; each one's
  // slot ends where the next begins, the last one's at the new directory.
  std::size_t recordAt = addedAt;
  for (std::size_t i = 0; i < added.size(); ++i) {
    ZipEntryInfo& e = added[i];
    e.DataSize = e.CompressedSize;
    e.SlotEnd = i + 1 < added.size() ? added[i + 1].LocalHeaderOffset : directoryOffset;
    e.RecordOffset = static_cast<std::uint32_t>(recordAt);
    recordAt += zip::CentralRecordSize(directoryBytes_, recordAt);
    entries_.push_back(std::move(e));
  }
  if (patch) {
    const std::size_t mask = nameTable_.size() - 1;
    for (std::size_t i = to; i < entries_.size(); ++i) {
      const std::size_t h = hash(entries_[i].Name);
      std::size_t at = h & mask;
      while (nameTable_[at] != 0) at = (at + 1) & mask;
      nameTable_[at] = SlotOf(i, h);
    }
  } else {
    // The appender refused every name that was taken, so the names differ.
    BuildNameTable(entries_, nameTable_);
  }
  directoryOffset_ = directoryOffset;
  fileSize_ = validEnd_ = end;
  comment_ = std::move(comment);
}

ZipResult ZipReader::Decode(const ZipEntryInfo& e, std::string_view password,
                            const std::function<bool(std::string_view)>& sink) const {
  if (!IsOpen()) return Fail(ZipResult::IoError, "archive not open");
  zip::EntryDecoder decoder(e, password);
  const auto failed = [&](ZipResult code) {
    return Fail(code, "entry \"" + e.Name + "\": " + decoder.Fault());
  };
  ZipResult r = decoder.Start();
  if (r != ZipResult::Ok) return failed(r);
  std::uint64_t offset = 0;
  std::string in;  // stored bytes read, not yet fed
  if (e.DataOffset != 0) {
    if ((r = Locate(e, offset)) != ZipResult::Ok) return r;
  } else {
    // The local header is still to be checked: a small entry's data comes
    // with it (room left for a short extra field).
    std::string local;
    const std::uint64_t more = e.DataSize <= zip::kChunk ? 64 + e.DataSize : 0;
    if ((r = ReadLocalHeader(e, more, local, offset)) != ZipResult::Ok) return r;
    const std::uint64_t skip = offset - e.LocalHeaderOffset;
    if (skip < local.size())
      in.assign(local, static_cast<std::size_t>(skip),
                static_cast<std::size_t>(std::min<std::uint64_t>(e.DataSize, local.size() - skip)));
  }
  int lastPercent = -1;
  const zip::EntryDecoder::Sink out = [&](std::string_view bytes) {
    if (!sink(bytes)) return false;
    if (progress_ && e.UncompressedSize > 0) {
      const int percent = static_cast<int>(decoder.Produced() * 100 / e.UncompressedSize);
      if (percent != lastPercent) progress_(lastPercent = percent);
    }
    return true;
  };
  std::uint64_t left = e.DataSize;
  // Else the encryption header alone first: a refused password is told
  // before any data is read.
  if (in.empty() && e.Encrypted() &&
      (r = ReadAt(offset, kEncryptionHeaderSize, in)) != ZipResult::Ok)
    return r;
  for (;;) {
    if (!in.empty()) {
      offset += in.size();
      left -= in.size();
      if (decoder.Ended()) break;  // bytes after the end of the Deflate stream are ignored
      if ((r = decoder.Feed(in, out)) != ZipResult::Ok) return failed(r);
    }
    if (left == 0) break;
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, zip::kChunk));
    if ((r = ReadAt(offset, n, in)) != ZipResult::Ok) return r;
  }
  if ((r = decoder.Finish(out)) != ZipResult::Ok) return failed(r);
  if (progress_) progress_(100);
  return ZipResult::Ok;
}

ZipResult ZipReader::CheckPassword(const ZipEntryInfo& e, std::string_view password) const {
  if (!e.Encrypted()) return ZipResult::Ok;
  std::uint64_t offset = 0;
  ZipResult r = Locate(e, offset);
  if (r != ZipResult::Ok) return r;
  std::string header;
  if ((r = ReadAt(offset, kEncryptionHeaderSize, header)) != ZipResult::Ok) return r;
  zip::ZipCrypto crypto(password);
  crypto.DecryptBuffer(header);
  if (static_cast<std::uint8_t>(header.back()) != zip::PasswordCheckByte(e))
    return Fail(ZipResult::WrongPassword, "entry \"" + e.Name + "\": check byte refused");
  return ZipResult::Ok;
}

bool ZipReader::ReadWhole(const ZipEntryInfo& e, zip::WholeEntry& w) const {
  w.entry = &e;
  w.plain.clear();
  ZipResult r = ZipResult::Ok;
  if (!IsOpen()) {
    r = Fail(ZipResult::IoError, "archive not open");
  } else if (e.DataOffset != 0) {
    r = ReadAt(e.DataOffset, static_cast<std::size_t>(e.DataSize), w.stored);
  } else {
    // The local header not checked yet: read with the data in one go (a
    // short extra field assumed, else the data is read again).
    constexpr std::uint64_t kExtraRoom = 64;
    std::uint64_t at = 0;
    r = ReadLocalHeader(e, kExtraRoom + e.DataSize, w.stored, at);
    if (r == ZipResult::Ok) {
      const std::uint64_t skip = at - e.LocalHeaderOffset;
      if (skip + e.DataSize <= w.stored.size()) {
        w.stored.erase(0, static_cast<std::size_t>(skip));
        w.stored.resize(static_cast<std::size_t>(e.DataSize));
      } else {
        r = ReadAt(at, static_cast<std::size_t>(e.DataSize), w.stored);
      }
    }
  }
  if (r == ZipResult::Ok) return true;
  w.stored.clear();
  w.result = r;
  w.fault = detail_;
  return false;
}

void ZipReader::NameFault(zip::WholeEntry& w) const {
  if (w.result != ZipResult::Ok) w.fault = "entry \"" + w.entry->Name + "\": " + w.fault;
}

ZipResult ZipReader::Report(const zip::WholeEntry& w) const {
  if (w.result != ZipResult::Ok) return Fail(w.result, w.fault);
  if (progress_) progress_(100);
  return ZipResult::Ok;
}

void ZipReader::ExtractEach(const std::vector<const ZipEntryInfo*>& entries,
                            std::string_view password, const EntryTaker& take) const {
  zip::WholeEntry pair[2];
  std::string bytes;
  for (std::size_t i = 0; i < entries.size();) {
    // Large entries are streamed, one at a time.
    if (!zip::DecodesWhole(*entries[i])) {
      const ZipResult r = Extract(*entries[i], password, bytes);
      if (!take(i, r, bytes)) return;
      ++i;
      continue;
    }
    const bool two = i + 1 < entries.size() && zip::DecodesWhole(*entries[i + 1]);
    const bool readA = ReadWhole(*entries[i], pair[0]);
    const bool readB = two && ReadWhole(*entries[i + 1], pair[1]);
    if (readA && readB) {
      zip::DecodeWholePair(pair[0], pair[1], password);
    } else {
      if (readA) zip::DecodeWhole(pair[0], password);
      if (readB) zip::DecodeWhole(pair[1], password);
    }
    if (readA) NameFault(pair[0]);
    if (readB) NameFault(pair[1]);
    for (std::size_t k = 0; k < (two ? 2u : 1u); ++k) {
      const ZipResult r = Report(pair[k]);
      if (!take(i + k, r, pair[k].plain)) return;
    }
    i += two ? 2 : 1;
  }
}

ZipResult ZipReader::Extract(const ZipEntryInfo& entry, std::string_view password,
                             std::string& out) const {
  out.clear();
  if (zip::DecodesWhole(entry)) {
    zip::WholeEntry w;
    if (ReadWhole(entry, w)) {
      zip::DecodeWhole(w, password);
      NameFault(w);
    }
    out = std::move(w.plain);
    return Report(w);
  }
  // Reserve no more than the stored bytes could possibly produce.
  const std::uint64_t bound =
      entry.Method == kMethodStored
          ? entry.DataSize
          : std::min<std::uint64_t>(entry.DataSize * zip::kMaxDeflateRatio + 64,
                                    entry.UncompressedSize);
  out.reserve(static_cast<std::size_t>(std::min(bound, entry.UncompressedSize)));
  const ZipResult r = Decode(entry, password, [&](std::string_view b) {
    out.append(b);
    return true;
  });
  if (r != ZipResult::Ok) out.clear();
  return r;
}

ZipResult ZipReader::ExtractStreamed(const ZipEntryInfo& entry, std::string_view password,
                                     const std::function<bool(std::string_view)>& sink) const {
  return Decode(entry, password, sink);
}

ZipResult ZipReader::ExtractToFile(const ZipEntryInfo& entry, std::string_view password,
                                   const std::filesystem::path& path) const {
  // A link in the way is not followed: extraction writes only the named file.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return Fail(ZipResult::IoError, SystemDetail("create " + path.string()));
  std::string buffer;
  bool writeOk = true;
  ZipResult r;
  if (zip::DecodesWhole(entry)) {
    r = Extract(entry, password, buffer);
  } else {
    r = Decode(entry, password, [&](std::string_view b) {
      buffer.append(b);
      if (buffer.size() >= zip::kChunk) {
        writeOk = WriteAllFd(fd, buffer);
        buffer.clear();
      }
      return writeOk;
    });
  }
  if (r == ZipResult::Ok && !buffer.empty() && !WriteAllFd(fd, buffer))
    r = Fail(ZipResult::IoError, SystemDetail("write " + path.string()));
  if (::close(fd) != 0 && r == ZipResult::Ok)
    r = Fail(ZipResult::IoError, SystemDetail("write " + path.string()));
  if (r != ZipResult::Ok) ::unlink(path.c_str());
  return r;
}

ZipResult ZipReader::SaveExtracted(ZipResult result, std::string_view bytes,
                                   const std::filesystem::path& path) const {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return Fail(ZipResult::IoError, SystemDetail("create " + path.string()));
  ZipResult r = result;
  if (r == ZipResult::Ok && !WriteAllFd(fd, bytes))
    r = Fail(ZipResult::IoError, SystemDetail("write " + path.string()));
  if (::close(fd) != 0 && r == ZipResult::Ok)
    r = Fail(ZipResult::IoError, SystemDetail("write " + path.string()));
  if (r != ZipResult::Ok) ::unlink(path.c_str());
  return r;
}

ZipResult SwapSignatures(std::string& bytes, const ZipSignatures& from, const ZipSignatures& to) {
  ZipReader reader;
  const ZipResult r = reader.OpenMemory(bytes, from);
  if (r != ZipResult::Ok) return r;
  const auto put = [&](std::uint64_t at, std::uint32_t sig) {
    std::string b;
    zip::Put32(b, sig);
    bytes.replace(static_cast<std::size_t>(at), 4, b);
  };
  for (const ZipEntryInfo& e : reader.Entries()) put(e.LocalHeaderOffset, to.Local);
  std::uint64_t at = reader.DirectoryOffset();
  for (std::size_t i = 0; i < reader.Entries().size(); ++i) {
    put(at, to.Central);
    at += zip::CentralRecordSize(bytes, static_cast<std::size_t>(at));
  }
  put(at, to.End);
  return ZipResult::Ok;
}

}  // namespace orv
