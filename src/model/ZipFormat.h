#pragma once
// The records of the archive container: the entry as its directory record
// describes it, the three record signatures, and the byte layouts of local
// header, data descriptor, directory record and end record. All fields are
// little-endian; no ZIP64, no multi-disk archives.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

struct ZipSignatures {
  std::uint32_t Central;  // central directory file header
  std::uint32_t Local;    // local file header
  std::uint32_t End;      // end of central directory
};
// The suite's own signatures, and ZIP's (older tests, spreadsheet workbooks).
inline constexpr ZipSignatures kOrvSignatures{0x01234567, 0x19ABCDEF, 0x1FAACCEE};
inline constexpr ZipSignatures kStandardZipSignatures{0x02014B50, 0x04034B50, 0x06054B50};

enum class ZipResult {
  Ok,
  NotArchive,     // no (valid) end record: not an archive at all
  Damaged,        // directory or entry data inconsistent, unsafe name, bomb
  WrongPassword,  // the check byte (or, past it, the CRC) refused the password
  NotFound,       // no such entry, or no such file to add
  IoError,        // a read or write of the file system failed
};

// Compression methods and flags the container uses.
inline constexpr std::uint16_t kMethodStored = 0;
inline constexpr std::uint16_t kMethodDeflated = 8;
inline constexpr std::uint16_t kFlagEncrypted = 0x0001;
inline constexpr std::uint16_t kFlagDataDescriptor = 0x0008;
inline constexpr std::size_t kEncryptionHeaderSize = 12;

struct ZipEntryInfo {
  std::string Name;  // the stored bytes (Windows-1251 for the suite's files)
  std::uint16_t VersionMadeBy = 20;
  std::uint16_t VersionNeeded = 20;
  std::uint16_t Flags = 0;
  std::uint16_t Method = kMethodStored;
  std::uint16_t DosTime = 0;
  std::uint16_t DosDate = 0;
  std::uint32_t Crc32 = 0;
  std::uint64_t CompressedSize = 0;  // data bytes, encryption header included
  std::uint64_t UncompressedSize = 0;
  std::uint32_t ExternalAttributes = 0;
  // Where the entry's record begins in the directory a reader read (it sits
  // in what would otherwise be padding).
  std::uint32_t RecordOffset = 0;
  std::uint64_t LocalHeaderOffset = 0;
  // Filled by the reader after checking the local header: where the stored
  // data begins (encryption header included) and how long it is. Zero when
  // the archive was opened directory-only: ZipReader::Locate finds it.
  std::uint64_t DataOffset = 0;
  std::uint64_t DataSize = 0;
  // The end of the entry's slot: the next entry's local header or the
  // directory. Header and data must lie inside [LocalHeaderOffset, SlotEnd),
  // so entries can never overlap.
  std::uint64_t SlotEnd = 0;

  bool Encrypted() const { return (Flags & kFlagEncrypted) != 0; }
  bool HasDataDescriptor() const { return (Flags & kFlagDataDescriptor) != 0; }
};

// DOS date and time of the process clock (CurrentClock), as stored in entries.
void CurrentDosDateTime(std::uint16_t& dosTime, std::uint16_t& dosDate);

// True when a stored name is a bare file name the suite may create on disk:
// not empty, no '/', '\\', ':' or NUL, not "." or "..".
bool IsSafeEntryName(std::string_view name);

// Which entry names a reader accepts. Archives of other programs (workbooks)
// keep their parts under relative paths ("xl/worksheets/sheet1.xml"); such an
// archive is only ever read into memory, never extracted by name.
enum class ZipNames {
  Bare,           // IsSafeEntryName
  RelativePaths,  // IsSafeEntryPath
};

// True when a stored name is a relative path of bare names joined by '/':
// no empty component (so no leading or doubled '/'; one trailing '/' marks a
// folder's own entry), none "." or "..", no '\\', ':' (drive names) or NUL.
bool IsSafeEntryPath(std::string_view name);

// The record layouts, for the container's reader, writer and appender.
namespace zip {

inline constexpr std::size_t kLocalHeaderSize = 30;
inline constexpr std::size_t kCentralHeaderSize = 46;
inline constexpr std::size_t kEndRecordSize = 22;
inline constexpr std::size_t kMaxComment = 0xFFFF;
// The end record counts the entries in 16 bits (there is no ZIP64 here).
inline constexpr std::size_t kMaxEntries = 0xFFFF;
inline constexpr std::uint32_t kDataDescriptorSignature = 0x08074B50;

// Inline: a directory of tens of thousands of records is read field by field.
inline std::uint16_t Get16(std::string_view b, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(b[at]) |
                                    (static_cast<std::uint8_t>(b[at + 1]) << 8));
}
inline std::uint32_t Get32(std::string_view b, std::size_t at) {
  return static_cast<std::uint32_t>(Get16(b, at)) |
         (static_cast<std::uint32_t>(Get16(b, at + 2)) << 16);
}
void Put16(std::string& b, std::uint16_t v);
void Put32(std::string& b, std::uint32_t v);

// Both end positions of the archive fit the 32-bit fields: no ZIP64 here.
bool Fits32(std::uint64_t v);

std::string LocalHeader(const ZipSignatures& sig, const ZipEntryInfo& e);
std::string DataDescriptor(const ZipEntryInfo& e);
std::string CentralDirectory(const ZipSignatures& sig, const std::vector<ZipEntryInfo>& entries);
std::string EndRecord(const ZipSignatures& sig, std::size_t count, std::uint64_t dirOffset,
                      std::uint64_t dirSize, std::string_view comment);
// The length of the directory record at `at` (name, extra field and comment
// included).
inline std::size_t CentralRecordSize(std::string_view directory, std::size_t at) {
  return kCentralHeaderSize + Get16(directory, at + 28) + Get16(directory, at + 30) +
         Get16(directory, at + 32);
}

// A new entry's record as the writers fill it before its data is encoded.
ZipEntryInfo NewEntry(std::string_view name, std::string_view password, int level);
// The checks of every entry a writer or appender adds: IoError when it can
// no longer write, Damaged for a name that is unsafe or taken already.
ZipResult CheckNewEntry(bool writable, std::string_view name, bool taken);

}  // namespace zip

}  // namespace orv
