#include "statistics/StatisticUnit.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

#include "model/Random.h"
#include "model/UtilsUnit.h"
#include "model/ZipArchive.h"
#include "settings/FileLock.h"
#include "statistics/StatSpool.h"
#include "statistics/StatisticTexts.h"

namespace orv {

namespace fs = std::filesystem;

namespace {

// How a store file looks when a program comes to it.
enum class StoreState {
  Ok,
  Missing,  // no file
  Damaged,  // not an archive, or its index cannot be read
  IoError,  // the file system refused: the file is left alone
};

StoreState ReadIndex(const ZipReader& reader, std::vector<std::string>& names) {
  const ZipEntryInfo* entry = reader.Find(kStatisticIndexEntry);
  if (!entry) return StoreState::Damaged;
  std::string text;
  const ZipResult result = reader.Extract(*entry, kStatisticPassword, text);
  if (result == ZipResult::IoError) return StoreState::IoError;
  if (result != ZipResult::Ok) return StoreState::Damaged;
  names = DecodeStatIndex(text);
  return StoreState::Ok;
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

StoreState OpenStore(ZipReader& reader, const std::string& file, std::vector<std::string>& names) {
  StoreState state = FileState(file);
  if (state != StoreState::Ok) return state;
  state = FromOpen(reader.Open(file));
  if (state != StoreState::Ok) return state;
  return ReadIndex(reader, names);
}

// Writes the store anew and replaces the file atomically: the entries of
// `source` (when given) except the index and the names in `drop`; then
// `extra` entries; then the index.
bool Rewrite(const std::string& file, const ZipReader* source,
             const std::unordered_set<std::string>& drop,
             const std::vector<std::pair<std::string, std::string>>& extra,
             const std::vector<std::string>& index) {
  ZipWriter writer;
  if (writer.Begin(file) != ZipResult::Ok) return false;
  if (source) {
    for (const ZipEntryInfo& entry : source->Entries()) {
      if (entry.Name == kStatisticIndexEntry || drop.count(entry.Name)) continue;
      if (writer.CopyRaw(*source, entry) != ZipResult::Ok) return false;
    }
  }
  for (const auto& [name, bytes] : extra)
    if (writer.Add(name, bytes, kStatisticPassword, kStatisticPackLevel) != ZipResult::Ok)
      return false;
  // Growable, so that the appends that follow deflate only their own line.
  if (writer.AddGrowable(kStatisticIndexEntry, EncodeStatIndex(index), kStatisticPassword,
                         kStatisticPackLevel) != ZipResult::Ok)
    return false;
  return writer.Commit(source ? source->Comment() : std::string()) == ZipResult::Ok;
}

// Each append leaves the replaced index and the former directory behind as
// dead bytes; once they outweigh the live entries (and a few megabytes), the
// next addition rewrites the store instead, so the file stays within about
// twice its content.
std::uint64_t compactionSlack = 8u << 20;

bool NeedsCompaction(const ZipReader& reader) {
  std::uint64_t live = 0;
  // Local headers are counted without extra fields (this code writes none):
  // the reader has not read them.
  for (const ZipEntryInfo& entry : reader.Entries()) {
    live += 30 + entry.Name.size() + entry.DataSize;
    if (entry.HasDataDescriptor()) live += 16;
  }
  const std::uint64_t used = reader.DirectoryOffset();
  const std::uint64_t dead = used > live ? used - live : 0;
  return dead > std::max(live, compactionSlack);
}

// A name that neither the archive nor the index holds (the index may name
// records whose entries are missing). The list is searched linearly (a draw
// almost never collides, and building a set of 50,000 names would cost more
// than the add); the archive by its name table.
std::string DrawEntryName(const ZipReader* reader, const std::vector<std::string>& listed) {
  for (;;) {
    std::string name;
    for (int i = 0; i < 8; ++i)
      name += kStatisticNameAlphabet[Rng().Below(kStatisticNameAlphabet.size())];
    name += kStatisticEntryExt;
    // First bytes first: all names have one length, so a plain comparison
    // would call memcmp for every one of them.
    if (std::any_of(listed.begin(), listed.end(),
                    [&](const std::string& n) { return n[0] == name[0] && n == name; }))
      continue;
    if (reader && reader->Find(name)) continue;
    return name;
  }
}

}  // namespace

void SetStatisticCompactionSlack(std::uint64_t bytes) { compactionSlack = bytes; }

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
  std::vector<std::string> names;
  for (std::string& line : SplitLines(text))
    if (!line.empty()) names.push_back(std::move(line));
  return names;
}

// --- TStatistic ---

TStatistic::TStatistic(std::string storeFileName) {
  if (Open(storeFileName)) return;
  const int openError = LastError;
  // Decide again under the lock: another program may have repaired the store
  // since, and must not lose what it added to it.
  FileLock lock(fileName_, FileLock::Exclusive);
  ZipReader reader;
  std::vector<std::string> names;
  const StoreState state = OpenStore(reader, fileName_, names);
  if (state == StoreState::Ok) {
    records_ = std::move(names);
    LastError = seNone;
    return;
  }
  if (state == StoreState::IoError) return;  // unreadable now; never replaced
  if (state == StoreState::Damaged) {
    movedAside_ = MoveAside(fileName_);
    if (movedAside_.empty()) {
      LastError = seReadWrite;
      return;
    }
  }
  records_.clear();
  if (!Rewrite(fileName_, nullptr, {}, {}, {})) LastError = seReadWrite;
  else LastError = openError;
}

TStatistic::~TStatistic() {
  if (!tempFolder_.empty()) {
    std::error_code ec;
    fs::remove(tempFolder_, ec);  // only when empty
  }
}

bool TStatistic::Open(const std::string& storeFileName) {
  fileName_ = storeFileName;
  reader_.reset();
  readerIndex_.clear();
  LastError = seNone;
  ZipReader reader;
  std::vector<std::string> names;
  StoreState state;
  {
    FileLock lock(fileName_, FileLock::Shared);
    state = OpenStore(reader, fileName_, names);
  }
  switch (state) {
    case StoreState::Ok:
      records_ = std::move(names);
      return true;
    case StoreState::Missing:
      LastError = seNoStore;
      break;
    case StoreState::Damaged:
      // Not an archive at all, or an archive whose index cannot be read.
      LastError = reader.IsOpen() ? seReadWrite : seNoStore;
      break;
    case StoreState::IoError:
      LastError = seReadWrite;
      break;
  }
  records_.clear();
  return false;
}

bool TStatistic::Refresh() { return Open(fileName_); }

void TStatistic::CreateEmpty(const std::string& storeFileName) {
  LastError = seNone;
  fileName_ = storeFileName;
  reader_.reset();
  readerIndex_.clear();
  FileLock lock(fileName_, FileLock::Exclusive);
  ZipReader reader;
  std::vector<std::string> names;
  if (OpenStore(reader, fileName_, names) == StoreState::Damaged) {
    movedAside_ = MoveAside(fileName_);
    if (movedAside_.empty()) {
      LastError = seReadWrite;
      return;
    }
  }
  records_.clear();
  if (!Rewrite(fileName_, nullptr, {}, {}, {})) LastError = seReadWrite;
}

void TStatistic::Clear() { CreateEmpty(fileName_); }

void TStatistic::SetTempFolder(const std::string& path) {
  std::string folder = path;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  std::error_code ec;
  if (!folder.empty() && !fs::exists(folder, ec) && fs::create_directories(folder, ec))
    tempFolder_ = folder;  // made here, so removed when empty at the end
}

// --- The spool: records that could not be added wait there (StatSpool.h) ---

bool TStatistic::AddRecord(const TStatItem& item) {
  const std::string bytes = EncodeStatRecord(item, ProgID);
  Spooled = false;
  if (SpoolFile.empty()) return AppendEncoded(bytes);
  // What waits in the spool goes first, so records keep their order; while
  // the store refuses them, the new record waits behind them.
  const bool replayed =
      ReplaySpool(SpoolFile, [this](const std::string& r) { return AppendEncoded(r); });
  if (replayed && AppendEncoded(bytes)) return true;
  if (replayed && LastError == seNone) LastError = seReadWrite;
  Spooled = SpoolRecord(SpoolFile, bytes);
  return false;
}

bool TStatistic::AppendEncoded(const std::string& bytes) {
  LastError = seNone;
  FileLock lock(fileName_, FileLock::Exclusive);
  reader_.reset();
  readerIndex_.clear();

  ZipAppender appender;
  std::vector<std::string> names;
  std::string name;
  StoreState state = FileState(fileName_);
  if (state == StoreState::Ok) {
    // Opening for appending also cuts off a tail torn by an interrupted append.
    state = FromOpen(appender.Open(fileName_));
  }
  if (state == StoreState::Ok && !NeedsCompaction(appender.Reader())) {
    // The index grows by the new line: it is read (and checked) as it stands
    // in the file now, and its compressed bytes are kept. The old index stays
    // behind as dead bytes until a rewrite drops it.
    const ZipResult grown = appender.Grow(kStatisticIndexEntry, kStatisticPassword,
                                          kStatisticPackLevel, [&](std::string_view text) {
                                            names = DecodeStatIndex(text);
                                            name = DrawEntryName(&appender.Reader(), names);
                                            names.push_back(name);
                                            const bool open = !text.empty() && text.back() != '\n';
                                            return (open ? "\r\n" : "") + name + "\r\n";
                                          });
    if (grown == ZipResult::Ok) {
      if (appender.Add(name, bytes, kStatisticPassword, kStatisticPackLevel) != ZipResult::Ok ||
          appender.Commit(appender.Reader().Comment()) != ZipResult::Ok) {
        LastError = seReadWrite;
        return false;
      }
      records_ = std::move(names);
      return true;
    }
    // Nothing was committed: the file still holds what it held. Only an
    // index that cannot be read makes the store damaged.
    names.clear();
    state = grown == ZipResult::IoError ? StoreState::IoError : ReadIndex(appender.Reader(), names);
    if (state == StoreState::Ok) {
      LastError = seReadWrite;
      return false;
    }
  } else if (state == StoreState::Ok) {
    state = ReadIndex(appender.Reader(), names);
  }
  if (state == StoreState::IoError) {
    LastError = seReadWrite;
    return false;
  }
  if (state == StoreState::Damaged) {
    movedAside_ = MoveAside(fileName_);
    if (movedAside_.empty()) {
      LastError = seReadWrite;
      return false;
    }
    names.clear();
  }
  const ZipReader* source = state == StoreState::Ok ? &appender.Reader() : nullptr;
  name = DrawEntryName(source, names);
  names.push_back(name);
  if (!Rewrite(fileName_, source, {}, {{name, bytes}}, names)) {
    LastError = seReadWrite;
    return false;
  }
  records_ = std::move(names);
  return true;
}

const ZipReader* TStatistic::CachedReader(std::string_view entryName) {
  if (reader_ && readerIndex_.count(std::string(entryName))) return reader_.get();
  // Appends never change bytes a reader relies on and rewrites replace the
  // file by a rename, so a reader stays consistent without holding the lock
  // beyond opening.
  reader_ = std::make_unique<ZipReader>();
  readerIndex_.clear();
  {
    FileLock lock(fileName_, FileLock::Shared);
    if (reader_->Open(fileName_) != ZipResult::Ok) {
      reader_.reset();
      return nullptr;
    }
  }
  const auto& entries = reader_->Entries();
  for (std::size_t i = 0; i < entries.size(); ++i) readerIndex_[entries[i].Name] = i;
  return reader_.get();
}

bool TStatistic::ReadItem(const ZipReader& reader, const std::string& name,
                          TStatItem& item) const {
  const auto found = readerIndex_.find(name);
  if (found == readerIndex_.end()) return false;
  std::string bytes;
  if (reader.Extract(reader.Entries()[found->second], kStatisticPassword, bytes) !=
      ZipResult::Ok)
    return false;
  const std::string writer = DecodeStatRecord(bytes, item);
  item.OtherComputer = writer != ProgID;
  if (item.OtherComputer)
    item.LogOfTest = std::string(texts::kOtherComputerWarning) + "\r\n" + item.LogOfTest;
  return true;
}

bool TStatistic::ReadRecord(int index, TStatItem& item) {
  LastError = seNone;
  if (index < 0 || index >= Count()) {
    LastError = seBadIndex;
    return false;
  }
  const std::string& name = records_[static_cast<std::size_t>(index)];
  const ZipReader* reader = CachedReader(name);
  if (!reader) {
    LastError = seReadWrite;
    return false;
  }
  TStatItem read;
  if (!ReadItem(*reader, name, read)) {
    LastError = seReadWrite;
    return false;
  }
  item = std::move(read);
  return true;
}

std::vector<TStatItem> TStatistic::ReadAllRecords() {
  LastError = seNone;
  reader_ = std::make_unique<ZipReader>();
  readerIndex_.clear();
  std::vector<std::string> names;
  StoreState state;
  {
    FileLock lock(fileName_, FileLock::Shared);
    state = OpenStore(*reader_, fileName_, names);
  }
  if (state != StoreState::Ok) {
    reader_.reset();
    LastError = state == StoreState::Missing ? seNoStore : seReadWrite;
    return {};
  }
  records_ = std::move(names);
  const auto& entries = reader_->Entries();
  for (std::size_t i = 0; i < entries.size(); ++i) readerIndex_[entries[i].Name] = i;

  std::vector<TStatItem> items(records_.size());
  // Read in file order: one forward sweep over the archive.
  std::vector<std::size_t> order(records_.size());
  std::vector<std::uint64_t> offset(records_.size(), UINT64_MAX);
  for (std::size_t i = 0; i < records_.size(); ++i) {
    order[i] = i;
    const auto found = readerIndex_.find(records_[i]);
    if (found != readerIndex_.end()) offset[i] = entries[found->second].LocalHeaderOffset;
  }
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return offset[a] < offset[b]; });
  for (std::size_t i : order)
    if (!ReadItem(*reader_, records_[i], items[i])) LastError = seReadWrite;
  return items;
}

bool TStatistic::DeleteRecord(int index) {
  LastError = seNone;
  if (index < 0 || index >= Count()) {
    LastError = seBadIndex;
    return false;
  }
  return DeleteRecords({records_[static_cast<std::size_t>(index)]});
}

bool TStatistic::DeleteRecordByName(const std::string& entryName) {
  return DeleteRecords({entryName});
}

bool TStatistic::DeleteRecords(const std::vector<std::string>& entryNames) {
  LastError = seNone;
  FileLock lock(fileName_, FileLock::Exclusive);
  reader_.reset();
  readerIndex_.clear();
  ZipReader reader;
  std::vector<std::string> names;
  const StoreState state = OpenStore(reader, fileName_, names);
  if (state != StoreState::Ok) {
    // Nothing to delete from; a damaged store is left for the next start.
    LastError = state == StoreState::Missing ? seNoStore : seReadWrite;
    return false;
  }
  const std::unordered_set<std::string> drop(entryNames.begin(), entryNames.end());
  const bool listed = std::any_of(names.begin(), names.end(),
                                  [&](const std::string& n) { return drop.count(n) > 0; });
  const bool stored = std::any_of(reader.Entries().begin(), reader.Entries().end(),
                                  [&](const ZipEntryInfo& e) { return drop.count(e.Name) > 0; });
  std::erase_if(names, [&](const std::string& n) { return drop.count(n) > 0; });
  if ((listed || stored) && !Rewrite(fileName_, &reader, drop, {}, names)) {
    LastError = seReadWrite;
    return false;
  }
  records_ = std::move(names);
  return true;
}

}  // namespace orv
