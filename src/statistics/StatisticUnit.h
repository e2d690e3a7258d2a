#pragma once
// The statistics store: one record per finished attempt, all in one archive
// of the suite's container shared by the local tester, the network server and
// the viewer. Entries: "index.dat" (the record entry names in the order they
// were added, CR LF lines) and one "XXXXXXXX.STT" entry per record (eleven
// zero-ended strings: the ten fields of TStatItem and the writer's ProgID).
//
// Several programs may hold the store open at once. Every change takes the
// store's exclusive lock and works on the index as it stands in the file at
// that moment; the object's record list is refreshed from the file after each
// change. The object keeps the directory and index it last read or wrote;
// under the lock it takes them again only when the file's size, inode or
// modification time says another program changed it since. Adding appends the new entries and a new
// directory after the end of the archive instead of rewriting it; an interrupted append leaves a
// torn tail that readers skip and the next change cuts off. Deleting and clearing rewrite the file
// atomically. A store that is not an archive, or whose index cannot be read, is renamed aside
// (never deleted) and a new one started.
//
// Volumes. The store file holds the newest records only, at most
// kStatisticVolumeRecords of them (or kStatisticVolumeBytes of record
// data). When it is full, the next addition renames it whole into the
// folder "<store>.volumes" as the next sealed volume ("000001.dat",
// "000002.dat", ...) and starts a new store file with the new record. So an
// addition reads and writes an amount bounded by a volume, whatever the
// number of records, and each file stays a store of the documented layout
// that any reader of it can open. The record list is the sealed volumes'
// records in volume order, then the store file's. A record of a sealed
// volume is named in the list by its volume and entry name
// ("000012/ABCDEFGH.STT"); one of the store file by its entry name alone
// (a name that is no longer there is looked for in the sealed volumes,
// newest first, since a sealing may have moved it). docs/statistics-store.md
// describes the layout.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "model/Error.h"
#include "model/ZipArchive.h"
#include "statistics/StatItem.h"

namespace orv {

// How a store file looks when a program comes to it.
enum class StoreState {
  Ok,
  Missing,  // no file
  Damaged,  // not an archive, or its index cannot be read
  IoError,  // the file system refused: the file is left alone
};

// Codes of LastError.
enum TStatError : int {
  seNone = 0,
  seNoStore = 1,    // the store file is missing or is not an archive
  seBadIndex = 2,   // a record index out of range
  seReadWrite = 3,  // an extraction or addition failed
};

class TStatistic {
 public:
  // Opens the store; when that fails, starts an empty one in its place (a
  // damaged file is moved aside first).
  explicit TStatistic(std::string storeFileName);
  ~TStatistic();
  TStatistic(const TStatistic&) = delete;
  TStatistic& operator=(const TStatistic&) = delete;

  // Reads the index of the store. False (code 1) when the file is missing or
  // not an archive, (code 3) when its index cannot be read.
  bool Open(const std::string& storeFileName);
  // Replaces the store by an empty one (only an empty "index.dat"). A file
  // that is there is moved aside when it is damaged; a sound one is replaced.
  void CreateEmpty(const std::string& storeFileName);
  // Kept for the programs' start-up sequence: records are prepared in memory,
  // so nothing is written there, but the folder is created as before.
  void SetTempFolder(const std::string& path);

  // Every record of the store: the sealed volumes are read on first use
  // (an addition never needs them).
  int Count() const { return static_cast<int>(Names().size()); }
  // The records' names in order (see Volumes above), as last read.
  const std::vector<std::string>& Records() const { return Names(); }
  // Re-reads the index from the file (what other programs added or deleted).
  bool Refresh();
  // The sealed volumes as last read: number and path, oldest first.
  std::vector<std::pair<unsigned, std::string>> SealedVolumes() const;

  // Appends a record. False (code 3) when it could not be written; the store
  // then holds everything it held before, and the record waits in the spool
  // when there is one (Spooled). Records waiting in the spool are added
  // first.
  bool AddRecord(const TStatItem& item);
  // Reclaims the bytes that appends left behind in the store file, once
  // they outweigh its records: a rewrite of that file alone (at most one
  // volume's records, a few milliseconds). Additions leave it to be done
  // when nobody waits (after the result is shown, when a server is idle),
  // and do it themselves only when the dead bytes reach four times that.
  // True when there was nothing to do or it was done.
  bool Compact();
  // Fills `item` from the record at `index` of the list. Code 2 out of range,
  // code 3 when the record cannot be extracted (item left as it was).
  bool ReadRecord(int index, TStatItem& item);
  // The same for the record of this entry name, wherever the list now has it
  // (the viewer's rows keep names, not positions). Code 3 when no entry of the
  // store has that name or it cannot be extracted.
  bool ReadRecordByName(const std::string& entryName, TStatItem& item);
  // Every record of the index in order, one at a time, reading the
  // directory once: `each` gets the record's position in the list and its
  // fields, and returns false to stop; it must not change the store through
  // this object. A record that cannot be extracted comes empty (code 3, and
  // noted in Unreadable()). Memory does not grow with the number of records
  // beyond the directory and the list. Refreshes the list; false when the
  // store cannot be opened.
  bool ForEachRecord(const std::function<bool(std::size_t, const TStatItem&)>& each);
  // The same, all at once.
  std::vector<TStatItem> ReadAllRecords();
  // Deletes the record that `index` names in the list: by its entry name, so
  // a change another program made meanwhile cannot make it delete another one.
  bool DeleteRecord(int index);
  bool DeleteRecordByName(const std::string& entryName);
  // Deletes several at once (one rewrite); the names of the list.
  bool DeleteRecords(const std::vector<std::string>& entryNames);
  // Empties the store.
  void Clear();

  // The code of the last operation, and what exactly failed (for logs and
  // `orvnet`; never shown to a test-taker).
  int LastError() const { return error_.code(); }
  const std::string& LastErrorDetail() const { return error_.detail(); }

  std::string ProgID;  // the running installation's identifier
  // The spool of records not yet added (StatSpool.h); empty for none. The
  // programs set the suite folder's "Statistic.spool" after creating the store.
  std::string SpoolFile;
  // The last AddRecord failed and its record was kept in the spool.
  bool Spooled = false;

  const std::string& FileName() const { return fileName_; }
  // Where the last damaged store was moved (empty when none was).
  const std::string& MovedAsideTo() const { return movedAside_; }
  // Where the last copy of a store repaired in place was kept: one with a
  // torn tail, or one whose damaged records a rewrite could not carry over.
  const std::string& KeptCopy() const { return keptCopy_; }
  // What was repaired since this object was made, one sentence each, naming
  // what was recovered and where the copy was kept (English, for the log).
  const std::vector<std::string>& Warnings() const { return warnings_; }
  // The records the last ReadAllRecords could not read: position in the
  // list and what failed. Their items came back empty.
  const std::vector<std::pair<std::size_t, std::string>>& Unreadable() const { return unreadable_; }

 private:
  // The file as the kept directory and list were taken from it: another
  // program that changed it since changed at least one of these (an append
  // grows the file, a rewrite replaces it by a rename, and the kept reader
  // holds the old inode open, so its number cannot come back).
  struct FileStamp {
    std::uint64_t device = 0, inode = 0, size = 0;
    std::int64_t seconds = 0, nanoseconds = 0;
    bool operator==(const FileStamp&) const = default;
  };
  static std::optional<FileStamp> StampOf(const std::string& file);
  static std::optional<FileStamp> StampOf(int fd);
  enum class Appended { Done, Failed, Stale };

  bool AppendEncoded(const std::string& bytes);
  // AppendEncoded on the kept directory and index; Stale when they cannot
  // serve (nothing written then).
  Appended AppendKept(const std::string& bytes);
  bool ReadItem(const ZipReader& reader, const std::string& name, TStatItem& item,
                std::string& why) const;
  // ReadItem into `item` (left as it was on failure, code 3).
  bool ReadInto(const ZipReader& reader, const std::string& name, TStatItem& item);
  // A record entry's bytes into `item`, marked when another installation
  // wrote it.
  void DecodeItem(std::string_view bytes, TStatItem& item) const;
  const ZipReader* CachedReader(std::string_view entryName);
  // A sealed volume, read once per change of the store.
  struct Sealed {
    unsigned Number = 0;
    std::string Path;
    std::vector<std::string> Names;  // its entry names in index order
  };
  // The sealed volumes (listed and their indexes read, under the shared
  // lock unless the caller holds the lock: `locked`).
  const std::vector<Sealed>& SealedList(bool locked = false) const;
  void ForgetSealed() const;
  // Renames the full store file into the volumes' folder as the next
  // sealed volume (the caller holds the exclusive lock). False, with the
  // reason in `why`, when it cannot; the store file is then as it was.
  bool SealStoreFile(std::string& why);
  bool VolumeFull(const ZipReader& reader) const;
  // Deletes names of one sealed volume (under the exclusive lock).
  bool DeleteFromSealed(const Sealed& volume, const std::unordered_set<std::string>& drop);
  // Finds a bare entry name in the sealed volumes, newest first: the
  // volume's number, or 0.
  unsigned SealedHolding(const std::string& name, bool locked) const;
  // Reads the records `names` (bare) of one open volume, handing each to
  // `each` at position `base` + its place; `going` turns false when `each`
  // asks to stop.
  void EachOfVolume(const ZipReader& reader, const std::vector<std::string>& names,
                    std::size_t base,
                    const std::function<bool(std::size_t, const TStatItem&)>& each, bool& going);
  void CreateEmptyLocked();
  // Opens under the shared lock; a torn tail is copied aside and cut first.
  // On success the directory, the list and the index's state are kept.
  StoreState OpenShared(ZipReader& reader);
  // The list: split from the index's text only when first asked for, since
  // a program that opens the store to add one record never needs it.
  const std::vector<std::string>& Names() const;
  // The store file's own records (bare names).
  const std::vector<std::string>& ActiveNames() const;
  void SetNames(std::vector<std::string> names);
  void SetIndexText(std::string text);
  // Whether the list holds `name`, and adding one (`line`: the index's new
  // text), either way without splitting the text.
  bool Listed(const std::string& name) const;
  void AddName(const std::string& name, std::string_view line);
  void Keep(ZipReader reader, std::optional<FileStamp> stamp);
  void ForgetKept();
  void NoteDamagedCopy(const std::string& copy);

  TErrorValue<TStatError> error_;
  std::string keptCopy_;
  mutable std::vector<std::string> warnings_;
  std::vector<std::pair<std::size_t, std::string>> unreadable_;

  std::string fileName_;
  std::string tempFolder_;
  // Either the list, or (namesPending_) the index text it comes from.
  mutable std::vector<std::string> records_;
  mutable std::string indexText_;
  mutable bool namesPending_ = false;
  std::string movedAside_;
  // The archive as last opened or appended to (directory only, the file
  // kept open), for reading records and for the next addition.
  std::unique_ptr<ZipReader> reader_;
  // Set while reader_, records_ and index_ all describe the file as it had
  // this stamp; an addition then starts from them instead of reading.
  std::optional<FileStamp> stamp_;
  ZipGrowth index_;
  // The sealed volumes (sealedRead_: read since the last change), and the
  // whole list when there are any (all_, built on first use).
  mutable std::vector<Sealed> sealed_;
  mutable bool sealedRead_ = false;
  mutable std::vector<std::string> all_;
  mutable bool allBuilt_ = false;
  // The sealed volume last read from, kept open.
  std::unique_ptr<ZipReader> sealedReader_;
  unsigned sealedReaderNumber_ = 0;
};

inline constexpr std::string_view kStatisticPassword = "GreyOtterMoss";
inline constexpr int kStatisticPackLevel = 6;
inline constexpr std::string_view kStatisticIndexEntry = "index.dat";
inline constexpr std::string_view kStatisticNameAlphabet = "ABCDIFGHIJKLMNOPQRSTUVWXYZ0123456789_$";
inline constexpr std::string_view kStatisticEntryExt = ".STT";

// How the store file looks now, read under its shared lock and changed in no
// way: the viewer, which must never replace a store it cannot read, asks
// before it opens one (opening starts a new store in place of a damaged one).
StoreState StatisticStoreState(const std::string& storeFileName);

// Test seam: the dead bytes an appended store may carry beyond its live
// content before the next addition rewrites it (256 KiB by default).
void SetStatisticCompactionSlack(std::uint64_t bytes);

// A store file is sealed into a volume once it holds this many records or
// this many bytes of record data, whichever comes first.
inline constexpr std::size_t kStatisticVolumeRecords = 1024;
inline constexpr std::uint64_t kStatisticVolumeBytes = 2u << 20;
// Test seam: other limits (0, 0: the defaults above).
void SetStatisticVolumeLimits(std::size_t records, std::uint64_t bytes);
// The folder of a store's sealed volumes, and the path of volume `number`.
std::string StatisticVolumeFolder(const std::string& storeFileName);
std::string StatisticVolumePath(const std::string& storeFileName, unsigned number);

// A record entry's bytes and back (free functions: pure, and fuzzed).
std::string EncodeStatRecord(const TStatItem& item, std::string_view progID);
// Fills the ten fields and returns the eleventh string (the writer's ProgID).
std::string DecodeStatRecord(std::string_view bytes, TStatItem& item);
// The index text and back; empty lines are skipped.
std::string EncodeStatIndex(const std::vector<std::string>& names);
std::vector<std::string> DecodeStatIndex(std::string_view text);

}  // namespace orv
