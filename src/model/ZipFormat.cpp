/*
 * Builds the container's records byte by byte and vets the names and times of new entries. Put16
 * and Put32 write little-endian fields, and PutSharedFields writes the block that local header and
 * directory record share, so both keep one layout. LocalHeader, DataDescriptor, CentralDirectory
 * and EndRecord assemble whole records from an entry's fields, cutting every size and offset to 32
 * bits and every count to 16.
 */
#include "model/ZipFormat.h"

#include "model/UtilsUnit.h"

namespace orv {

void CurrentDosDateTime(std::uint16_t& dosTime, std::uint16_t& dosDate) {
  LocalDateTime t = CurrentClock().Now();
  // The date field counts years from 1980, so an earlier clock becomes midnight of 1 January 1980;
  // after 2107 only the year is clamped, because 2107 - 1980 = 127 fills the 7-bit year field.
  if (t.Year < 1980) t = LocalDateTime{1980, 1, 1, 0, 0, 0, 0};
  if (t.Year > 2107) t.Year = 2107;
  // Seconds are stored halved in five bits: 14:37:59 packs as (14<<11)|(37<<5)|29 = 29885.
  dosTime = static_cast<std::uint16_t>((t.Hour << 11) | (t.Minute << 5) | (t.Second / 2));
  dosDate = static_cast<std::uint16_t>(((t.Year - 1980) << 9) | (t.Month << 5) | t.Day);
}

bool IsSafeEntryName(std::string_view name) {
  return IsBareFileName(name);
}

bool IsSafeEntryPath(std::string_view name) {
  // A folder's own entry, as archivers that walk folders write them.
  if (name.size() > 1 && name.back() == '/') name.remove_suffix(1);
  // 0xFFFF is the largest length the 16-bit name-length field can hold. A lone "/" keeps its slash
  // and then fails as an empty component.
  if (name.empty() || name.size() > 0xFFFF) return false;
  std::size_t start = 0;
  // Each '/'-separated component must pass IsSafeEntryName, so "a//b" fails on its empty middle
  // part.
  while (true) {
    const std::size_t slash = name.find('/', start);
    const std::string_view part = name.substr(
        start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (!IsSafeEntryName(part)) return false;
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

namespace zip {

void Put16(std::string& b, std::uint16_t v) {
  b += static_cast<char>(v & 0xFF);
  b += static_cast<char>(v >> 8);
}
void Put32(std::string& b, std::uint32_t v) {
  Put16(b, static_cast<std::uint16_t>(v & 0xFFFF));
  Put16(b, static_cast<std::uint16_t>(v >> 16));
}

bool Fits32(std::uint64_t v) {
  // Strictly less than: 0xFFFFFFFF itself is refused, since ZIP reserves that value as the ZIP64
  // marker.
  return v < 0xFFFFFFFFull;
}

namespace {

// The fields from "version needed" to the extra field's length, which local
// header and directory record share; CRC and sizes zero without `sizes`.
void PutSharedFields(std::string& b, const ZipEntryInfo& e, bool sizes) {
  Put16(b, e.VersionNeeded);
  Put16(b, e.Flags);
  Put16(b, e.Method);
  Put16(b, e.DosTime);
  Put16(b, e.DosDate);
  Put32(b, sizes ? e.Crc32 : 0);
  Put32(b, sizes ? static_cast<std::uint32_t>(e.CompressedSize) : 0);
  Put32(b, sizes ? static_cast<std::uint32_t>(e.UncompressedSize) : 0);
  Put16(b, static_cast<std::uint16_t>(e.Name.size()));
  Put16(b, 0);  // extra
}

}  // namespace

std::string LocalHeader(const ZipSignatures& sig, const ZipEntryInfo& e) {
  std::string h;
  h.reserve(kLocalHeaderSize + e.Name.size());
  Put32(h, sig.Local);
  // With a data descriptor the local header leaves CRC and sizes zero.
  PutSharedFields(h, e, !e.HasDataDescriptor());
  h += e.Name;
  return h;
}

std::string DataDescriptor(const ZipEntryInfo& e) {
  std::string d;
  Put32(d, kDataDescriptorSignature);
  Put32(d, e.Crc32);
  Put32(d, static_cast<std::uint32_t>(e.CompressedSize));
  Put32(d, static_cast<std::uint32_t>(e.UncompressedSize));
  return d;
}

std::string CentralDirectory(const ZipSignatures& sig, const std::vector<ZipEntryInfo>& entries) {
  std::string d;
  for (const ZipEntryInfo& e : entries) {
    Put32(d, sig.Central);
    Put16(d, e.VersionMadeBy);
    PutSharedFields(d, e, true);
    Put16(d, 0);  // comment
    Put16(d, 0);  // disk
    Put16(d, 0);  // internal attributes
    Put32(d, e.ExternalAttributes);
    Put32(d, static_cast<std::uint32_t>(e.LocalHeaderOffset));
    d += e.Name;
  }
  return d;
}

std::string EndRecord(const ZipSignatures& sig, std::size_t count, std::uint64_t dirOffset,
                      std::uint64_t dirSize, std::string_view comment) {
  std::string r;
  Put32(r, sig.End);
  // Both disk numbers are zero (one disk only); the count is written twice, once for this disk and
  // once for the total, each cut to 16 bits.
  Put16(r, 0);
  Put16(r, 0);
  Put16(r, static_cast<std::uint16_t>(count));
  Put16(r, static_cast<std::uint16_t>(count));
  Put32(r, static_cast<std::uint32_t>(dirSize));
  Put32(r, static_cast<std::uint32_t>(dirOffset));
  Put16(r, static_cast<std::uint16_t>(comment.size()));
  r += comment;
  return r;
}

ZipEntryInfo NewEntry(std::string_view name, std::string_view password, int level) {
  ZipEntryInfo e;
  e.Name = std::string(name);
  // Level 0 stores the data, and any positive level deflates it.
  e.Method = level > 0 ? kMethodDeflated : kMethodStored;
  e.Flags = password.empty() ? 0 : kFlagEncrypted;
  e.ExternalAttributes = 0x20;  // "archive", as DOS tools set it
  CurrentDosDateTime(e.DosTime, e.DosDate);
  return e;
}

ZipResult CheckNewEntry(bool writable, std::string_view name, bool taken) {
  // A writer that can no longer write reports IoError before its name is checked.
  if (!writable) return ZipResult::IoError;
  if (!IsSafeEntryName(name) || taken) return ZipResult::Damaged;
  return ZipResult::Ok;
}

}  // namespace zip

}  // namespace orv
