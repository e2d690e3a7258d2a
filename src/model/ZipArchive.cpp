/*
 * Reads, writes and changes ZIP archives whose record signatures the caller supplies, holding
 * stored or Deflate entries with optional traditional PKWARE encryption. ZipReader finds the last
 * consistent end record and parses the central directory into entries. It indexes those entries in
 * a hash table by name and gives each one a byte slot, so no two entries overlap. Decode streams
 * an entry through decryption and inflation to a sink, checking size and CRC on the way. ZipWriter
 * encodes each entry at the current end of file_, can join copied entries into one pending byte
 * range, and writes the directory and end record on Commit. ZipAppender changes an archive in
 * place: it cuts a torn tail, writes new entries after the valid end and, on Commit, writes a new
 * directory that reuses the kept records' raw bytes.
 */
#include "model/ZipArchive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "model/Random.h"
#include "model/UtilsUnit.h"

namespace orv {

namespace {

// Fixed lengths of the local header, central record and end record without their variable name,
// extra and comment parts; the Get16/Get32 offsets used below index into these layouts.
constexpr std::size_t kLocalHeaderSize = 30;
constexpr std::size_t kCentralHeaderSize = 46;
constexpr std::size_t kEndRecordSize = 22;
// The comment length field in the end record is 16 bits, so 0xFFFF is the longest comment it can
// describe.
constexpr std::size_t kMaxComment = 0xFFFF;
constexpr std::uint32_t kDataDescriptorSignature = 0x08074B50;
// One unit for file reads, data copies and inflate output, and also the window size of Parse's
// backward scan for the end record.
constexpr std::size_t kChunk = 256 * 1024;
// Deflate cannot expand data more than about 1032 times; a declared size
// beyond that is not trusted for allocation.
constexpr std::uint64_t kMaxDeflateRatio = 1032;

// Little-endian read: the bytes 0x34 then 0x12 at `at` give 0x1234. There is no bounds check, so
// callers must make sure at + 1 (at + 3 for Get32) lies inside b.
std::uint16_t Get16(std::string_view b, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(b[at]) |
                                    (static_cast<std::uint8_t>(b[at + 1]) << 8));
}
std::uint32_t Get32(std::string_view b, std::size_t at) {
  return static_cast<std::uint32_t>(Get16(b, at)) |
         (static_cast<std::uint32_t>(Get16(b, at + 2)) << 16);
}
// Little-endian append, low byte first: Put16(b, 0x1234) appends 0x34 then 0x12, which Get16 reads
// back.
void Put16(std::string& b, std::uint16_t v) {
  b += static_cast<char>(v & 0xFF);
  b += static_cast<char>(v >> 8);
}
void Put32(std::string& b, std::uint32_t v) {
  Put16(b, static_cast<std::uint16_t>(v & 0xFFFF));
  Put16(b, static_cast<std::uint16_t>(v >> 16));
}

// The traditional PKWARE encryption of APPNOTE (section "Traditional PKWARE
// Encryption"): three keys updated with CRC-32 steps over the plain bytes.
class ZipCrypto {
 public:
  // Each password byte is fed through Update in order, exactly as plain bytes are fed later,
  // starting from the scheme's fixed keys below.
  explicit ZipCrypto(std::string_view password) : table_(get_crc_table()) {
    for (char c : password) Update(k0_, k1_, k2_, static_cast<std::uint8_t>(c));
  }
  // Whole buffers at a time, with the keys in locals: this loop is the cost
  // of encryption on large attachments.
  void DecryptBuffer(std::string& b) {
    // Keys live in locals for the loop and are written back at the end, so the next call continues
    // the same key stream. This is how the encryption header and the data, encrypted in separate
    // calls, form one stream.
    std::uint32_t k0 = k0_, k1 = k1_, k2 = k2_;
    for (char& c : b) {
      // Decryption advances the keys with the recovered plain byte, just as encryption advances
      // them with the original one, so both sides stay in step.
      const std::uint8_t p = static_cast<std::uint8_t>(c) ^ StreamByte(k2);
      Update(k0, k1, k2, p);
      c = static_cast<char>(p);
    }
    k0_ = k0, k1_ = k1, k2_ = k2;
  }
  void EncryptBuffer(std::string& b) {
    std::uint32_t k0 = k0_, k1 = k1_, k2 = k2_;
    for (char& c : b) {
      const std::uint8_t p = static_cast<std::uint8_t>(c);
      // The stream byte comes from the keys before this byte's update; the keys then advance with
      // the plain byte, which DecryptBuffer mirrors.
      c = static_cast<char>(p ^ StreamByte(k2));
      Update(k0, k1, k2, p);
    }
    k0_ = k0, k1_ = k1, k2_ = k2;
  }

 private:
  // Uses only the low 16 bits of k2, with bit 1 forced on: k2 = 0 gives t = 2, t * (t ^ 1) = 6,
  // and 6 >> 8 = 0.
  static std::uint8_t StreamByte(std::uint32_t k2) {
    const std::uint32_t t = (k2 | 2) & 0xFFFF;
    return static_cast<std::uint8_t>((t * (t ^ 1)) >> 8);
  }
  // k0 and k2 each take one CRC-32 table step and k1 takes a linear congruential step driven by
  // k0's low byte. The method is const because it changes only the keys passed by reference.
  void Update(std::uint32_t& k0, std::uint32_t& k1, std::uint32_t& k2, std::uint8_t p) const {
    k0 = table_[(k0 ^ p) & 0xFF] ^ (k0 >> 8);
    k1 = (k1 + (k0 & 0xFF)) * 134775813u + 1;
    k2 = table_[(k2 ^ (k1 >> 24)) & 0xFF] ^ (k2 >> 8);
  }
  // zlib's CRC table; it is only read here.
  const z_crc_t* table_;
  std::uint32_t k0_ = 0x12345678, k1_ = 0x23456789, k2_ = 0x34567890;
};

// Feeds zlib at most 1 << 30 bytes per call because crc32 takes a uInt length. Chaining from a
// previous value continues one CRC, so Crc(Crc(0, a), b) equals Crc(0, a + b); Grow relies on this
// to extend an entry's CRC with only the new tail.
std::uint32_t Crc(std::uint32_t crc, std::string_view data) {
  while (!data.empty()) {
    const uInt n = static_cast<uInt>(std::min<std::size_t>(data.size(), 1u << 30));
    crc = static_cast<std::uint32_t>(crc32(crc, reinterpret_cast<const Bytef*>(data.data()), n));
    data.remove_prefix(n);
  }
  return crc;
}

// Writes fields in local header order with the extra length always 0, so the data follows the name
// directly. Sizes are cast to 32 bits, so callers check Fits32 before calling.
std::string LocalHeader(const ZipSignatures& sig, const ZipEntryInfo& e) {
  std::string h;
  h.reserve(kLocalHeaderSize + e.Name.size());
  Put32(h, sig.Local);
  Put16(h, e.VersionNeeded);
  Put16(h, e.Flags);
  Put16(h, e.Method);
  Put16(h, e.DosTime);
  Put16(h, e.DosDate);
  // With a data descriptor the local header leaves CRC and sizes zero.
  const bool dd = e.HasDataDescriptor();
  Put32(h, dd ? 0 : e.Crc32);
  Put32(h, dd ? 0 : static_cast<std::uint32_t>(e.CompressedSize));
  Put32(h, dd ? 0 : static_cast<std::uint32_t>(e.UncompressedSize));
  Put16(h, static_cast<std::uint16_t>(e.Name.size()));
  Put16(h, 0);
  h += e.Name;
  return h;
}

// Signature, CRC and 32-bit sizes written after an entry's data; only CopyRaw writes one, for
// entries flagged as having a data descriptor.
std::string DataDescriptor(const ZipEntryInfo& e) {
  std::string d;
  Put32(d, kDataDescriptorSignature);
  Put32(d, e.Crc32);
  Put32(d, static_cast<std::uint32_t>(e.CompressedSize));
  Put32(d, static_cast<std::uint32_t>(e.UncompressedSize));
  return d;
}

// One record per entry in vector order, which becomes the directory order readers see. Extra,
// comment, disk and internal attribute fields are zero, so each record is 46 bytes plus the name,
// as ParseDirectoryAt's recordSize then computes.
std::string CentralDirectory(const ZipSignatures& sig, const std::vector<ZipEntryInfo>& entries) {
  std::string d;
  for (const ZipEntryInfo& e : entries) {
    Put32(d, sig.Central);
    Put16(d, e.VersionMadeBy);
    Put16(d, e.VersionNeeded);
    Put16(d, e.Flags);
    Put16(d, e.Method);
    Put16(d, e.DosTime);
    Put16(d, e.DosDate);
    Put32(d, e.Crc32);
    Put32(d, static_cast<std::uint32_t>(e.CompressedSize));
    Put32(d, static_cast<std::uint32_t>(e.UncompressedSize));
    Put16(d, static_cast<std::uint16_t>(e.Name.size()));
    Put16(d, 0);  // extra
    Put16(d, 0);  // comment
    Put16(d, 0);  // disk
    Put16(d, 0);  // internal attributes
    Put32(d, e.ExternalAttributes);
    Put32(d, static_cast<std::uint32_t>(e.LocalHeaderOffset));
    d += e.Name;
  }
  return d;
}

// Both disk numbers are 0 and both counts are equal, which is what ParseDirectoryAt demands. The
// count and comment length are cast to 16 bits, so callers reject more than 0xFFFF entries or
// kMaxComment bytes first.
std::string EndRecord(const ZipSignatures& sig, std::size_t count, std::uint64_t dirOffset,
                      std::uint64_t dirSize, std::string_view comment) {
  std::string r;
  Put32(r, sig.End);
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

// Both end positions of the archive fit the 32-bit fields: no ZIP64 here.
bool Fits32(std::uint64_t v) {
  // Strictly below 0xFFFFFFFF, because that exact value in a size or offset field is what
  // ParseDirectoryAt rejects as a ZIP64 marker; a value that passes here can always be read back.
  return v < 0xFFFFFFFFull;
}

// Compresses and encrypts a stream of plain chunks into stored bytes handed to
// `emit`. Fills sizes; the CRC is already in `e` (needed for the check byte).
class EntryEncoder {
 public:
  // e is held by reference and its sizes are added to, never set, so it must outlive the encoder
  // and arrive with both sizes at zero.
  EntryEncoder(ZipEntryInfo& e, std::string_view password, int level)
      : e_(e), level_(level), crypto_(password), encrypt_(!password.empty()) {}
  // deflateEnd runs only if deflateInit2 succeeded in Start.
  ~EntryEncoder() {
    if (deflating_) deflateEnd(&z_);
  }

  // Call once, before any Feed. emit is kept by pointer, so the function object must outlive the
  // encoder's use. When encrypting, it writes the encryption header first, through Out, so the
  // header is encrypted and counted in CompressedSize.
  bool Start(const std::function<bool(std::string_view)>& emit) {
    emit_ = &emit;
    if (encrypt_) {
      std::string header(kEncryptionHeaderSize, '\0');
      for (std::size_t i = 0; i + 1 < kEncryptionHeaderSize; ++i)
        header[i] = static_cast<char>(Rng().Byte());
      // The last header byte is the CRC's high byte, the check byte that Decode and CheckPassword
      // compare after decrypting; this is why the CRC must be in e before Start.
      header[kEncryptionHeaderSize - 1] = static_cast<char>(e_.Crc32 >> 24);
      if (!Out(header)) return false;
    }
    if (level_ > 0) {
      // Negative window bits select raw Deflate with no zlib header or trailer, matching
      // inflateInit2(-MAX_WBITS) on the read side.
      std::memset(&z_, 0, sizeof z_);
      if (deflateInit2(&z_, level_, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
      deflating_ = true;
    }
    return true;
  }

  // Feed each plain piece once, in order. The final call must pass last, even with an empty piece,
  // so the Deflate stream gets its final block. At level 0 the bytes pass through as a copy,
  // because Out encrypts its argument in place.
  bool Feed(std::string_view plain, bool last) {
    e_.UncompressedSize += plain.size();
    if (level_ == 0) {
      std::string copy(plain);
      return Out(std::move(copy));
    }
    // zlib only reads next_in; the const_cast satisfies its non-const pointer type.
    z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
    z_.avail_in = static_cast<uInt>(plain.size());
    // An output buffer fitted to small entries, so that many small entries
    // do not each pay for a large one.
    if (buffer_.empty())
      buffer_.resize(std::clamp<std::size_t>(
          deflateBound(&z_, static_cast<uLong>(plain.size())) + 64, 4096, kChunk));
    int rc;
    do {
      // The output buffer is reused each round and sized once from the first piece: deflateBound +
      // 64, clamped to between 4096 and kChunk. A 1 KiB entry gets the 4096 floor; a first piece
      // of 256 KiB gets kChunk.
      z_.next_out = reinterpret_cast<Bytef*>(buffer_.data());
      z_.avail_out = static_cast<uInt>(buffer_.size());
      rc = deflate(&z_, last ? Z_FINISH : Z_NO_FLUSH);
      if (rc == Z_STREAM_ERROR) return false;
      const std::size_t n = buffer_.size() - z_.avail_out;
      if (n > 0 && !Out(std::string(buffer_.data(), n))) return false;
    } while (z_.avail_out == 0 || (last && rc != Z_STREAM_END));
    return true;
  }

 private:
  // Every stored byte passes through here, the encryption header included. Encryption happens
  // after compression, and CompressedSize counts exactly what emit received.
  bool Out(std::string bytes) {
    if (encrypt_) crypto_.EncryptBuffer(bytes);
    e_.CompressedSize += bytes.size();
    // A false from emit stops the entry; Start and Feed pass it up as false.
    return (*emit_)(bytes);
  }

  ZipEntryInfo& e_;
  int level_;
  ZipCrypto crypto_;
  bool encrypt_;
  z_stream z_{};
  bool deflating_ = false;
  std::string buffer_;
  const std::function<bool(std::string_view)>* emit_ = nullptr;
};

// Whether Deflate at this level shrinks a sample of the data by at least 3%.
// Data that is compressed already (JPEG, MP3) is stored instead: deflating it
// costs time and makes it larger.
constexpr std::size_t kSampleSize = 64 * 1024;
// Below 16 KiB the test is skipped and Deflate is used. Otherwise only the first 64 KiB are tried:
// a full 65536-byte sample must shrink to 63569 bytes or fewer, since produced * 100 must be below
// 6356992. A zlib failure also counts as helping, so the fallback is to deflate.
bool DeflateHelps(std::string_view data, int level) {
  if (level == 0) return false;
  if (data.size() < 16 * 1024) return true;  // small: just deflate it
  const std::string_view sample = data.substr(0, kSampleSize);
  z_stream z{};
  if (deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return true;
  // deflateBound makes room for the whole output, so one Z_FINISH call completes the stream; rc
  // differs from Z_STREAM_END only when zlib fails.
  std::string out(deflateBound(&z, static_cast<uLong>(sample.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(sample.data()));
  z.avail_in = static_cast<uInt>(sample.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&z, Z_FINISH);
  const std::size_t produced = out.size() - z.avail_out;
  deflateEnd(&z);
  return rc != Z_STREAM_END || produced * 100 < sample.size() * 97;
}

// The method follows the level alone, level > 0 meaning Deflated; EntryEncoder likewise deflates
// exactly when its level is above 0, so header and data agree. Only the encryption flag can be set
// here, and the time comes from the current clock.
ZipEntryInfo NewEntry(std::string_view name, std::string_view password, int level) {
  ZipEntryInfo e;
  e.Name = std::string(name);
  e.Method = level > 0 ? kMethodDeflated : kMethodStored;
  e.Flags = password.empty() ? 0 : kFlagEncrypted;
  e.ExternalAttributes = 0x20;  // "archive", as DOS tools set it
  CurrentDosDateTime(e.DosTime, e.DosDate);
  return e;
}

// Out-of-range levels are clamped: -1 becomes 0 (stored) and 12 becomes 9.
int ClampLevel(int level) {
  return std::clamp(level, 0, 9);
}

// Encodes a whole in-memory entry into local header + data at `offset`.
bool EncodeEntry(const ZipSignatures& sig, std::string_view name, std::string_view data,
                 std::string_view password, int level, std::uint64_t offset, ZipEntryInfo& e,
                 std::string& bytes) {
  // DeflateHelps may drop the level to 0, and the same level then picks both the method in
  // NewEntry and the encoder's behaviour.
  level = ClampLevel(level);
  if (!DeflateHelps(data, level)) level = 0;
  e = NewEntry(name, password, level);
  e.LocalHeaderOffset = offset;
  // The CRC is computed before encoding because Start writes its high byte as the check byte.
  e.Crc32 = Crc(0, data);
  std::string body;
  const std::function<bool(std::string_view)> emit = [&](std::string_view b) {
    body.append(b);
    return true;
  };
  EntryEncoder enc(e, password, level);
  if (!enc.Start(emit) || !enc.Feed(data, true)) return false;
  // Sizes are checked before the header is built, because LocalHeader casts them to 32 bits.
  if (!Fits32(e.CompressedSize) || !Fits32(e.UncompressedSize)) return false;
  bytes = LocalHeader(sig, e);
  // The header has no extra field, so the data starts at offset + 30 + the name's length.
  e.DataOffset = offset + bytes.size();
  e.DataSize = e.CompressedSize;
  bytes += body;
  return true;
}

// A growable Deflate stream ends in a full flush point (byte-aligned, every
// block before it complete and not final) and this empty final block with
// fixed codes. Growing it drops these two bytes, appends the new text
// deflated up to a flush point, and ends it again the same way.
constexpr std::string_view kEmptyFinalBlock("\x03\x00", 2);

// Deflates `data` up to a full flush point (no final block) onto `out`.
bool DeflateFlushed(std::string_view data, int level, std::string& out) {
  // avail_in is a uInt, so the whole input must fit 32 bits for the single pass below.
  if (!Fits32(data.size())) return false;
  z_stream z{};
  if (deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
  std::size_t used = out.size();
  // Appends after out's existing bytes (`used`), so Grow can deflate the new tail directly behind
  // the old compressed prefix.
  out.resize(used + deflateBound(&z, static_cast<uLong>(data.size())) + 64);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  bool ok = true;
  for (;;) {
    z.next_out = reinterpret_cast<Bytef*>(out.data() + used);
    z.avail_out = static_cast<uInt>(out.size() - used);
    // Z_FULL_FLUSH byte-aligns the output without a final block, so more blocks can follow.
    // Because this is a fresh stream, the new blocks refer to no bytes before them, which is why
    // they can be glued after an older prefix.
    const int rc = deflate(&z, Z_FULL_FLUSH);
    used = out.size() - z.avail_out;
    if (rc != Z_OK && rc != Z_BUF_ERROR) {
      ok = false;
      break;
    }
    // Finished once all input is consumed and the flush ended with room to spare. Otherwise the
    // buffer grows by 64 KiB and deflate is called again; Z_BUF_ERROR is accepted as "needs more
    // room".
    if (z.avail_out != 0 && z.avail_in == 0) break;
    out.resize(out.size() + 64 * 1024);
  }
  // Drops the unused tail of the buffer, keeping only bytes deflate produced.
  out.resize(used);
  deflateEnd(&z);
  return ok;
}

// Local header and stored bytes of a Deflate entry whose whole compressed
// stream is `body`, encrypted when there is a password.
bool SealDeflated(const ZipSignatures& sig, std::string_view name, std::string body,
                  std::uint32_t crc, std::uint64_t size, std::string_view password,
                  std::uint64_t offset, ZipEntryInfo& e, std::string& bytes) {
  // Level 1 only makes NewEntry choose Deflated, since body is already compressed. The CRC and
  // plain size come from the caller because they cannot be computed from body.
  e = NewEntry(name, password, 1);
  e.LocalHeaderOffset = offset;
  e.Crc32 = crc;
  e.UncompressedSize = size;
  std::string header;
  // Header and body go through one ZipCrypto, header first, so they form the single key stream
  // Decode expects.
  if (!password.empty()) {
    header.resize(kEncryptionHeaderSize);
    for (std::size_t i = 0; i + 1 < kEncryptionHeaderSize; ++i)
      header[i] = static_cast<char>(Rng().Byte());
    header[kEncryptionHeaderSize - 1] = static_cast<char>(crc >> 24);
    ZipCrypto crypto(password);
    crypto.EncryptBuffer(header);
    crypto.EncryptBuffer(body);
  }
  // The compressed size includes the encryption header, which Decode subtracts before inflating.
  e.CompressedSize = header.size() + body.size();
  if (!Fits32(e.CompressedSize) || !Fits32(e.UncompressedSize)) return false;
  bytes = LocalHeader(sig, e);
  e.DataOffset = offset + bytes.size();
  e.DataSize = e.CompressedSize;
  bytes += header;
  bytes += body;
  return true;
}

// A growable entry from scratch: data deflated to a flush point, the empty final block appended,
// and the CRC and size of the whole data.
bool EncodeGrowable(const ZipSignatures& sig, std::string_view name, std::string_view data,
                    std::string_view password, int level, std::uint64_t offset, ZipEntryInfo& e,
                    std::string& bytes) {
  std::string body;
  if (!DeflateFlushed(data, level, body)) return false;
  body += kEmptyFinalBlock;
  return SealDeflated(sig, name, std::move(body), Crc(0, data), data.size(), password, offset, e,
                      bytes);
}

// Decrypts and inflates a Deflate entry's stored bytes (`raw`), checking
// check byte, size and CRC. `prefix` gets the compressed bytes before the
// final block when the stream is growable (see kEmptyFinalBlock), else it is
// left empty and `growable` false. False on any fault: the caller then reads
// the entry the ordinary way, which names the fault.
bool InflateForGrowth(const ZipEntryInfo& e, std::string raw, std::string_view password,
                      std::string& plain, std::string& prefix, bool& growable) {
  // growable is cleared first, so every early false leaves it false.
  growable = false;
  // Only plain Deflate entries whose CRC and sizes are in the directory qualify; 0x0040 is the
  // flag Decode refuses as strong encryption.
  if (e.Method != kMethodDeflated || e.HasDataDescriptor() || (e.Flags & 0x0040)) return false;
  // A view into raw; decrypting raw in place later changes its bytes but not its buffer, so the
  // view stays valid.
  std::string_view stream(raw);
  if (e.Encrypted()) {
    if (raw.size() < kEncryptionHeaderSize) return false;
    ZipCrypto crypto(password);
    crypto.DecryptBuffer(raw);
    // A refused check byte means a wrong password or damage. Returning false lets Grow's fallback
    // Extract report which.
    if (static_cast<std::uint8_t>(raw[kEncryptionHeaderSize - 1]) !=
        static_cast<std::uint8_t>(e.Crc32 >> 24))
      return false;
    stream.remove_prefix(kEncryptionHeaderSize);
  }
  if (!Fits32(stream.size())) return false;
  z_stream z{};
  if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return false;
  plain.clear();
  // Reservation is bounded both by the declared size and by what the stored bytes could expand to:
  // 1000 stored bytes allow at most 1032064.
  plain.reserve(static_cast<std::size_t>(
      std::min<std::uint64_t>(e.UncompressedSize, stream.size() * kMaxDeflateRatio + 64)));
  // One byte beyond the declared size, so an overlong stream shows up in n; a declared 100 bytes
  // gives a 101-byte buffer.
  std::string out(static_cast<std::size_t>(std::min<std::uint64_t>(e.UncompressedSize + 1, kChunk)),
                  '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data()));
  z.avail_in = static_cast<uInt>(stream.size());
  // The last block boundary seen before the final block, when byte-aligned.
  std::uint64_t boundary = UINT64_MAX;
  bool ended = false, ok = true;
  while (ok) {
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    // Z_BLOCK stops at every block boundary, so the final block's start
    // can be told.
    const int rc = inflate(&z, Z_BLOCK);
    const std::size_t n = out.size() - z.avail_out;
    // plain never grows past the declared size, so the subtraction cannot wrap; a single byte too
    // many fails the entry.
    if (n > e.UncompressedSize - plain.size())
      ok = false;  // more than declared
    else
      plain.append(out.data(), n);
    if (!ok) break;
    if (rc == Z_STREAM_END) {
      ended = true;
      break;
    }
    // Z_BUF_ERROR with no output means inflate cannot progress, so the stream is damaged. In
    // data_type, 128 marks a stop at a block end, 64 a final block in progress, and the low 3 bits
    // the unused bits. A boundary is therefore recorded only after a non-final block, and it is
    // reset whenever that end is not byte-aligned.
    if ((rc != Z_OK && rc != Z_BUF_ERROR) || (rc == Z_BUF_ERROR && n == 0))
      ok = false;
    else if ((z.data_type & 128) && !(z.data_type & 64))
      boundary = (z.data_type & 7) == 0 ? z.total_in : UINT64_MAX;
  }
  const std::uint64_t consumed = z.total_in;
  inflateEnd(&z);
  // Content is verified in full before growability is judged. A true result with growable false
  // still hands Grow a correct plain, which it then re-encodes.
  if (!ok || !ended || plain.size() != e.UncompressedSize || Crc(0, plain) != e.Crc32) return false;
  // Growable only when nothing follows the stream and the stream ends in exactly the empty final
  // block right after a byte-aligned boundary; a 5000-byte stream needs its boundary at 4998.
  if (consumed == stream.size() && boundary != UINT64_MAX &&
      boundary + kEmptyFinalBlock.size() == stream.size() &&
      stream.substr(static_cast<std::size_t>(boundary)) == kEmptyFinalBlock) {
    prefix.assign(stream.substr(0, static_cast<std::size_t>(boundary)));
    growable = true;
  }
  return true;
}

// An open-addressing table of entry numbers + 1 (0: free) by name hash, at
// most half full. False when two entries have the same name.
bool BuildNameTable(const std::vector<ZipEntryInfo>& entries, std::vector<std::uint32_t>& table) {
  // Smallest power of two that is at least twice the entry count and at least 16: 20 entries give
  // 64 slots. At least half the slots stay free, so probing in Find always reaches an empty slot.
  std::size_t size = 16;
  while (size < entries.size() * 2) size *= 2;
  table.assign(size, 0);
  const std::size_t mask = size - 1;
  const std::hash<std::string_view> hash;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::string& name = entries[i].Name;
    // Linear probing. Names are compared, not hashes, so duplicates are caught even when different
    // names collide.
    std::size_t at = hash(name) & mask;
    for (; table[at] != 0; at = (at + 1) & mask)
      if (entries[table[at] - 1].Name == name) return false;
    // Stores index + 1, because 0 marks a free slot.
    table[at] = static_cast<std::uint32_t>(i + 1);
  }
  return true;
}

}  // namespace

// DOS dates hold years 1980 to 2107 (7 bits counted from 1980), so later years are capped and
// earlier times reset every field. Seconds are halved, so 9 s is stored as 4. Month 3, day 5 fills
// the low nine date bits as (3 << 5) | 5 = 101.
void CurrentDosDateTime(std::uint16_t& dosTime, std::uint16_t& dosDate) {
  LocalDateTime t = CurrentClock().Now();
  if (t.Year < 1980) t = LocalDateTime{1980, 1, 1, 0, 0, 0, 0};
  if (t.Year > 2107) t.Year = 2107;
  dosTime = static_cast<std::uint16_t>((t.Hour << 11) | (t.Minute << 5) | (t.Second / 2));
  dosDate = static_cast<std::uint16_t>(((t.Year - 1980) << 9) | (t.Month << 5) | t.Day);
}

// Entry names are flat: a name cannot carry a directory part, a drive prefix or an embedded NUL,
// nor be empty, a dot name or longer than 255 bytes. Every add and every directory read applies
// this test.
bool IsSafeEntryName(std::string_view name) {
  if (name.empty() || name.size() > 255 || name == "." || name == "..") return false;
  for (char c : name)
    if (c == '/' || c == '\\' || c == ':' || c == '\0') return false;
  return true;
}

// ---------------------------------------------------------------- ZipReader

ZipReader::ZipReader() = default;
// Close releases the descriptor and clears the state.
ZipReader::~ZipReader() {
  Close();
}

// Built by move assignment; afterwards `other` has fd_ -1 and inMemory_ false, so its destructor
// closes nothing.
ZipReader::ZipReader(ZipReader&& other) noexcept {
  *this = std::move(other);
}

ZipReader& ZipReader::operator=(ZipReader&& other) noexcept {
  if (this != &other) {
    Close();
    signatures_ = other.signatures_;
    path_ = std::move(other.path_);
    // exchange leaves the source without the descriptor, so two readers never close the same one.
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
    directoryBytes_ = std::move(other.directoryBytes_);
    progress_ = std::move(other.progress_);
  }
  return *this;
}

// Returns the reader to not-open. signatures_, mode_, progress_ and detail_ are kept, so a message
// set while parsing survives the Close that Open does after a failure.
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

// Close, remember signatures and mode, open, fstat, Parse; any failure leaves the reader closed.
// In DirectoryOnly mode local headers are not read now (Locate reads them on demand), and the raw
// directory bytes are kept.
ZipResult ZipReader::Open(const std::filesystem::path& path, const ZipSignatures& signatures,
                          ZipOpenMode mode) {
  Close();
  signatures_ = signatures;
  mode_ = mode;
  detail_.clear();
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0)
    return Fail(errno == ENOENT ? ZipResult::NotFound : ZipResult::IoError,
                SystemDetail("open " + path.string()));
  struct stat st;
  if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    // A directory is reported as EISDIR; other non-regular files keep errno.
    const int error = S_ISDIR(st.st_mode) ? EISDIR : errno;
    Close();
    return Fail(ZipResult::IoError, SystemDetail("open " + path.string(), error));
  }
  path_ = path;
  // fileSize_ from fstat bounds every ReadAt; a file that later shrinks yields Damaged at read
  // time.
  fileSize_ = static_cast<std::uint64_t>(st.st_size);
  const ZipResult r = Parse();
  if (r != ZipResult::Ok) Close();
  return r;
}

// Takes the bytes by value and always parses in Full mode, so every local header is checked now
// and every DataOffset is filled.
ZipResult ZipReader::OpenMemory(std::string bytes, const ZipSignatures& signatures) {
  Close();
  signatures_ = signatures;
  mode_ = ZipOpenMode::Full;
  memory_ = std::move(bytes);
  inMemory_ = true;
  fileSize_ = memory_.size();
  const ZipResult r = Parse();
  if (r != ZipResult::Ok) Close();
  return r;
}

// The bounds test is written as size > fileSize_ - offset so that offset + size cannot overflow.
// The file path loops because pread may return fewer bytes than asked, and it retries on EINTR.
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
  if (fileSize_ < kEndRecordSize)
    return Fail(ZipResult::NotArchive, "file of " + std::to_string(fileSize_) +
                                           " bytes cannot hold an end record");
  // The newest end record is the last one in the file that is complete and
  // whose directory ends where it begins. Bytes after it are a torn tail: an
  // append that was interrupted, or a file cut short. An earlier directory is
  // taken only past such a tail, never because the newest directory or an
  // entry is damaged: a change would then start from an older state and drop
  // everything added after it.
  const std::uint32_t sig = signatures_.End;
  // Scans backwards in kChunk windows. A 300000-byte file is read as 37856..300000 first, then
  // 0..37859.
  std::uint64_t chunkEnd = fileSize_;
  std::string chunk, end;
  while (chunkEnd >= 4) {
    const std::uint64_t chunkStart = chunkEnd > kChunk ? chunkEnd - kChunk : 0;
    // Overlap by 3 bytes so signatures across chunk borders are seen.
    const std::uint64_t readEnd = std::min<std::uint64_t>(chunkEnd + 3, fileSize_);
    const ZipResult r = ReadAt(chunkStart, static_cast<std::size_t>(readEnd - chunkStart), chunk);
    if (r != ZipResult::Ok) return r;
    // Walks positions from the window's end down to 0, so the first match is the last signature in
    // the file. The 3 overlap bytes let a signature that starts just before chunkEnd be read
    // whole.
    for (std::size_t i = static_cast<std::size_t>(chunkEnd - chunkStart); i-- > 0;) {
      if (i + 4 > chunk.size() || Get32(chunk, i) != sig) continue;
      const std::uint64_t at = chunkStart + i;
      if (at + kEndRecordSize > fileSize_) continue;  // cut inside the record
      const ZipResult er = ReadAt(at, kEndRecordSize, end);
      if (er != ZipResult::Ok) return er;
      // Offsets 12 and 16 hold the directory size and offset, the layout EndRecord writes.
      const std::uint64_t dirSize = Get32(end, 12), dirOffset = Get32(end, 16);
      if (at + kEndRecordSize + Get16(end, 20) > fileSize_) continue;  // cut inside the comment
      // Not the end of a directory just before it: the signature's bytes
      // inside entry data or a torn tail.
      if (dirOffset + dirSize != at) continue;
      // The first consistent record wins. If its directory then fails, that failure is returned
      // and no earlier record is tried.
      return ParseDirectoryAt(at);
    }
    if (chunkStart == 0) break;
    chunkEnd = chunkStart;
  }
  return Fail(ZipResult::NotArchive, "no end record in " + std::to_string(fileSize_) + " bytes");
}

// Checks the end record, then every directory record, then the name table and slots, and only then
// stores the result.
ZipResult ZipReader::ParseDirectoryAt(std::uint64_t endOffset) {
  std::string end;
  ZipResult r = ReadAt(endOffset, kEndRecordSize, end);
  if (r != ZipResult::Ok) return r;
  // End record layout: disk at 4, directory disk at 6, counts at 8 and 10, directory size at 12,
  // offset at 16, comment length at 20.
  const std::uint16_t disk = Get16(end, 4), dirDisk = Get16(end, 6);
  const std::uint16_t countHere = Get16(end, 8), count = Get16(end, 10);
  const std::uint64_t dirSize = Get32(end, 12), dirOffset = Get32(end, 16);
  const std::uint16_t commentLength = Get16(end, 20);
  const std::string where = "end record at offset " + std::to_string(endOffset);
  if (endOffset + kEndRecordSize + commentLength > fileSize_)
    return Fail(ZipResult::NotArchive, where + ": comment runs past the file");
  if (disk != 0 || dirDisk != 0 || countHere != count)
    return Fail(ZipResult::Damaged, where + ": spans several disks");
  if (dirOffset + dirSize != endOffset)
    return Fail(ZipResult::Damaged, where + ": directory does not end before it");
  // Each record is at least 46 bytes, so this bounds count before reserve: 100 entries need a
  // dirSize of at least 4600.
  if (static_cast<std::uint64_t>(count) * kCentralHeaderSize > dirSize)
    return Fail(ZipResult::Damaged,
                where + ": " + std::to_string(count) + " entries cannot fit the directory");

  std::string dir;
  if ((r = ReadAt(dirOffset, static_cast<std::size_t>(dirSize), dir)) != ZipResult::Ok) return r;
  std::vector<ZipEntryInfo> entries;
  entries.reserve(count);
  std::size_t pos = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::string record = "directory record " + std::to_string(i) + " at offset " +
                               std::to_string(dirOffset + pos);
    if (pos + kCentralHeaderSize > dir.size())
      return Fail(ZipResult::Damaged, record + ": runs past the directory");
    if (Get32(dir, pos) != signatures_.Central)
      return Fail(ZipResult::Damaged, record + ": bad signature");
    ZipEntryInfo e;
    // Central record layout: versions at 4 and 6, flags 8, method 10, time 12, date 14, CRC 16,
    // sizes 20 and 24, then lengths and attributes.
    e.VersionMadeBy = Get16(dir, pos + 4);
    e.VersionNeeded = Get16(dir, pos + 6);
    e.Flags = Get16(dir, pos + 8);
    e.Method = Get16(dir, pos + 10);
    e.DosTime = Get16(dir, pos + 12);
    e.DosDate = Get16(dir, pos + 14);
    e.Crc32 = Get32(dir, pos + 16);
    e.CompressedSize = Get32(dir, pos + 20);
    e.UncompressedSize = Get32(dir, pos + 24);
    const std::size_t nameLength = Get16(dir, pos + 28);
    const std::size_t extraLength = Get16(dir, pos + 30);
    const std::size_t commentLen = Get16(dir, pos + 32);
    const std::uint16_t startDisk = Get16(dir, pos + 34);
    e.ExternalAttributes = Get32(dir, pos + 38);
    e.LocalHeaderOffset = Get32(dir, pos + 42);
    // Whole record length: a name of 8, extra of 4 and comment of 0 give 58 bytes, and pos moves
    // by that much.
    const std::size_t recordSize = kCentralHeaderSize + nameLength + extraLength + commentLen;
    if (pos + recordSize > dir.size())
      return Fail(ZipResult::Damaged, record + ": name or extra field runs past the directory");
    e.Name.assign(dir, pos + kCentralHeaderSize, nameLength);
    pos += recordSize;
    const std::string entry = "entry \"" + e.Name + "\"";
    // ZIP64 markers and other disks are not part of this container.
    if (startDisk != 0 || e.CompressedSize == 0xFFFFFFFFu || e.UncompressedSize == 0xFFFFFFFFu ||
        e.LocalHeaderOffset == 0xFFFFFFFFu)
      return Fail(ZipResult::Damaged, entry + ": ZIP64 or another disk");
    if (!IsSafeEntryName(e.Name)) return Fail(ZipResult::Damaged, record + ": unsafe name");
    if (e.Encrypted() && e.CompressedSize < kEncryptionHeaderSize)
      return Fail(ZipResult::Damaged, entry + ": shorter than its encryption header");
    // Stored data is not compressed, so its sizes may differ only by the encryption header.
    if (e.Method == kMethodStored &&
        e.CompressedSize != e.UncompressedSize + (e.Encrypted() ? kEncryptionHeaderSize : 0))
      return Fail(ZipResult::Damaged, entry + ": stored sizes disagree");
    entries.push_back(std::move(e));
  }
  // Requiring the walk to end exactly at the directory's end means stepping record by record lands
  // on the end record, which ZipAppender::Commit and SwapSignatures rely on.
  if (pos != dir.size())
    return Fail(ZipResult::Damaged, where + ": bytes left after the last directory record");
  // The name table finds entries in constant time and refuses ambiguous
  // names (two entries of one name).
  std::vector<std::uint32_t> table;
  if (!BuildNameTable(entries, table))
    return Fail(ZipResult::Damaged, where + ": two entries of one name");

  // Slots: each entry owns the bytes from its local header to the next
  // entry's (or the directory). Its header and data must fit its slot, so no
  // two entries share bytes; the smallest header (no extra field) must fit
  // already here, the real one when it is read.
  std::vector<ZipEntryInfo*> byOffset;
  byOffset.reserve(entries.size());
  // The pointers are taken after entries is complete, so no reallocation can invalidate them.
  for (ZipEntryInfo& e : entries) byOffset.push_back(&e);
  // Usually in order already (every writer here writes the directory in
  // file order).
  const auto before = [](const ZipEntryInfo* a, const ZipEntryInfo* b) {
    return a->LocalHeaderOffset < b->LocalHeaderOffset;
  };
  if (!std::is_sorted(byOffset.begin(), byOffset.end(), before))
    std::sort(byOffset.begin(), byOffset.end(), before);
  for (std::size_t i = 0; i < byOffset.size(); ++i) {
    ZipEntryInfo& e = *byOffset[i];
    // An entry's slot runs to the next header or, for the last entry, to the directory. With a
    // header at 0, an 8-byte name and 100 data bytes, the next entry may start at 138 or later.
    e.SlotEnd = i + 1 < byOffset.size() ? byOffset[i + 1]->LocalHeaderOffset : dirOffset;
    e.DataSize = e.CompressedSize;
    const std::uint64_t least = kLocalHeaderSize + e.Name.size() + e.DataSize;
    // The first test keeps the subtraction from wrapping when the directory lies before the
    // header.
    if (e.SlotEnd < e.LocalHeaderOffset || least > e.SlotEnd - e.LocalHeaderOffset)
      return Fail(ZipResult::Damaged, "entry \"" + e.Name + "\" at offset " +
                                          std::to_string(e.LocalHeaderOffset) +
                                          ": overlaps the next entry or the directory");
  }
  // Full mode fills each DataOffset now; DirectoryOnly leaves them 0 and keeps the raw directory
  // for DirectoryBytes().
  if (mode_ == ZipOpenMode::Full) {
    for (ZipEntryInfo& e : entries)
      if ((r = ReadLocalHeader(e, e.DataOffset)) != ZipResult::Ok) return r;
  } else {
    directoryBytes_ = std::move(dir);
  }

  if ((r = ReadAt(endOffset + kEndRecordSize, commentLength, comment_)) != ZipResult::Ok) return r;
  // Members are set only after every check passed, so a failed parse leaves the reader as Close
  // made it.
  entries_ = std::move(entries);
  nameTable_ = std::move(table);
  directoryOffset_ = dirOffset;
  // validEnd_ is where the archive ends; bytes past it form the torn tail that ZipAppender cuts.
  validEnd_ = endOffset + kEndRecordSize + commentLength;
  return ZipResult::Ok;
}

// Checks the local header against the directory entry and its slot. The data start comes from the
// local name and extra lengths, since the local extra field may differ from the directory's; the
// local CRC and size fields are not read.
ZipResult ZipReader::ReadLocalHeader(const ZipEntryInfo& e, std::uint64_t& dataOffset) const {
  const std::string where = "local header of \"" + e.Name + "\" at offset " +
                            std::to_string(e.LocalHeaderOffset);
  // Bounded before reading, so the header read stays inside the entry's slot.
  if (e.SlotEnd < e.LocalHeaderOffset ||
      kLocalHeaderSize + e.Name.size() > e.SlotEnd - e.LocalHeaderOffset)
    return Fail(ZipResult::Damaged, where + ": outside its slot");
  std::string local;
  const ZipResult r = ReadAt(e.LocalHeaderOffset, kLocalHeaderSize + e.Name.size(), local);
  if (r != ZipResult::Ok) return r;
  if (Get32(local, 0) != signatures_.Local) return Fail(ZipResult::Damaged, where + ": bad signature");
  const std::size_t localName = Get16(local, 26), localExtra = Get16(local, 28);
  if (localName != e.Name.size() || local.compare(kLocalHeaderSize, localName, e.Name) != 0)
    return Fail(ZipResult::Damaged, where + ": name differs from the directory's");
  if (Get16(local, 8) != e.Method)
    return Fail(ZipResult::Damaged, where + ": method differs from the directory's");
  const std::uint64_t at = e.LocalHeaderOffset + kLocalHeaderSize + localName + localExtra;
  // The stored data, DataSize bytes, must fit between its start and SlotEnd.
  if (at > e.SlotEnd || e.DataSize > e.SlotEnd - at)
    return Fail(ZipResult::Damaged, where + ": data runs past its slot");
  dataOffset = at;
  return ZipResult::Ok;
}

// A DataOffset of 0 means not yet located: real data never starts at 0, because a header of at
// least 30 bytes comes first. On a closed reader it returns IoError without a message.
ZipResult ZipReader::Locate(const ZipEntryInfo& entry, std::uint64_t& dataOffset) const {
  if (!IsOpen()) return ZipResult::IoError;
  if (entry.DataOffset != 0) {  // checked when the archive was opened
    dataOffset = entry.DataOffset;
    return ZipResult::Ok;
  }
  return ReadLocalHeader(entry, dataOffset);
}

// written must list the entries in the same order as entries_, since index i pairs them, and any
// count mismatch adopts nothing. An entry is skipped if it is already located, differs in any
// compared field, or has an offset outside its slot, so an adopted offset meets the bounds
// ReadLocalHeader would check.
void ZipReader::AdoptWritten(const std::vector<ZipEntryInfo>& written) {
  if (written.size() != entries_.size()) return;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    ZipEntryInfo& e = entries_[i];
    const ZipEntryInfo& w = written[i];
    if (e.DataOffset != 0 || w.Name != e.Name || w.LocalHeaderOffset != e.LocalHeaderOffset ||
        w.CompressedSize != e.CompressedSize || w.Method != e.Method || w.Flags != e.Flags ||
        w.Crc32 != e.Crc32)
      continue;
    if (w.DataOffset < e.LocalHeaderOffset + kLocalHeaderSize + e.Name.size() ||
        w.DataOffset > e.SlotEnd || e.DataSize > e.SlotEnd - w.DataOffset)
      continue;
    e.DataOffset = w.DataOffset;
  }
}

// Linear probe from the name's hash until a match or a free slot. The returned pointer points into
// entries_ and stays valid until the next Open, Close or move.
const ZipEntryInfo* ZipReader::Find(std::string_view name) const {
  if (nameTable_.empty()) return nullptr;
  const std::size_t mask = nameTable_.size() - 1;
  for (std::size_t at = std::hash<std::string_view>()(name) & mask;; at = (at + 1) & mask) {
    const std::uint32_t slot = nameTable_[at];
    if (slot == 0) return nullptr;
    if (entries_[slot - 1].Name == name) return &entries_[slot - 1];
  }
}

// Returns exactly DataSize stored bytes, still compressed and encrypted as stored.
ZipResult ZipReader::ReadRaw(const ZipEntryInfo& entry, std::string& out) const {
  std::uint64_t at = 0;
  const ZipResult r = Locate(entry, at);
  if (r != ZipResult::Ok) return r;
  return ReadAt(at, static_cast<std::size_t>(entry.DataSize), out);
}

// Checks method and flags, locates the data, verifies the check byte, then reads in chunks,
// decrypting and inflating as needed. The sink receives each piece of plain output once, in order;
// a false from the sink stops with IoError.
ZipResult ZipReader::Decode(const ZipEntryInfo& e, std::string_view password,
                            const std::function<bool(std::string_view)>& sink) const {
  if (!IsOpen()) return Fail(ZipResult::IoError, "archive not open");
  const std::string entry = "entry \"" + e.Name + "\"";
  if (e.Method != kMethodStored && e.Method != kMethodDeflated)
    return Fail(ZipResult::Damaged, entry + ": unknown method " + std::to_string(e.Method));
  if (e.Flags & 0x0040)  // strong encryption: not supported
    return Fail(ZipResult::Damaged, entry + ": strong encryption");
  std::uint64_t offset = 0;
  ZipResult r = Locate(e, offset);
  if (r != ZipResult::Ok) return r;
  ZipCrypto crypto(password);
  std::uint64_t left = e.DataSize;
  std::string in;
  if (e.Encrypted()) {
    if ((r = ReadAt(offset, kEncryptionHeaderSize, in)) != ZipResult::Ok) return r;
    crypto.DecryptBuffer(in);
    const std::uint8_t check = static_cast<std::uint8_t>(in[kEncryptionHeaderSize - 1]);
    // With a data descriptor the check byte is the high byte of DosTime, otherwise the CRC's high
    // byte, as EntryEncoder and SealDeflated write it.
    const std::uint8_t expected = e.HasDataDescriptor() ? static_cast<std::uint8_t>(e.DosTime >> 8)
                                                        : static_cast<std::uint8_t>(e.Crc32 >> 24);
    if (check != expected) return Fail(ZipResult::WrongPassword, entry + ": check byte refused");
    offset += kEncryptionHeaderSize;
    // ParseDirectoryAt ensured an encrypted entry's stored size covers the header, so left cannot
    // wrap.
    left -= kEncryptionHeaderSize;
  }
  // Past the check byte, bad data is damage. (A wrong password passes the
  // check byte once in 256 tries; callers that must tell the two apart ask
  // CheckPassword of other entries.)
  const auto dataFailure = [&](const char* what) {
    return Fail(ZipResult::Damaged, entry + ": " + what);
  };

  std::uint32_t crc = 0;
  std::uint64_t produced = 0;
  int lastPercent = -1;
  const auto emit = [&](std::string_view bytes) -> ZipResult {
    // produced never exceeds the declared size, so the subtraction cannot wrap; one byte too many
    // fails.
    if (bytes.size() > e.UncompressedSize - produced)  // a bomb
      return dataFailure("inflates past its declared size");
    produced += bytes.size();
    crc = Crc(crc, bytes);
    if (!sink(bytes)) return Fail(ZipResult::IoError, entry + ": could not be written out");
    // Reported only when the whole percent changes: a 1000-byte entry reports 25 once 255 bytes
    // are out.
    if (progress_ && e.UncompressedSize > 0) {
      const int percent = static_cast<int>(produced * 100 / e.UncompressedSize);
      if (percent != lastPercent) progress_(lastPercent = percent);
    }
    return ZipResult::Ok;
  };

  z_stream z{};
  const bool deflated = e.Method == kMethodDeflated;
  if (deflated && inflateInit2(&z, -MAX_WBITS) != Z_OK)
    return Fail(ZipResult::IoError, "inflateInit2 failed");
  // Ends the inflate stream on every return path once it was started.
  struct InflateEnd {
    z_stream* z;
    bool on;
    ~InflateEnd() {
      if (on) inflateEnd(z);
    }
  } guard{&z, deflated};

  bool streamEnded = !deflated;
  // Output space for one inflate step: enough for the declared size plus one
  // byte (so a bomb shows), never more than a chunk.
  std::string out;
  // A declared 100 bytes gives a 101-byte buffer; anything of kChunk or more gives kChunk.
  if (deflated)
    out.resize(static_cast<std::size_t>(std::min<std::uint64_t>(e.UncompressedSize + 1, kChunk)));
  // Each chunk is decrypted in turn, so the key stream continues across chunk borders.
  while (left > 0) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, kChunk));
    if ((r = ReadAt(offset, n, in)) != ZipResult::Ok) return r;
    offset += n;
    left -= n;
    if (e.Encrypted()) crypto.DecryptBuffer(in);
    if (!deflated) {
      if ((r = emit(in)) != ZipResult::Ok) return r;
      continue;
    }
    if (streamEnded) break;  // bytes after the end of the Deflate stream are ignored
    z.next_in = reinterpret_cast<Bytef*>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    // Feeds one chunk until it is consumed or the stream ends, passing out whatever each call
    // produced.
    while (z.avail_in > 0 && !streamEnded) {
      z.next_out = reinterpret_cast<Bytef*>(out.data());
      z.avail_out = static_cast<uInt>(out.size());
      const int rc = inflate(&z, Z_NO_FLUSH);
      if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
        return dataFailure("Deflate data damaged");
      const std::size_t n = out.size() - z.avail_out;
      if (n > 0 && (r = emit(std::string_view(out.data(), n))) != ZipResult::Ok) return r;
      // Z_BUF_ERROR with no output means no progress is possible on this input, so the data is
      // damaged.
      if (rc == Z_STREAM_END)
        streamEnded = true;
      else if (rc == Z_BUF_ERROR && n == 0)
        return dataFailure("Deflate data damaged");
    }
  }
  if (deflated && !streamEnded) {
    // All input is in; let inflate drain what it still holds.
    for (;;) {
      z.next_in = nullptr;
      z.avail_in = 0;
      z.next_out = reinterpret_cast<Bytef*>(out.data());
      z.avail_out = static_cast<uInt>(out.size());
      const int rc = inflate(&z, Z_NO_FLUSH);
      const std::size_t n = out.size() - z.avail_out;
      if (n > 0 && (r = emit(std::string_view(out.data(), n))) != ZipResult::Ok) return r;
      if (rc == Z_STREAM_END) {
        streamEnded = true;
        break;
      }
      // No output and no stream end means the compressed data stops early.
      if (n == 0) break;
    }
    if (!streamEnded) return dataFailure("Deflate data cut short");
  }
  // Reached only after the full stream; the produced size and CRC must both equal the directory's.
  if (produced != e.UncompressedSize) return dataFailure("shorter than its declared size");
  if (crc != e.Crc32) return dataFailure("CRC mismatch");
  if (progress_) progress_(100);
  return ZipResult::Ok;
}

// Reads and decrypts only the encryption header and applies Decode's check-byte rule. Unencrypted
// entries always pass.
ZipResult ZipReader::CheckPassword(const ZipEntryInfo& e, std::string_view password) const {
  if (!e.Encrypted()) return ZipResult::Ok;
  std::uint64_t offset = 0;
  ZipResult r = Locate(e, offset);
  if (r != ZipResult::Ok) return r;
  std::string header;
  if ((r = ReadAt(offset, kEncryptionHeaderSize, header)) != ZipResult::Ok) return r;
  ZipCrypto crypto(password);
  crypto.DecryptBuffer(header);
  const std::uint8_t expected = e.HasDataDescriptor() ? static_cast<std::uint8_t>(e.DosTime >> 8)
                                                      : static_cast<std::uint8_t>(e.Crc32 >> 24);
  if (static_cast<std::uint8_t>(header.back()) != expected)
    return Fail(ZipResult::WrongPassword, "entry \"" + e.Name + "\": check byte refused");
  return ZipResult::Ok;
}

// Collects Decode's output in memory; on failure out is emptied, so no partial content is
// returned.
ZipResult ZipReader::Extract(const ZipEntryInfo& entry, std::string_view password,
                             std::string& out) const {
  out.clear();
  // Reserve no more than the stored bytes could possibly produce.
  const std::uint64_t bound =
      entry.Method == kMethodStored
          ? entry.DataSize
          : std::min<std::uint64_t>(entry.DataSize * kMaxDeflateRatio + 64, entry.UncompressedSize);
  // A Deflate entry of 1000 stored bytes declaring 10 MB reserves 1032064; a stored entry reserves
  // no more than its stored size.
  out.reserve(static_cast<std::size_t>(std::min(bound, entry.UncompressedSize)));
  const ZipResult r = Decode(entry, password, [&](std::string_view b) {
    out.append(b);
    return true;
  });
  if (r != ZipResult::Ok) out.clear();
  return r;
}

// Creates or truncates the file with mode 0644 and buffers Decode output up to kChunk per write.
// Any failure in decoding, writing or closing unlinks the file.
ZipResult ZipReader::ExtractToFile(const ZipEntryInfo& entry, std::string_view password,
                                   const std::filesystem::path& path) const {
  // A link in the way is not followed: extraction writes only the named file.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return Fail(ZipResult::IoError, SystemDetail("create " + path.string()));
  std::string buffer;
  bool writeOk = true;
  ZipResult r = Decode(entry, password, [&](std::string_view b) {
    buffer.append(b);
    if (buffer.size() >= kChunk) {
      writeOk = WriteAllFd(fd, buffer);
      buffer.clear();
    }
    // Returning false makes Decode stop and report IoError.
    return writeOk;
  });
  if (r == ZipResult::Ok && !buffer.empty() && !WriteAllFd(fd, buffer))
    r = Fail(ZipResult::IoError, SystemDetail("write " + path.string()));
  // close is checked because a write error can first show up there.
  if (::close(fd) != 0 && r == ZipResult::Ok)
    r = Fail(ZipResult::IoError, SystemDetail("write " + path.string()));
  if (r != ZipResult::Ok) ::unlink(path.c_str());
  return r;
}

// ---------------------------------------------------------------- ZipWriter

ZipWriter::ZipWriter(const ZipSignatures& signatures) : signatures_(signatures) {}
ZipWriter::~ZipWriter() {
  Abort();
}

// Resets all per-archive state. A failed file_.Begin sets failed_, so every later add refuses
// until the next Begin.
ZipResult ZipWriter::Begin(const std::filesystem::path& target) {
  entries_.clear();
  names_.clear();
  pendingStart_ = pendingEnd_ = 0;
  pendingFd_ = -1;
  failed_ = false;
  detail_.clear();
  if (!file_.Begin(target)) {
    detail_ = SystemDetail("create a file beside " + target.string());
    failed_ = true;
    return ZipResult::IoError;
  }
  return ZipResult::Ok;
}

// FlushPending runs before encoding because the entry's offset is file_.Size(); pending copied
// bytes must land first so that offset is right.
ZipResult ZipWriter::Add(std::string_view name, std::string_view data, std::string_view password,
                         int level) {
  if (failed_ || !file_.IsOpen()) return ZipResult::IoError;
  // Damaged for an unusable name or one already in this archive; names_ covers added and copied
  // entries alike.
  if (!IsSafeEntryName(name) || names_.count(std::string(name))) return ZipResult::Damaged;
  ZipEntryInfo e;
  std::string bytes;
  if (!FlushPending()) return ZipResult::IoError;
  if (!EncodeEntry(signatures_, name, data, password, level, file_.Size(), e, bytes))
    return ZipResult::Damaged;
  return WriteEncoded(std::move(e), bytes);
}

ZipResult ZipWriter::AddGrowable(std::string_view name, std::string_view data,
                                 std::string_view password, int level) {
  level = ClampLevel(level);
  // Level 0 leaves no Deflate stream to extend, so it becomes an ordinary stored entry; Grow
  // re-encodes such entries whole.
  if (level == 0) return Add(name, data, password, level);
  if (failed_ || !file_.IsOpen()) return ZipResult::IoError;
  if (!IsSafeEntryName(name) || names_.count(std::string(name))) return ZipResult::Damaged;
  if (!FlushPending()) return ZipResult::IoError;
  ZipEntryInfo e;
  std::string bytes;
  if (!EncodeGrowable(signatures_, name, data, password, level, file_.Size(), e, bytes))
    return ZipResult::Damaged;
  return WriteEncoded(std::move(e), bytes);
}

// The name and entry are recorded only once their bytes are written.
ZipResult ZipWriter::WriteEncoded(ZipEntryInfo e, const std::string& bytes) {
  if (!file_.Write(bytes)) {
    detail_ = SystemDetail("write " + file_.Target().string());
    failed_ = true;
    return ZipResult::IoError;
  }
  names_.insert(e.Name);
  entries_.push_back(std::move(e));
  if (progress_) progress_(100);
  return ZipResult::Ok;
}

// Reads through pread at `position`, so rewind only has to reset it. The fstat size is what
// AddStream checks both passes against, and the descriptor is closed after AddStream either way.
ZipResult ZipWriter::AddFile(std::string_view name, const std::filesystem::path& path,
                             std::string_view password, int level) {
  if (failed_ || !file_.IsOpen()) return ZipResult::IoError;
  if (!IsSafeEntryName(name) || names_.count(std::string(name))) return ZipResult::Damaged;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? ZipResult::NotFound : ZipResult::IoError;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return ZipResult::IoError;
  }
  off_t position = 0;
  // Fills at most one kChunk; an empty chunk means end of file and false means a read error.
  const auto readChunk = [&](std::string& chunk) {
    chunk.resize(kChunk);
    for (;;) {
      const ssize_t n = ::pread(fd, chunk.data(), chunk.size(), position);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return false;
      chunk.resize(static_cast<std::size_t>(n));
      position += n;
      return true;
    }
  };
  const auto rewind = [&] {
    position = 0;
    return true;
  };
  const ZipResult r =
      AddStream(name, static_cast<std::uint64_t>(st.st_size), password, level, readChunk, rewind);
  ::close(fd);
  return r;
}

// Streams an entry of known size in two passes over readChunk. The header goes out first with the
// CRC and zero sizes, the data is encoded straight into file_, and the sizes are patched in at the
// end.
ZipResult ZipWriter::AddStream(std::string_view name, std::uint64_t size, std::string_view password,
                               int level, const std::function<bool(std::string&)>& readChunk,
                               const std::function<bool()>& rewind) {
  if (!Fits32(size)) return ZipResult::Damaged;
  level = ClampLevel(level);
  // First pass: the CRC, which the encryption header's check byte needs
  // before any data is written, and a sample for the choice of method.
  std::string chunk;
  std::uint64_t seen = 0;
  std::uint32_t crc = 0;
  do {
    if (!readChunk(chunk)) return ZipResult::IoError;
    // Only the first chunk is sampled, and DeflateHelps itself looks only at its first 64 KiB.
    if (seen == 0 && !DeflateHelps(chunk, level)) level = 0;
    crc = Crc(crc, chunk);
    seen += chunk.size();
  } while (!chunk.empty());
  // A different byte count means the source changed between fstat and reading.
  if (seen != size || !rewind()) return ZipResult::IoError;  // changed while read
  // Flushed before file_.Size() is used, for the same reason as in Add.
  if (!FlushPending()) return ZipResult::IoError;
  ZipEntryInfo e = NewEntry(name, password, level);
  e.LocalHeaderOffset = file_.Size();
  e.Crc32 = crc;

  // e is fresh, so the header carries zero sizes until the patch below.
  const std::string header = LocalHeader(signatures_, e);
  if (!file_.Write(header)) {
    failed_ = true;
    return ZipResult::IoError;
  }
  e.DataOffset = file_.Size();
  const std::function<bool(std::string_view)> emit = [&](std::string_view b) {
    return file_.Write(b);
  };
  EntryEncoder enc(e, password, level);
  if (!enc.Start(emit)) {
    failed_ = true;
    return ZipResult::IoError;
  }
  std::uint64_t fed = 0;
  std::uint32_t crcAgain = 0;
  int lastPercent = -1;
  for (;;) {
    if (!readChunk(chunk)) {
      failed_ = true;
      return ZipResult::IoError;
    }
    fed += chunk.size();
    crcAgain = Crc(crcAgain, chunk);
    // The last chunk is the one that is empty or reaches size. 300000 bytes arrive as 262144 and
    // 37856, and the second is last with no extra read; an empty file's first read is empty and
    // only ends the stream.
    const bool last = chunk.empty() || fed >= size;
    if (!enc.Feed(chunk, last)) {
      failed_ = true;
      return ZipResult::IoError;
    }
    if (progress_ && size > 0) {
      const int percent = static_cast<int>(std::min<std::uint64_t>(fed, size) * 100 / size);
      if (percent != lastPercent) progress_(lastPercent = percent);
    }
    if (last) break;
  }
  // The second pass must match the first in length and CRC; otherwise the CRC already in the
  // header and in the check byte would be wrong.
  if (fed != size || crcAgain != crc || !Fits32(e.CompressedSize)) {
    failed_ = true;
    return ZipResult::IoError;
  }
  e.DataSize = e.CompressedSize;
  // The sizes are known only now: patch them into the local header.
  std::string sizes;
  Put32(sizes, static_cast<std::uint32_t>(e.CompressedSize));
  Put32(sizes, static_cast<std::uint32_t>(e.UncompressedSize));
  // Offset 18 is the compressed size field (4 signature + 2 version + 2 flags + 2 method + 2 time
  // + 2 date + 4 CRC); the uncompressed size follows it.
  if (!file_.WriteAt(e.LocalHeaderOffset + 18, sizes)) {
    failed_ = true;
    return ZipResult::IoError;
  }
  names_.insert(e.Name);
  entries_.push_back(std::move(e));
  if (progress_) progress_(100);
  return ZipResult::Ok;
}

// Copies an entry's stored bytes without decoding. When possible, header and data are copied
// verbatim and joined with neighbouring copies; otherwise a new header is written and the data is
// copied.
ZipResult ZipWriter::CopyRaw(const ZipReader& reader, const ZipEntryInfo& entry,
                             std::string_view newName) {
  if (failed_ || !file_.IsOpen() || !reader.IsOpen()) return ZipResult::IoError;
  const std::string_view name = newName.empty() ? std::string_view(entry.Name) : newName;
  if (!IsSafeEntryName(name) || names_.count(std::string(name))) return ZipResult::Damaged;
  // The source's local header is checked before its bytes are taken (a
  // directory-only open has not read it yet).
  std::uint64_t dataOffset = 0;
  if (const ZipResult r = reader.Locate(entry, dataOffset); r != ZipResult::Ok) return r;
  ZipEntryInfo e = entry;
  e.Name = std::string(name);
  e.DataOffset = dataOffset;
  const bool sameSignatures = reader.Signatures().Local == signatures_.Local;
  // Verbatim copy needs a file-backed source, no data descriptor, an unchanged name and the same
  // local signature, so the source header bytes are valid here as they are.
  if (reader.Fd() >= 0 && !entry.HasDataDescriptor() && name == entry.Name && sameSignatures) {
    // Header and data as they are in the source, joined to the block before
    // when they follow it there (the header only when it carries the
    // signature this archive uses).
    if (pendingFd_ != reader.Fd() || pendingEnd_ != entry.LocalHeaderOffset) {
      if (!FlushPending()) return ZipResult::IoError;
      pendingFd_ = reader.Fd();
      // A new pending range starts whenever this entry does not begin where the pending one ends
      // in the same source. Source entries at 0..500 and 500..900 become one 900-byte copy.
      pendingStart_ = pendingEnd_ = entry.LocalHeaderOffset;
    }
    // The data offset keeps the source's distance from the header, because the header is copied
    // byte for byte, extra field included.
    e.LocalHeaderOffset = Position();
    e.DataOffset = e.LocalHeaderOffset + (dataOffset - entry.LocalHeaderOffset);
    // The range ends after this entry's data; slot bytes past it are copied only if the next entry
    // starts right there.
    pendingEnd_ = dataOffset + entry.DataSize;
    names_.insert(e.Name);
    entries_.push_back(std::move(e));
    return ZipResult::Ok;
  }
  if (!FlushPending()) return ZipResult::IoError;
  e.LocalHeaderOffset = file_.Size();
  // A new header with no extra field, followed by the raw stored bytes, so the CRC, sizes and
  // flags taken from entry still describe them.
  bool ok = file_.Write(LocalHeader(signatures_, e));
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
  // LocalHeader wrote zero CRC and sizes for data descriptor entries, so the descriptor must
  // follow the data.
  if (ok && e.HasDataDescriptor()) ok = file_.Write(DataDescriptor(e));
  if (!ok) {
    detail_ = SystemDetail("copy \"" + entry.Name + "\" into " + file_.Target().string());
    failed_ = true;
    return ZipResult::IoError;
  }
  names_.insert(e.Name);
  entries_.push_back(std::move(e));
  return ZipResult::Ok;
}

// Copies the pending source range into file_ and clears it; with nothing pending it only reports
// failed_.
bool ZipWriter::FlushPending() {
  if (pendingEnd_ == pendingStart_) return !failed_;
  const bool ok =
      !failed_ && file_.CopyFrom(pendingFd_, pendingStart_, pendingEnd_ - pendingStart_);
  // The range is cleared even on failure; failed_ then blocks all further work.
  pendingStart_ = pendingEnd_ = 0;
  pendingFd_ = -1;
  if (!ok) failed_ = true;
  return ok;
}

// Flushes, checks limits, writes the directory at the current end followed by the end record, then
// commits file_. Any failure aborts.
ZipResult ZipWriter::Commit(std::string_view comment) {
  if (!FlushPending() || failed_ || !file_.IsOpen()) {
    if (detail_.empty()) detail_ = SystemDetail("write " + file_.Target().string());
    Abort();
    return ZipResult::IoError;
  }
  if (comment.size() > kMaxComment || entries_.size() > 0xFFFF) {
    Abort();
    return ZipResult::Damaged;
  }
  const std::uint64_t dirOffset = file_.Size();
  const std::string dir = CentralDirectory(signatures_, entries_);
  // The directory's offset and size go into 32-bit end record fields.
  if (!Fits32(dirOffset + dir.size())) {
    Abort();
    return ZipResult::Damaged;
  }
  const bool ok =
      file_.Write(dir) &&
      file_.Write(EndRecord(signatures_, entries_.size(), dirOffset, dir.size(), comment)) &&
      file_.Commit();
  if (!ok) {
    detail_ = SystemDetail("write " + file_.Target().string());
    Abort();
    return ZipResult::IoError;
  }
  return ZipResult::Ok;
}

// Drops any pending copy and sets failed_, so later calls refuse until Begin.
void ZipWriter::Abort() {
  pendingStart_ = pendingEnd_ = 0;
  pendingFd_ = -1;
  file_.Abort();
  failed_ = true;
}

// ---------------------------------------------------------------- ZipAppender

ZipAppender::ZipAppender(const ZipSignatures& signatures) : signatures_(signatures) {}

// Only closes. Entries written without a Commit sit after the old end record, where a later Open
// treats them as a torn tail and cuts them.
ZipAppender::~ZipAppender() {
  if (fd_ >= 0) ::close(fd_);
}

// Parses directory-only, so the raw directory is kept for Commit, then reopens the same file
// read-write. Writing starts at the valid end. beforeCut sees the reader before a torn tail is
// cut; returning false stops the open.
ZipResult ZipAppender::Open(const std::filesystem::path& path,
                            const std::function<bool(const ZipReader&)>& beforeCut) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  removed_.clear();
  added_.clear();
  failed_ = false;
  detail_.clear();
  const ZipResult r = reader_.Open(path, signatures_, ZipOpenMode::DirectoryOnly);
  if (r != ZipResult::Ok) return r;
  path_ = path;
  fd_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd_ < 0) {
    detail_ = SystemDetail("open " + path.string() + " for writing");
    return ZipResult::IoError;
  }
  // One flag per existing entry, in directory order, which is also the order of the old directory
  // records.
  removed_.assign(reader_.Entries().size(), false);
  position_ = reader_.ValidEnd();
  // Cut a torn tail left by an interrupted append, so it can never be taken
  // for part of the archive later.
  if (reader_.FileSize() > position_) {
    if (beforeCut && !beforeCut(reader_)) {
      detail_ = "the bytes after the last directory could not be kept aside";
      failed_ = true;
      return ZipResult::IoError;
    }
    // Synced so the cut is on disk before any new bytes are written after it.
    if (::ftruncate(fd_, static_cast<off_t>(position_)) != 0 || !SyncFile(fd_)) {
      failed_ = true;
      return ZipResult::IoError;
    }
  }
  return ZipResult::Ok;
}

// A name is taken by an added entry, or by an existing entry not marked removed, so a removed name
// can be added again.
bool ZipAppender::Taken(std::string_view name) const {
  for (const ZipEntryInfo& e : added_)
    if (e.Name == name) return true;
  const ZipEntryInfo* e = reader_.Find(name);
  return e && !removed_[static_cast<std::size_t>(e - reader_.Entries().data())];
}

// Writes at position_ and advances it; offsets must stay within the 32-bit directory fields.
ZipResult ZipAppender::Put(ZipEntryInfo e, const std::string& bytes) {
  if (!Fits32(position_ + bytes.size())) return ZipResult::Damaged;
  if (!PWriteAllFd(fd_, bytes, position_)) {
    detail_ = SystemDetail("write " + path_.string());
    failed_ = true;
    return ZipResult::IoError;
  }
  position_ += bytes.size();
  added_.push_back(std::move(e));
  return ZipResult::Ok;
}

// The entry is encoded for position_, directly after the valid end or the last added entry.
ZipResult ZipAppender::Add(std::string_view name, std::string_view data, std::string_view password,
                           int level) {
  if (fd_ < 0 || failed_) return ZipResult::IoError;
  if (!IsSafeEntryName(name) || Taken(name)) return ZipResult::Damaged;
  ZipEntryInfo e;
  std::string bytes;
  if (!EncodeEntry(signatures_, name, data, password, level, position_, e, bytes))
    return ZipResult::Damaged;
  return Put(std::move(e), bytes);
}

// An added entry is dropped from added_, and its bytes stay as unused space; an existing entry is
// only flagged. False if the name is absent or already removed.
bool ZipAppender::Remove(std::string_view name) {
  const auto it = std::find_if(added_.begin(), added_.end(),
                               [&](const ZipEntryInfo& e) { return e.Name == name; });
  if (it != added_.end()) {
    added_.erase(it);
    return true;
  }
  const ZipEntryInfo* e = reader_.Find(name);
  if (!e) return false;
  const std::size_t i = static_cast<std::size_t>(e - reader_.Entries().data());
  if (removed_[i]) return false;
  removed_[i] = true;
  return true;
}

// Replaces an entry with its content followed by more(content). A growable Deflate entry keeps its
// compressed prefix; other entries are re-encoded whole.
ZipResult ZipAppender::Grow(std::string_view name, std::string_view password, int level,
                            const std::function<std::string(std::string_view content)>& more) {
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
  // Level 0, or an entry InflateForGrowth cannot use: read the ordinary way instead.
  if (level == 0 || !InflateForGrowth(e, std::move(raw), password, plain, prefix, growable)) {
    // Not a Deflate entry this code can take apart: read it the ordinary
    // way, which also names any fault exactly.
    if ((r = reader_.Extract(e, password, plain)) != ZipResult::Ok) return r;
    growable = false;
  }
  const std::string tail = more(plain);
  ZipEntryInfo grown;
  std::string bytes;
  bool ok;
  // Stored: the whole content plus tail is re-encoded as a stored entry.
  if (level == 0) {
    plain += tail;
    ok = EncodeEntry(signatures_, name, plain, password, 0, position_, grown, bytes);
  } else if (growable) {
    // Only the tail is compressed, after the old prefix. The CRC is chained from the old CRC and
    // the sizes add: a 1000-byte entry grown by 50 bytes declares 1050.
    ok = DeflateFlushed(tail, level, prefix);
    if (ok) {
      prefix += kEmptyFinalBlock;
      ok = SealDeflated(signatures_, name, std::move(prefix), Crc(e.Crc32, tail),
                        e.UncompressedSize + tail.size(), password, position_, grown, bytes);
    }
  } else {
    // Re-encoded whole as growable, so the next Grow of this entry can take the fast path.
    plain += tail;
    ok = EncodeGrowable(signatures_, name, plain, password, level, position_, grown, bytes);
  }
  if (!ok) return ZipResult::Damaged;
  // The old entry is flagged only after the new bytes are encoded; the replacement keeps the name,
  // which Taken sees through added_.
  removed_[static_cast<std::size_t>(found - reader_.Entries().data())] = true;
  return Put(std::move(grown), bytes);
}

// Builds the new directory from the kept old records plus the added ones, writes it and the end
// record at position_, then truncates and syncs. The old directory bytes remain as unused space
// before it.
ZipResult ZipAppender::Commit(std::string_view comment) {
  if (fd_ < 0 || failed_) return ZipResult::IoError;
  // Entries that are not flagged as removed.
  const std::size_t kept =
      static_cast<std::size_t>(std::count(removed_.begin(), removed_.end(), false));
  const std::size_t count = kept + added_.size();
  if (comment.size() > kMaxComment || count > 0xFFFF) return ZipResult::Damaged;
  // The directory as read, without the removed entries' records (they are
  // in directory order), then the records of the added entries. Runs of
  // kept records are written straight from the bytes read.
  const std::string& old = reader_.DirectoryBytes();
  std::vector<std::string_view> runs;
  std::size_t pos = 0, runStart = 0;
  // Walks the old records by their own lengths. With records of 50, 60 and 70 bytes and the second
  // removed, the runs are [0, 50) and [110, 180).
  for (std::size_t i = 0; i < removed_.size(); ++i) {
    const std::size_t length =
        kCentralHeaderSize + Get16(old, pos + 28) + Get16(old, pos + 30) + Get16(old, pos + 32);
    if (removed_[i]) {
      if (pos > runStart) runs.push_back(std::string_view(old).substr(runStart, pos - runStart));
      runStart = pos + length;
    }
    pos += length;
  }
  if (pos > runStart) runs.push_back(std::string_view(old).substr(runStart, pos - runStart));
  std::string tail = CentralDirectory(signatures_, added_);
  std::size_t dirSize = tail.size();
  for (std::string_view run : runs) dirSize += run.size();
  // The directory's end must fit the 32-bit offset fields.
  if (!Fits32(position_ + dirSize)) return ZipResult::Damaged;
  tail += EndRecord(signatures_, count, position_, dirSize, comment);
  runs.push_back(tail);
  std::uint64_t at = position_;
  bool ok = true;
  // Writes each run in order, so the kept records, the added records and the end record lie back
  // to back.
  for (std::string_view run : runs) {
    ok = ok && PWriteAllFd(fd_, run, at);
    at += run.size();
  }
  // Truncating at the end of the new end record makes the file end exactly there; the sync comes
  // before success is reported.
  ok = ok && ::ftruncate(fd_, static_cast<off_t>(at)) == 0 && SyncFile(fd_);
  if (!ok) detail_ = SystemDetail("write " + path_.string());
  ::close(fd_);
  // The descriptor is closed in both outcomes, so further changes need a new Open.
  fd_ = -1;
  if (!ok) {
    failed_ = true;
    return ZipResult::IoError;
  }
  return ZipResult::Ok;
}

// A writer committed with no entries: the file holds only an end record and the comment.
ZipResult CreateEmptyArchive(const std::filesystem::path& path, std::string_view comment,
                             const ZipSignatures& signatures) {
  ZipWriter writer(signatures);
  const ZipResult r = writer.Begin(path);
  if (r != ZipResult::Ok) return r;
  return writer.Commit(comment);
}

// Parses a copy of the bytes with `from`, then overwrites only the 4-byte signatures: each local
// header, each central record and the end record. Lengths read back from bytes stay valid because
// only signature fields change. A parse failure leaves bytes untouched.
ZipResult SwapSignatures(std::string& bytes, const ZipSignatures& from, const ZipSignatures& to) {
  ZipReader reader;
  const ZipResult r = reader.OpenMemory(bytes, from);
  if (r != ZipResult::Ok) return r;
  const auto put = [&](std::uint64_t at, std::uint32_t sig) {
    std::string b;
    Put32(b, sig);
    bytes.replace(static_cast<std::size_t>(at), 4, b);
  };
  // Local header offsets were checked during parsing, so each replace stays inside bytes.
  for (const ZipEntryInfo& e : reader.Entries()) put(e.LocalHeaderOffset, to.Local);
  std::uint64_t at = reader.DirectoryOffset();
  for (std::size_t i = 0; i < reader.Entries().size(); ++i) {
    put(at, to.Central);
    // Parsing required the directory to end exactly at the end record, so after the last record
    // `at` is the end record's offset.
    at +=
        kCentralHeaderSize + Get16(bytes, at + 28) + Get16(bytes, at + 30) + Get16(bytes, at + 32);
  }
  put(at, to.End);
  return ZipResult::Ok;
}

}  // namespace orv
