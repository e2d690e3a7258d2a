#include "statistics/StatisticUnit.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

#include "model/FileLock.h"
#include "model/Random.h"
#include "model/UtilsUnit.h"
#include "model/ZipArchive.h"
#include "statistics/StatSpool.h"
#include "statistics/StatisticTexts.h"

namespace orv {

namespace fs = std::filesystem;

namespace {

std::string TornTailWarning(const std::string& file, std::uint64_t tail, const std::string& copy) {
  return "store " + file + ": " + std::to_string(tail) +
         " bytes after its last complete directory (an interrupted write or a file cut "
         "short) were cut off; the records of that directory were kept; the whole file "
         "was copied to " +
         copy;
}

std::string DamagedRecordsWarning(const std::string& file, const std::string& copy) {
  return "store " + file +
         ": records whose entries are damaged could not be carried over "
         "by the rewrite (they stay listed, unreadable); the whole file was copied to " +
         copy;
}

// The index's text, read and checked. With `growth`, what the next addition
// needs to grow the index without reading it again is kept there.
StoreState ReadIndexText(const ZipReader& reader, std::string& text, ZipGrowth* growth = nullptr) {
  const ZipEntryInfo* entry = reader.Find(kStatisticIndexEntry);
  if (!entry) return StoreState::Damaged;
  const ZipResult result = growth
                               ? reader.ExtractGrowable(*entry, kStatisticPassword, text, *growth)
                               : reader.Extract(*entry, kStatisticPassword, text);
  if (result == ZipResult::IoError) return StoreState::IoError;
  if (result != ZipResult::Ok) return StoreState::Damaged;
  return StoreState::Ok;
}

StoreState ReadIndex(const ZipReader& reader, std::vector<std::string>& names,
                     ZipGrowth* growth = nullptr) {
  std::string text;
  const StoreState state = ReadIndexText(reader, text, growth);
  if (state == StoreState::Ok) names = DecodeStatIndex(text);
  return state;
}

// Whether the index text lists `name` (as a whole line), without splitting
// it into names.
bool IndexTextLists(std::string_view text, std::string_view name) {
  if (name.empty()) return false;
  for (std::size_t at = text.find(name); at != std::string_view::npos;
       at = text.find(name, at + 1)) {
    const std::size_t end = at + name.size();
    const bool starts = at == 0 || text[at - 1] == '\r' || text[at - 1] == '\n';
    const bool ends = end == text.size() || text[end] == '\r' || text[end] == '\n';
    if (starts && ends) return true;
  }
  return false;
}

StoreState FileState(const std::string& file) {
  std::error_code ec;
  const bool exists = fs::exists(file, ec);
  if (ec) return StoreState::IoError;
  return exists ? StoreState::Ok : StoreState::Missing;
}

StoreState FromOpen(ZipResult result) {
  if (result == ZipResult::Ok) return StoreState::Ok;
  if (result == ZipResult::IoError) return StoreState::IoError;
  return StoreState::Damaged;
}

// The directory only: one operation reads one or two of tens of thousands of
// records, and a record whose header is damaged must not hide the others.
StoreState OpenStoreDirectory(ZipReader& reader, const std::string& file) {
  const StoreState state = FileState(file);
  if (state != StoreState::Ok) return state;
  return FromOpen(reader.Open(file, kOrvSignatures, ZipOpenMode::DirectoryOnly));
}

StoreState OpenStore(ZipReader& reader, const std::string& file, std::vector<std::string>& names,
                     ZipGrowth* growth = nullptr) {
  const StoreState state = OpenStoreDirectory(reader, file);
  return state == StoreState::Ok ? ReadIndex(reader, names, growth) : state;
}

// The same with the index's text, not yet split into names.
StoreState OpenStoreText(ZipReader& reader, const std::string& file, std::string& text,
                         ZipGrowth* growth) {
  const StoreState state = OpenStoreDirectory(reader, file);
  return state == StoreState::Ok ? ReadIndexText(reader, text, growth) : state;
}

// Writes the store anew and replaces the file atomically: the entries of
// `source` (when given) except the index and the names in `drop`; then
// `extra` entries; then the index. A record entry whose header is damaged
// cannot be copied: the whole store is first copied aside (`keptCopy`), the
// entry left out and its line kept in the index, where it reads as a record
// that cannot be read, as before.
bool Rewrite(const std::string& file, const ZipReader* source,
             const std::unordered_set<std::string>& drop,
             const std::vector<std::pair<std::string, std::string>>& extra,
             const std::vector<std::string>& index, std::string* keptCopy = nullptr,
             std::string* detail = nullptr) {
  ZipWriter writer;
  const auto fail = [&](const std::string& why) {
    if (detail) *detail = why;
    return false;
  };
  if (writer.Begin(file) != ZipResult::Ok) return fail(writer.LastDetail());
  if (source) {
    std::vector<const ZipEntryInfo*> kept;
    for (const ZipEntryInfo& entry : source->Entries())
      if (entry.Name != kStatisticIndexEntry && !drop.count(entry.Name)) kept.push_back(&entry);
    // Located all at once: reading each record's local header by itself
    // made a rewrite of 50,000 records 50,000 reads.
    std::vector<std::uint64_t> offsets;
    std::vector<ZipResult> located;
    source->LocateEach(kept, offsets, located);
    std::string copy;
    for (std::size_t i = 0; i < kept.size(); ++i) {
      if (located[i] == ZipResult::Damaged) {
        if (copy.empty() && (copy = CopyAside(file)).empty())
          return fail(SystemDetail("copy the damaged store aside"));
        continue;
      }
      ZipEntryInfo entry = *kept[i];
      if (located[i] == ZipResult::Ok) entry.DataOffset = offsets[i];  // checked just now
      if (writer.CopyRaw(*source, entry) != ZipResult::Ok)
        return fail(writer.LastDetail().empty() ? source->LastDetail() : writer.LastDetail());
    }
    if (keptCopy && !copy.empty()) *keptCopy = copy;
  }
  for (const auto& [name, bytes] : extra)
    if (writer.Add(name, bytes, kStatisticPassword, kStatisticPackLevel) != ZipResult::Ok)
      return fail(writer.LastDetail());
  // Growable, so that the appends that follow deflate only their own line.
  if (writer.AddGrowable(kStatisticIndexEntry, EncodeStatIndex(index), kStatisticPassword,
                         kStatisticPackLevel) != ZipResult::Ok)
    return fail(writer.LastDetail());
  if (writer.Commit(source ? source->Comment() : std::string()) != ZipResult::Ok)
    return fail(writer.LastDetail());
  return true;
}

// Each append leaves the replaced index and the former directory behind as
// dead bytes; once they outweigh the live entries (and a few megabytes), the
// next addition rewrites the store instead, so the file stays within about
// twice its content.
std::uint64_t compactionSlack = 256u << 10;

std::size_t volumeRecords = kStatisticVolumeRecords;
std::uint64_t volumeBytes = kStatisticVolumeBytes;

// The sealed volumes in a folder: files named by a number of at least six
// digits and ".dat", oldest (lowest) first. Anything else there is left
// alone.
std::vector<std::pair<unsigned, std::string>> ListVolumes(const std::string& folder) {
  std::vector<std::pair<unsigned, std::string>> volumes;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() < 10 || name.size() > 14 || !name.ends_with(".dat")) continue;
    const std::string digits = name.substr(0, name.size() - 4);
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
      continue;
    const unsigned long number = std::stoul(digits);
    if (number == 0 || number > 0xFFFFFFFEu) continue;
    volumes.emplace_back(static_cast<unsigned>(number), it->path().string());
  }
  std::sort(volumes.begin(), volumes.end());
  return volumes;
}

// A sealed volume's record in the list: "000012/ABCDEFGH.STT".
std::string VolumeKey(unsigned number, const std::string& name) {
  char prefix[16];
  std::snprintf(prefix, sizeof prefix, "%06u/", number);
  return prefix + name;
}

// The volume and bare name of a key; false for a name of the store file.
bool SplitKey(std::string_view key, unsigned& number, std::string& name) {
  const std::size_t slash = key.find('/');
  if (slash == std::string_view::npos || slash == 0 || slash > 10) return false;
  unsigned long n = 0;
  for (char c : key.substr(0, slash)) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + static_cast<unsigned>(c - '0');
  }
  if (n == 0 || n > 0xFFFFFFFEu) return false;
  number = static_cast<unsigned>(n);
  name = std::string(key.substr(slash + 1));
  return !name.empty();
}

// Moves `from` to `to` unless `to` exists, as one step where the file
// system can (link and unlink where it cannot).
bool RenameNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  if (::link(from.c_str(), to.c_str()) != 0) return false;
  if (::unlink(from.c_str()) != 0) {
    const int saved = errno;
    ::unlink(to.c_str());
    errno = saved;
    return false;
  }
  return true;
}

// Compact() reclaims the dead bytes once they outweigh the live ones (and
// the slack); an addition does so itself only at four times that, for a
// store whose programs never compact it when idle.
constexpr std::uint64_t kAddingCompactsAt = 4;

bool NeedsCompaction(const ZipReader& reader, std::uint64_t factor = 1) {
  std::uint64_t live = 0;
  // Local headers are counted without extra fields (this code writes none):
  // the reader has not read them.
  for (const ZipEntryInfo& entry : reader.Entries()) {
    live += 30 + entry.Name.size() + entry.DataSize;
    if (entry.HasDataDescriptor()) live += 16;
  }
  const std::uint64_t used = reader.DirectoryOffset();
  const std::uint64_t dead = used > live ? used - live : 0;
  return dead > factor * std::max(live, compactionSlack);
}

// Whether `names` holds `name`, searched linearly: a draw almost never
// collides, and building a set of 50,000 names would cost more than the add.
bool ListHolds(const std::vector<std::string>& names, const std::string& name) {
  // First bytes first: all names have one length, so a plain comparison
  // would call memcmp for every one of them.
  return std::any_of(names.begin(), names.end(), [&](const std::string& n) {
    return !n.empty() && n[0] == name[0] && n == name;
  });
}

// A name that neither the archive nor the index holds (the index may name
// records whose entries are missing): `listed` says whether the index does,
// the archive's name table whether the archive does.
std::string DrawEntryName(const ZipReader* reader,
                          const std::function<bool(const std::string&)>& listed) {
  for (;;) {
    std::string name;
    for (int i = 0; i < 8; ++i)
      name += kStatisticNameAlphabet[Rng().Below(kStatisticNameAlphabet.size())];
    name += kStatisticEntryExt;
    if (listed(name)) continue;
    if (reader && reader->Find(name)) continue;
    return name;
  }
}

std::string DrawEntryName(const ZipReader* reader, const std::vector<std::string>& listed) {
  return DrawEntryName(reader, [&](const std::string& name) { return ListHolds(listed, name); });
}

}  // namespace

void SetStatisticCompactionSlack(std::uint64_t bytes) {
  compactionSlack = bytes;
}

void SetStatisticVolumeLimits(std::size_t records, std::uint64_t bytes) {
  volumeRecords = records ? records : kStatisticVolumeRecords;
  volumeBytes = bytes ? bytes : kStatisticVolumeBytes;
}

std::string StatisticVolumeFolder(const std::string& storeFileName) {
  return storeFileName + ".volumes";
}

std::string StatisticVolumePath(const std::string& storeFileName, unsigned number) {
  char name[24];
  std::snprintf(name, sizeof name, "%06u.dat", number);
  return (fs::path(StatisticVolumeFolder(storeFileName)) / name).string();
}

// --- Record and index bytes ---

std::string EncodeStatRecord(const TStatItem& item, std::string_view progID) {
  std::string out;
  auto put = [&](std::string_view text) {
    // A zero byte inside a field would end it early and shift every later
    // field, so it is dropped.
    for (char c : text)
      if (c != '\0') out += c;
    out += '\0';
  };
  for (auto field : kStatItemFields) put(item.*field);
  put(progID);
  return out;
}

std::string DecodeStatRecord(std::string_view bytes, TStatItem& item) {
  std::string strings[11];
  std::size_t pos = 0;
  for (auto& s : strings) {
    if (pos >= bytes.size()) break;
    std::size_t end = bytes.find('\0', pos);
    if (end == std::string_view::npos) end = bytes.size();
    s = std::string(bytes.substr(pos, end - pos));
    pos = end + 1;
  }
  for (std::size_t i = 0; i < 10; ++i) item.*kStatItemFields[i] = std::move(strings[i]);
  return std::move(strings[10]);
}

std::string EncodeStatIndex(const std::vector<std::string>& names) {
  std::string text;
  for (const auto& name : names) text += name + "\r\n";
  return text;
}

std::vector<std::string> DecodeStatIndex(std::string_view text) {
  // Lines end at CR, LF or both; empty ones are skipped, so each of them
  // simply ends a line. Most lines are a 12-character name and CR LF.
  std::vector<std::string> names;
  // Room for the records a long-lived store adds next, so that adding one
  // does not copy the whole list.
  names.reserve(text.size() / 14 + 64);
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != '\r' && text[i] != '\n') continue;
    if (i > start) names.emplace_back(text.substr(start, i - start));
    start = i + 1;
  }
  return names;
}

// --- TStatistic ---

TStatistic::TStatistic(std::string storeFileName) {
  if (Open(storeFileName)) return;
  const TStatError openError = error_.code();
  // Decide again under the lock: another program may have repaired the store
  // since, and must not lose what it added to it.
  FileLock lock(fileName_, FileLock::Exclusive);
  ZipReader reader;
  std::vector<std::string> names;
  const StoreState state = OpenStore(reader, fileName_, names);
  if (state == StoreState::Ok) {
    SetNames(std::move(names));
    error_.Clear();
    return;
  }
  if (state == StoreState::IoError) return;  // unreadable now; never replaced
  if (state == StoreState::Damaged) {
    movedAside_ = MoveAside(fileName_);
    if (movedAside_.empty()) {
      error_.Set(seReadWrite);
      return;
    }
  }
  SetNames({});
  std::string why;
  if (!Rewrite(fileName_, nullptr, {}, {}, {}, nullptr, &why))
    error_.Set(seReadWrite, why);
  else
    error_.Set(openError);
}

TStatistic::~TStatistic() {
  if (!tempFolder_.empty()) {
    std::error_code ec;
    fs::remove(tempFolder_, ec);  // only when empty
  }
}

bool TStatistic::Open(const std::string& storeFileName) {
  fileName_ = storeFileName;
  ForgetKept();
  ForgetSealed();
  error_.Clear();
  ZipReader reader;
  const StoreState state = OpenShared(reader);
  switch (state) {
    case StoreState::Ok: return true;
    case StoreState::Missing: error_.Set(seNoStore); break;
    case StoreState::Damaged:
      // Not an archive at all, or an archive whose index cannot be read.
      error_.Set(reader.IsOpen() ? seReadWrite : seNoStore, reader.LastDetail());
      break;
    case StoreState::IoError: error_.Set(seReadWrite, reader.LastDetail()); break;
  }
  SetNames({});
  return false;
}

bool TStatistic::Refresh() {
  return Open(fileName_);
}

std::optional<TStatistic::FileStamp> TStatistic::StampOf(const std::string& file) {
  struct stat st;
  if (::stat(file.c_str(), &st) != 0) return std::nullopt;
  return FileStamp{st.st_dev, st.st_ino, static_cast<std::uint64_t>(st.st_size), st.st_mtim.tv_sec,
                   st.st_mtim.tv_nsec};
}

std::optional<TStatistic::FileStamp> TStatistic::StampOf(int fd) {
  struct stat st;
  if (fd < 0 || ::fstat(fd, &st) != 0) return std::nullopt;
  return FileStamp{st.st_dev, st.st_ino, static_cast<std::uint64_t>(st.st_size), st.st_mtim.tv_sec,
                   st.st_mtim.tv_nsec};
}

void TStatistic::Keep(ZipReader reader, std::optional<FileStamp> stamp) {
  reader_ = std::make_unique<ZipReader>(std::move(reader));
  stamp_ = stamp;
  if (!stamp_) index_.Forget();
}

void TStatistic::ForgetKept() {
  reader_.reset();
  stamp_.reset();
  index_.Forget();
}

StoreState TStatistic::OpenShared(ZipReader& reader) {
  ForgetKept();
  std::string text;
  const auto opened = [&](StoreState state) {
    if (state != StoreState::Ok) return state;
    // Taken under the lock, of the very file read.
    const std::optional<FileStamp> stamp = StampOf(reader.Fd());
    SetIndexText(std::move(text));
    Keep(std::move(reader), stamp);
    return state;
  };
  StoreState state;
  {
    FileLock lock(fileName_, FileLock::Shared);
    state = OpenStoreText(reader, fileName_, text, &index_);
    if (state != StoreState::Ok || reader.ValidEnd() == reader.FileSize()) return opened(state);
  }
  // Bytes after the newest complete directory: an append that was cut off,
  // or a store cut short. What that directory lists is what is left; the
  // whole file is kept aside before the tail is cut, and the user is told.
  const std::uint64_t tail = reader.FileSize() - reader.ValidEnd();
  {
    FileLock lock(fileName_, FileLock::Exclusive);
    ZipAppender appender;
    std::string copy;
    appender.Open(fileName_, [&](const ZipReader&) {
      copy = CopyAside(fileName_);
      return !copy.empty();
    });
    if (!copy.empty()) {
      keptCopy_ = copy;
      warnings_.push_back(TornTailWarning(fileName_, tail, copy));
    }
  }
  text.clear();
  index_.Forget();
  FileLock lock(fileName_, FileLock::Shared);
  return opened(OpenStoreText(reader, fileName_, text, &index_));
}

void TStatistic::CreateEmpty(const std::string& storeFileName) {
  error_.Clear();
  fileName_ = storeFileName;
  ForgetKept();
  FileLock lock(fileName_, FileLock::Exclusive);
  // The sealed volumes go first: a clearing cut short leaves fewer old
  // records, never old records under a new store file.
  for (const auto& [number, path] : ListVolumes(StatisticVolumeFolder(fileName_))) {
    std::error_code ec;
    if (!fs::remove(path, ec) && ec) {
      error_.Set(seReadWrite, "remove " + path + ": " + ec.message());
      ForgetSealed();
      return;
    }
  }
  {
    std::error_code ec;
    fs::remove(StatisticVolumeFolder(fileName_), ec);  // only when empty
  }
  ForgetSealed();
  CreateEmptyLocked();
}

void TStatistic::CreateEmptyLocked() {
  ZipReader reader;
  std::vector<std::string> names;
  if (OpenStore(reader, fileName_, names) == StoreState::Damaged) {
    movedAside_ = MoveAside(fileName_);
    if (movedAside_.empty()) {
      error_.Set(seReadWrite);
      return;
    }
  }
  SetNames({});
  if (!Rewrite(fileName_, nullptr, {}, {}, {})) error_.Set(seReadWrite);
}

void TStatistic::Clear() {
  CreateEmpty(fileName_);
}

void TStatistic::NoteDamagedCopy(const std::string& copy) {
  if (copy.empty()) return;
  keptCopy_ = copy;
  warnings_.push_back(DamagedRecordsWarning(fileName_, copy));
}

void TStatistic::SetTempFolder(const std::string& path) {
  std::string folder = path;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  std::error_code ec;
  if (!folder.empty() && !fs::exists(folder, ec) && fs::create_directories(folder, ec))
    tempFolder_ = folder;  // made here, so removed when empty at the end
}

// --- The spool: records that could not be added wait there (StatSpool.h) ---

bool TStatistic::AddRecord(const TStatItem& item) {
  error_.Clear();
  const std::string bytes = EncodeStatRecord(item, ProgID);
  Spooled = false;
  if (SpoolFile.empty()) return AppendEncoded(bytes);
  // What waits in the spool goes first, so records keep their order; while
  // the store refuses them, the new record waits behind them.
  const bool replayed =
      ReplaySpool(SpoolFile, [this](const std::string& r) { return AppendEncoded(r); });
  if (replayed && AppendEncoded(bytes)) return true;
  if (replayed) error_.SetIfClear(seReadWrite);
  Spooled = SpoolRecord(SpoolFile, bytes);
  return false;
}

bool TStatistic::AppendEncoded(const std::string& bytes) {
  error_.Clear();
  FileLock lock(fileName_, FileLock::Exclusive);
  if (reader_ && stamp_ && StampOf(fileName_) == stamp_ && !VolumeFull(*reader_)) {
    switch (AppendKept(bytes)) {
      case Appended::Done: return true;
      case Appended::Failed: return false;
      case Appended::Stale: break;
    }
  }
  ForgetKept();
  // The file changed since this object read it: another program may have
  // sealed it into a volume too.
  ForgetSealed();

  ZipAppender appender;
  std::vector<std::string> names;
  std::string name;
  StoreState state = FileState(fileName_);
  if (state == StoreState::Ok) {
    // Opening for appending also cuts off a tail torn by an interrupted
    // append, after keeping a copy of the whole file.
    state = FromOpen(appender.Open(fileName_, [&](const ZipReader& reader) {
      const std::string copy = CopyAside(fileName_);
      if (copy.empty()) return false;
      keptCopy_ = copy;
      warnings_.push_back(TornTailWarning(fileName_, reader.FileSize() - reader.ValidEnd(), copy));
      return true;
    }));
  }
  bool sealed = false;
  if (state == StoreState::Ok && VolumeFull(appender.Reader())) {
    // The store file is full: it becomes the next sealed volume as it
    // stands, and the record starts a new store file.
    std::string why;
    if (!SealStoreFile(why)) {
      error_.Set(seReadWrite, why);
      return false;
    }
    sealed = true;
  } else if (state == StoreState::Ok && !NeedsCompaction(appender.Reader(), kAddingCompactsAt)) {
    // The index grows by the new line: it is read (and checked) as it stands
    // in the file now, and its compressed bytes are kept. The old index stays
    // behind as dead bytes until a rewrite drops it.
    const ZipResult grown = appender.Grow(
        kStatisticIndexEntry, kStatisticPassword, kStatisticPackLevel,
        [&](std::string_view text) {
          names = DecodeStatIndex(text);
          name = DrawEntryName(&appender.Reader(), names);
          names.push_back(name);
          const bool open = !text.empty() && text.back() != '\n';
          return (open ? "\r\n" : "") + name + "\r\n";
        },
        &index_);
    if (grown == ZipResult::Ok) {
      if (appender.Add(name, bytes, kStatisticPassword, kStatisticPackLevel) != ZipResult::Ok ||
          appender.Commit(appender.Reader().Comment()) != ZipResult::Ok) {
        error_.Set(seReadWrite, appender.LastDetail());
        ForgetKept();
        return false;
      }
      SetNames(std::move(names));
      Keep(appender.TakeReader(), StampOf(fileName_));
      return true;
    }
    index_.Forget();
    // Nothing was committed: the file still holds what it held. Only an
    // index that cannot be read makes the store damaged.
    names.clear();
    state = grown == ZipResult::IoError ? StoreState::IoError : ReadIndex(appender.Reader(), names);
    if (state == StoreState::Ok) {
      error_.Set(seReadWrite, appender.LastDetail());
      return false;
    }
  } else if (state == StoreState::Ok && !sealed) {
    state = ReadIndex(appender.Reader(), names);
  }
  if (state == StoreState::IoError) {
    error_.Set(seReadWrite, appender.LastDetail());
    return false;
  }
  if (state == StoreState::Damaged) {
    movedAside_ = MoveAside(fileName_);
    if (movedAside_.empty()) {
      error_.Set(seReadWrite);
      return false;
    }
    names.clear();
  }
  if (sealed) names.clear();
  const ZipReader* source = state == StoreState::Ok && !sealed ? &appender.Reader() : nullptr;
  name = DrawEntryName(source, names);
  names.push_back(name);
  std::string copy, why;
  const bool written = Rewrite(fileName_, source, {}, {{name, bytes}}, names, &copy, &why);
  NoteDamagedCopy(copy);
  if (!written) {
    error_.Set(seReadWrite, why);
    return false;
  }
  SetNames(std::move(names));
  return true;
}

bool TStatistic::Compact() {
  error_.Clear();
  FileLock lock(fileName_, FileLock::Exclusive);
  ZipReader reader;
  {
    // The kept directory serves when the file is still as it was kept.
    if (!(reader_ && stamp_ && StampOf(fileName_) == stamp_)) {
      ForgetKept();
      const StoreState state = OpenStoreDirectory(reader, fileName_);
      if (state == StoreState::Missing) return true;
      if (state != StoreState::Ok) {
        error_.Set(seReadWrite, reader.LastDetail());
        return false;
      }
      if (!NeedsCompaction(reader)) return true;
    } else if (!NeedsCompaction(*reader_)) {
      return true;
    } else {
      reader = std::move(*reader_);
      ForgetKept();
    }
  }
  // A torn tail is left for the next addition, which keeps a copy of it.
  if (reader.ValidEnd() != reader.FileSize()) return true;
  std::vector<std::string> names;
  if (ReadIndex(reader, names) != StoreState::Ok) return true;  // for the next addition
  std::string copy, why;
  const bool written = Rewrite(fileName_, &reader, {}, {}, names, &copy, &why);
  NoteDamagedCopy(copy);
  if (!written) {
    error_.Set(seReadWrite, why);
    return false;
  }
  SetNames(std::move(names));
  return true;
}

TStatistic::Appended TStatistic::AppendKept(const std::string& bytes) {
  ZipAppender appender;
  const std::unique_ptr<ZipReader> kept = std::move(reader_);
  stamp_.reset();
  // The stamp matched: the file ends where the kept directory ends, so
  // there is no torn tail to cut. A store due for compaction goes the way
  // that reads it whole.
  if (appender.Open(std::move(*kept)) != ZipResult::Ok ||
      NeedsCompaction(appender.Reader(), kAddingCompactsAt))
    return Appended::Stale;
  const std::string name =
      DrawEntryName(&appender.Reader(), [this](const std::string& n) { return Listed(n); });
  const bool open = index_.Size > 0 && index_.Last != '\n';
  const std::string line = (open ? "\r\n" : "") + name + "\r\n";
  const ZipResult grown = appender.GrowKnown(kStatisticIndexEntry, kStatisticPassword,
                                             kStatisticPackLevel, index_, line);
  if (grown == ZipResult::NotFound) return Appended::Stale;
  if (grown != ZipResult::Ok ||
      appender.Add(name, bytes, kStatisticPassword, kStatisticPackLevel) != ZipResult::Ok ||
      appender.Commit(appender.Reader().Comment()) != ZipResult::Ok) {
    // What was written lies after the end record that is still valid: a
    // torn tail, cut by the next change.
    error_.Set(seReadWrite, appender.LastDetail());
    ForgetKept();
    return Appended::Failed;
  }
  AddName(name, line);
  Keep(appender.TakeReader(), StampOf(fileName_));
  return Appended::Done;
}

const std::vector<std::string>& TStatistic::ActiveNames() const {
  if (namesPending_) {
    records_ = DecodeStatIndex(indexText_);
    indexText_ = std::string();
    namesPending_ = false;
  }
  return records_;
}

const std::vector<std::string>& TStatistic::Names() const {
  const std::vector<std::string>& active = ActiveNames();
  const std::vector<Sealed>& sealed = SealedList();
  if (sealed.empty()) return active;
  if (!allBuilt_) {
    std::size_t count = active.size();
    for (const Sealed& v : sealed) count += v.Names.size();
    all_.clear();
    all_.reserve(count);
    for (const Sealed& v : sealed)
      for (const std::string& name : v.Names) all_.push_back(VolumeKey(v.Number, name));
    all_.insert(all_.end(), active.begin(), active.end());
    allBuilt_ = true;
  }
  return all_;
}

void TStatistic::SetNames(std::vector<std::string> names) {
  records_ = std::move(names);
  indexText_ = std::string();
  namesPending_ = false;
  allBuilt_ = false;
}

void TStatistic::SetIndexText(std::string text) {
  records_ = std::vector<std::string>();
  indexText_ = std::move(text);
  namesPending_ = true;
  allBuilt_ = false;
}

void TStatistic::ForgetSealed() const {
  sealed_.clear();
  sealedRead_ = false;
  all_ = std::vector<std::string>();
  allBuilt_ = false;
}

const std::vector<TStatistic::Sealed>& TStatistic::SealedList(bool locked) const {
  if (sealedRead_) return sealed_;
  const std::string folder = StatisticVolumeFolder(fileName_);
  std::error_code ec;
  if (fileName_.empty() || !fs::is_directory(folder, ec)) {
    sealedRead_ = true;
    return sealed_;
  }
  FileLock lock;
  if (!locked) lock.Lock(fileName_, FileLock::Shared);
  sealed_.clear();
  for (auto& [number, path] : ListVolumes(folder)) {
    Sealed v{number, path, {}};
    ZipReader reader;
    if (OpenStore(reader, path, v.Names) != StoreState::Ok) {
      warnings_.push_back("store " + fileName_ + ": sealed volume " + path + " cannot be read (" +
                          reader.LastDetail() + "); its records are left out of the list");
      v.Names.clear();
    }
    sealed_.push_back(std::move(v));
  }
  sealedRead_ = true;
  allBuilt_ = false;
  return sealed_;
}

std::vector<std::pair<unsigned, std::string>> TStatistic::SealedVolumes() const {
  std::vector<std::pair<unsigned, std::string>> out;
  for (const Sealed& v : SealedList()) out.emplace_back(v.Number, v.Path);
  return out;
}

bool TStatistic::VolumeFull(const ZipReader& reader) const {
  std::size_t records = 0;
  std::uint64_t bytes = 0;
  for (const ZipEntryInfo& entry : reader.Entries()) {
    if (entry.Name == kStatisticIndexEntry) continue;
    ++records;
    bytes += entry.DataSize;
  }
  return records >= volumeRecords || bytes >= volumeBytes;
}

bool TStatistic::SealStoreFile(std::string& why) {
  const std::string folder = StatisticVolumeFolder(fileName_);
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) {
    why = "make the folder " + folder + ": " + ec.message();
    return false;
  }
  unsigned last = 0;
  for (const auto& [number, path] : ListVolumes(folder)) last = std::max(last, number);
  if (last >= 0xFFFFFFFEu) {
    why = "the store has no more volume numbers";
    return false;
  }
  const std::string target = StatisticVolumePath(fileName_, last + 1);
  if (!RenameNoReplace(fileName_, target)) {
    why = SystemDetail("move " + fileName_ + " to " + target);
    return false;
  }
  // The move is one step of the file system; flushing the volumes' folder
  // makes it last before the new store file is made (whose own rename
  // flushes the store's folder).
  SyncFolderOf(target);
  ForgetKept();
  ForgetSealed();
  return true;
}

unsigned TStatistic::SealedHolding(const std::string& name, bool locked) const {
  const std::vector<Sealed>& sealed = SealedList(locked);
  for (auto v = sealed.rbegin(); v != sealed.rend(); ++v)
    if (std::find(v->Names.begin(), v->Names.end(), name) != v->Names.end()) return v->Number;
  return 0;
}

bool TStatistic::Listed(const std::string& name) const {
  return namesPending_ ? IndexTextLists(indexText_, name) : ListHolds(records_, name);
}

void TStatistic::AddName(const std::string& name, std::string_view line) {
  allBuilt_ = false;
  if (namesPending_)
    indexText_ += line;
  else
    records_.push_back(name);
}

const ZipReader* TStatistic::CachedReader(std::string_view entryName) {
  if (reader_ && reader_->Find(entryName)) {
    // A rewrite (a deletion, a clearing) replaced the file by a rename: the
    // kept reader still sees the old file, records deleted since included.
    const std::optional<FileStamp> now = StampOf(fileName_), kept = StampOf(reader_->Fd());
    if (now && kept && now->device == kept->device && now->inode == kept->inode)
      return reader_.get();
  }
  // Appends never change bytes a reader relies on and rewrites replace the
  // file by a rename, so a reader stays consistent without holding the lock
  // beyond opening. It is newer than the list now, so an addition must not
  // start from it.
  ForgetKept();
  auto reader = std::make_unique<ZipReader>();
  {
    FileLock lock(fileName_, FileLock::Shared);
    if (reader->Open(fileName_, kOrvSignatures, ZipOpenMode::DirectoryOnly) != ZipResult::Ok)
      return nullptr;
  }
  reader_ = std::move(reader);
  return reader_.get();
}

bool TStatistic::ReadItem(const ZipReader& reader, const std::string& name, TStatItem& item,
                          std::string& why) const {
  const ZipEntryInfo* entry = reader.Find(name);
  if (!entry) {
    why = "record " + name + ": listed in the index, not in the store";
    return false;
  }
  std::string bytes;
  if (reader.Extract(*entry, kStatisticPassword, bytes) != ZipResult::Ok) {
    why = "record " + name + ": " + reader.LastDetail();
    return false;
  }
  DecodeItem(bytes, item);
  return true;
}

bool TStatistic::ReadRecord(int index, TStatItem& item) {
  error_.Clear();
  if (index < 0 || index >= Count()) {
    error_.Set(seBadIndex);
    return false;
  }
  return ReadRecordByName(Names()[static_cast<std::size_t>(index)], item);
}

bool TStatistic::ReadRecordByName(const std::string& key, TStatItem& item) {
  error_.Clear();
  unsigned number = 0;
  std::string name;
  if (!SplitKey(key, number, name)) {
    name = key;
    const ZipReader* reader = CachedReader(name);
    if (reader && reader->Find(name)) return ReadInto(*reader, name, item);
    // Not in the store file (any more): a sealing may have moved it.
    ForgetSealed();
    number = SealedHolding(name, false);
    if (number == 0) {
      error_.Set(seReadWrite, reader ? "record " + name + ": listed in the index, not in the store"
                                     : std::string("the store cannot be opened"));
      return false;
    }
  }
  // A sealed volume, kept open while the same one is read again and still
  // the file of that name (a deletion replaces it by a rename).
  const std::string path = StatisticVolumePath(fileName_, number);
  const std::optional<FileStamp> now = StampOf(path);
  const std::optional<FileStamp> kept =
      sealedReader_ && sealedReaderNumber_ == number ? StampOf(sealedReader_->Fd()) : std::nullopt;
  if (!now || !kept || now->device != kept->device || now->inode != kept->inode) {
    sealedReader_.reset();
    auto reader = std::make_unique<ZipReader>();
    FileLock lock(fileName_, FileLock::Shared);
    if (reader->Open(path, kOrvSignatures, ZipOpenMode::DirectoryOnly) != ZipResult::Ok) {
      error_.Set(seReadWrite, "volume " + path + ": " + reader->LastDetail());
      return false;
    }
    sealedReader_ = std::move(reader);
    sealedReaderNumber_ = number;
  }
  return ReadInto(*sealedReader_, name, item);
}

bool TStatistic::ReadInto(const ZipReader& reader, const std::string& name, TStatItem& item) {
  TStatItem read;
  std::string why;
  if (!ReadItem(reader, name, read, why)) {
    error_.Set(seReadWrite, why);
    return false;
  }
  item = std::move(read);
  return true;
}

void TStatistic::EachOfVolume(const ZipReader& reader, const std::vector<std::string>& records,
                              std::size_t base,
                              const std::function<bool(std::size_t, const TStatItem&)>& each,
                              bool& going) {
  // Records are read in the list's order, which is the order they were
  // appended in, so the reads go forward through the file, two at a time
  // (ExtractEach decrypts them together).
  std::vector<const ZipEntryInfo*> entries;
  std::vector<std::size_t> positions;  // of each entry's record in `records`
  for (std::size_t i = 0; i < records.size(); ++i)
    if (const ZipEntryInfo* entry = reader.Find(records[i])) {
      entries.push_back(entry);
      positions.push_back(i);
    }
  TStatItem item;
  std::size_t next = 0;  // the next record to hand on
  const auto unreadable = [&](std::size_t i, const std::string& why) {
    unreadable_.push_back({base + i, why});
    error_.SetIfClear(seReadWrite, why);
    going = each(base + i, TStatItem());
  };
  // Records listed in the index whose entries are missing, up to `end`.
  const auto missingUpTo = [&](std::size_t end) {
    for (; going && next < end; ++next)
      unreadable(next, "record " + records[next] + ": listed in the index, not in the store");
  };
  reader.ExtractEach(
      entries, kStatisticPassword, [&](std::size_t k, ZipResult result, std::string& bytes) {
        missingUpTo(positions[k]);
        if (!going) return false;
        ++next;
        if (result != ZipResult::Ok) {
          unreadable(positions[k], "record " + records[positions[k]] + ": " + reader.LastDetail());
        } else {
          item = TStatItem();
          DecodeItem(bytes, item);
          going = each(base + positions[k], item);
        }
        return going;
      });
  missingUpTo(records.size());
}

bool TStatistic::ForEachRecord(const std::function<bool(std::size_t, const TStatItem&)>& each) {
  error_.Clear();
  unreadable_.clear();
  ForgetSealed();
  ZipReader opening;
  const StoreState state = OpenShared(opening);
  const std::vector<Sealed>& sealed = SealedList();
  if (state != StoreState::Ok) {
    SetNames({});
    // A store file missing beside sealed volumes: a sealing was cut short
    // before the new file was made, and the next addition makes it.
    if (state != StoreState::Missing || sealed.empty()) {
      error_.Set(state == StoreState::Missing ? seNoStore : seReadWrite, opening.LastDetail());
      return false;
    }
  }
  Names();  // the whole list, for `each` to look at
  bool going = true;
  std::size_t base = 0;
  for (const Sealed& volume : sealed) {
    if (!going) break;
    ZipReader reader;
    ZipResult opened;
    {
      FileLock lock(fileName_, FileLock::Shared);
      opened = reader.Open(volume.Path, kOrvSignatures, ZipOpenMode::DirectoryOnly);
    }
    if (opened != ZipResult::Ok) {
      // Deleted or damaged since the list was read: its records come empty.
      const std::string why = "volume " + volume.Path + ": " + reader.LastDetail();
      for (std::size_t i = 0; going && i < volume.Names.size(); ++i) {
        unreadable_.push_back({base + i, why});
        error_.SetIfClear(seReadWrite, why);
        going = each(base + i, TStatItem());
      }
    } else {
      EachOfVolume(reader, volume.Names, base, each, going);
    }
    base += volume.Names.size();
  }
  // The kept reader of the store file (`each` must not change the store
  // through this object).
  if (going && state == StoreState::Ok) EachOfVolume(*reader_, ActiveNames(), base, each, going);
  return true;
}

void TStatistic::DecodeItem(std::string_view bytes, TStatItem& item) const {
  const std::string writer = DecodeStatRecord(bytes, item);
  item.OtherComputer = writer != ProgID;
  if (item.OtherComputer)
    item.LogOfTest = std::string(texts::kOtherComputerWarning) + "\r\n" + item.LogOfTest;
}

std::vector<TStatItem> TStatistic::ReadAllRecords() {
  std::vector<TStatItem> items;
  ForEachRecord([&](std::size_t, const TStatItem& item) {
    items.push_back(item);
    return true;
  });
  return items;
}

bool TStatistic::DeleteRecord(int index) {
  error_.Clear();
  if (index < 0 || index >= Count()) {
    error_.Set(seBadIndex);
    return false;
  }
  return DeleteRecords({Names()[static_cast<std::size_t>(index)]});
}

bool TStatistic::DeleteRecordByName(const std::string& entryName) {
  return DeleteRecords({entryName});
}

bool TStatistic::DeleteRecords(const std::vector<std::string>& entryNames) {
  error_.Clear();
  FileLock lock(fileName_, FileLock::Exclusive);
  ForgetKept();
  ForgetSealed();
  sealedReader_.reset();
  // Names of sealed volumes by volume; the others are the store file's.
  std::map<unsigned, std::unordered_set<std::string>> sealedDrop;
  std::unordered_set<std::string> drop;
  for (const std::string& key : entryNames) {
    unsigned number = 0;
    std::string name;
    if (SplitKey(key, number, name))
      sealedDrop[number].insert(name);
    else
      drop.insert(key);
  }
  ZipReader reader;
  std::vector<std::string> names;
  const StoreState state = OpenStore(reader, fileName_, names);
  if (state != StoreState::Ok && !(state == StoreState::Missing && drop.empty())) {
    // Nothing to delete from; a damaged store is left for the next start.
    error_.Set(state == StoreState::Missing ? seNoStore : seReadWrite, reader.LastDetail());
    return false;
  }
  if (state == StoreState::Ok) {
    // A name the store file no longer holds was moved into a sealed volume
    // by a sealing since the caller read the list.
    std::unordered_set<std::string> here(names.begin(), names.end());
    for (const ZipEntryInfo& e : reader.Entries()) here.insert(e.Name);
    for (auto it = drop.begin(); it != drop.end();) {
      if (here.count(*it)) {
        ++it;
        continue;
      }
      if (const unsigned number = SealedHolding(*it, true)) sealedDrop[number].insert(*it);
      it = drop.erase(it);
    }
  }
  for (const auto& [number, dropped] : sealedDrop) {
    const std::vector<Sealed>& sealed = SealedList(true);
    const auto volume = std::find_if(sealed.begin(), sealed.end(),
                                     [&, n = number](const Sealed& v) { return v.Number == n; });
    if (volume == sealed.end()) continue;  // gone already
    if (!DeleteFromSealed(*volume, dropped)) return false;
  }
  ForgetSealed();
  if (state != StoreState::Ok) {
    SetNames({});
    return true;
  }
  // A rewrite keeps what the newest directory lists: a tail after it is
  // kept in a copy first.
  if (!drop.empty() && reader.ValidEnd() < reader.FileSize()) {
    const std::string copy = CopyAside(fileName_);
    if (copy.empty()) {
      error_.Set(seReadWrite, SystemDetail("copy the damaged store aside"));
      return false;
    }
    keptCopy_ = copy;
    warnings_.push_back(TornTailWarning(fileName_, reader.FileSize() - reader.ValidEnd(), copy));
  }
  const bool listed = std::any_of(names.begin(), names.end(),
                                  [&](const std::string& n) { return drop.count(n) > 0; });
  const bool stored = std::any_of(reader.Entries().begin(), reader.Entries().end(),
                                  [&](const ZipEntryInfo& e) { return drop.count(e.Name) > 0; });
  std::erase_if(names, [&](const std::string& n) { return drop.count(n) > 0; });
  if (listed || stored) {
    std::string copy, why;
    const bool written = Rewrite(fileName_, &reader, drop, {}, names, &copy, &why);
    NoteDamagedCopy(copy);
    if (!written) {
      error_.Set(seReadWrite, why);
      return false;
    }
  }
  SetNames(std::move(names));
  return true;
}

bool TStatistic::DeleteFromSealed(const Sealed& volume,
                                  const std::unordered_set<std::string>& drop) {
  ZipReader reader;
  std::vector<std::string> names;
  const StoreState state = OpenStore(reader, volume.Path, names);
  if (state != StoreState::Ok) {
    error_.Set(seReadWrite, "volume " + volume.Path + ": " + reader.LastDetail());
    return false;
  }
  std::erase_if(names, [&](const std::string& n) { return drop.count(n) > 0; });
  const bool others =
      std::any_of(reader.Entries().begin(), reader.Entries().end(), [&](const ZipEntryInfo& e) {
        return e.Name != kStatisticIndexEntry && drop.count(e.Name) == 0;
      });
  if (names.empty() && !others) {
    // Nothing left in it: the volume goes.
    std::error_code ec;
    if (!fs::remove(volume.Path, ec) && ec) {
      error_.Set(seReadWrite, "remove " + volume.Path + ": " + ec.message());
      return false;
    }
    SyncFolderOf(volume.Path);
    return true;
  }
  std::string copy, why;
  const bool written = Rewrite(volume.Path, &reader, drop, {}, names, &copy, &why);
  if (!copy.empty()) {
    keptCopy_ = copy;
    warnings_.push_back(DamagedRecordsWarning(volume.Path, copy));
  }
  if (!written) {
    error_.Set(seReadWrite, why);
    return false;
  }
  return true;
}

StoreState StatisticStoreState(const std::string& storeFileName) {
  FileLock lock;
  if (FileState(storeFileName) == StoreState::Ok) lock.Lock(storeFileName, FileLock::Shared);
  ZipReader reader;
  std::vector<std::string> names;
  const StoreState state = OpenStore(reader, storeFileName, names);
  // Sealed volumes without a store file: a sealing cut short, which the
  // next addition completes. The store is there.
  if (state == StoreState::Missing && !ListVolumes(StatisticVolumeFolder(storeFileName)).empty())
    return StoreState::Ok;
  return state;
}

}  // namespace orv
