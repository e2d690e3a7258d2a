#pragma once
// The container's codec: the traditional PKWARE password encryption, Deflate
// both ways, the growable Deflate stream that appenders extend, and the
// encoder and decoder that turn an entry's plain bytes into its stored bytes
// and back. Used by ZipReader, ZipWriter and ZipAppender only.

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "model/ZipArchive.h"

namespace orv::zip {

inline constexpr std::size_t kChunk = 256 * 1024;
// Deflate cannot expand data more than about 1032 times; a declared size
// beyond that is not trusted for allocation.
inline constexpr std::uint64_t kMaxDeflateRatio = 1032;

// The traditional PKWARE encryption of APPNOTE (section "Traditional PKWARE
// Encryption"): three keys updated with CRC-32 steps over the plain bytes.
class ZipCrypto {
 public:
  explicit ZipCrypto(std::string_view password) : table_(get_crc_table()) {
    for (char c : password) Update(table_, k0_, k1_, k2_, static_cast<std::uint8_t>(c));
  }
  // Whole buffers at a time, with the keys in locals: this loop is the cost
  // of encryption on large attachments.
  void DecryptBuffer(std::string& b) { Decrypt(b.data(), b.size()); }
  void Decrypt(char* b, std::size_t n) {
    const z_crc_t* table = table_;  // a local: the bytes written cannot alias it
    std::uint32_t k0 = k0_, k1 = k1_, k2 = k2_;
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint8_t p = static_cast<std::uint8_t>(b[i]) ^ StreamByte(k2);
      Update(table, k0, k1, k2, p);
      b[i] = static_cast<char>(p);
    }
    k0_ = k0, k1_ = k1, k2_ = k2;
  }
  // Two independent streams in one loop. Each byte's key update waits for
  // the one before it (two table look-ups and a multiplication in a chain);
  // the other stream's chain fills the gaps, about twice the speed of one
  // stream after the other. The longer buffer's rest is decrypted alone.
  static void DecryptTogether(ZipCrypto& a, std::string& ba, ZipCrypto& b, std::string& bb) {
    const std::size_t n = std::min(ba.size(), bb.size());
    const z_crc_t* table = a.table_;
    std::uint32_t a0 = a.k0_, a1 = a.k1_, a2 = a.k2_;
    std::uint32_t b0 = b.k0_, b1 = b.k1_, b2 = b.k2_;
    char* pa = ba.data();
    char* pb = bb.data();
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint8_t xa = static_cast<std::uint8_t>(pa[i]) ^ StreamByte(a2);
      const std::uint8_t xb = static_cast<std::uint8_t>(pb[i]) ^ StreamByte(b2);
      Update(table, a0, a1, a2, xa);
      Update(table, b0, b1, b2, xb);
      pa[i] = static_cast<char>(xa);
      pb[i] = static_cast<char>(xb);
    }
    a.k0_ = a0, a.k1_ = a1, a.k2_ = a2;
    b.k0_ = b0, b.k1_ = b1, b.k2_ = b2;
    a.Decrypt(pa + n, ba.size() - n);
    b.Decrypt(pb + n, bb.size() - n);
  }
  void EncryptBuffer(std::string& b) {
    const z_crc_t* table = table_;
    std::uint32_t k0 = k0_, k1 = k1_, k2 = k2_;
    for (char& c : b) {
      const std::uint8_t p = static_cast<std::uint8_t>(c);
      c = static_cast<char>(p ^ StreamByte(k2));
      Update(table, k0, k1, k2, p);
    }
    k0_ = k0, k1_ = k1, k2_ = k2;
  }

 private:
  static std::uint8_t StreamByte(std::uint32_t k2) {
    const std::uint32_t t = (k2 | 2) & 0xFFFF;
    return static_cast<std::uint8_t>((t * (t ^ 1)) >> 8);
  }
  static void Update(const z_crc_t* table, std::uint32_t& k0, std::uint32_t& k1, std::uint32_t& k2,
                     std::uint8_t p) {
    k0 = table[(k0 ^ p) & 0xFF] ^ (k0 >> 8);
    k1 = (k1 + (k0 & 0xFF)) * 134775813u + 1;
    k2 = table[(k2 ^ (k1 >> 24)) & 0xFF] ^ (k2 >> 8);
  }
  const z_crc_t* table_;
  std::uint32_t k0_ = 0x12345678, k1_ = 0x23456789, k2_ = 0x34567890;
};

std::uint32_t Crc(std::uint32_t crc, std::string_view data);

// The last byte of an entry's decrypted encryption header: the CRC's high
// byte, or with a data descriptor (CRC unknown when the header was written)
// the high byte of the DOS time.
std::uint8_t PasswordCheckByte(const ZipEntryInfo& e);

// Compresses and encrypts a stream of plain chunks into stored bytes handed to
// `emit`. Fills sizes; the CRC is already in `e` (needed for the check byte).
class EntryEncoder {
 public:
  EntryEncoder(ZipEntryInfo& e, std::string_view password, int level)
      : e_(e), level_(level), crypto_(password), encrypt_(!password.empty()) {}
  ~EntryEncoder();
  EntryEncoder(const EntryEncoder&) = delete;
  EntryEncoder& operator=(const EntryEncoder&) = delete;

  bool Start(const std::function<bool(std::string_view)>& emit);
  bool Feed(std::string_view plain, bool last);

 private:
  bool Out(std::string bytes);

  ZipEntryInfo& e_;
  int level_;
  ZipCrypto crypto_;
  bool encrypt_;
  z_stream z_{};
  bool deflating_ = false;
  std::string buffer_;
  const std::function<bool(std::string_view)>* emit_ = nullptr;
};

// Turns an entry's stored bytes, fed in order in pieces of any size, back
// into its plain bytes: the encryption header's check byte, decryption,
// inflation stopped at the declared size, and at the end the size and the
// CRC. A check byte that refuses the password gives WrongPassword, bad data
// past it Damaged, a sink that fails IoError; Fault() says what failed.
class EntryDecoder {
 public:
  // Takes each piece of plain bytes; false stops the decoding.
  using Sink = std::function<bool(std::string_view)>;

  // With `findFinalBlock` the decoder also notes where the Deflate stream's
  // final block begins (see FinalBlockStart), stopping at every block end.
  EntryDecoder(const ZipEntryInfo& e, std::string_view password, bool findFinalBlock = false);
  ~EntryDecoder();
  EntryDecoder(const EntryDecoder&) = delete;
  EntryDecoder& operator=(const EntryDecoder&) = delete;

  // Refuses methods and encryptions the container does not know; before Feed.
  ZipResult Start();
  // Decrypts `stored` in place and hands on what it decodes to.
  ZipResult Feed(std::string& stored, const Sink& sink);
  // The same for stored bytes decrypted already (encryption header included).
  ZipResult FeedDecrypted(std::string_view data, const Sink& sink);
  // After the last Feed: drains the inflater, checks size and CRC.
  ZipResult Finish(const Sink& sink);

  // The Deflate stream ended; stored bytes after it are ignored.
  bool Ended() const { return ended_; }
  std::uint64_t Produced() const { return produced_; }
  const std::string& Fault() const { return fault_; }
  // The Deflate stream's bytes inflate used (encryption header not counted),
  // and with `findFinalBlock` the offset in them where the final block
  // begins when that is a byte boundary, else UINT64_MAX.
  std::uint64_t StreamUsed() const { return z_.total_in; }
  std::uint64_t FinalBlockStart() const { return finalBlock_; }

 private:
  ZipResult Refuse(ZipResult code, std::string what);
  ZipResult Emit(std::string_view plain, const Sink& sink);
  void NoteBlockEnd();

  const ZipEntryInfo& e_;
  ZipCrypto crypto_;
  const bool deflated_;
  const int flush_;
  std::size_t headerLeft_;
  z_stream z_{};
  bool inflating_ = false;
  bool ended_ = false;
  std::string out_;
  std::uint32_t crc_ = 0;
  std::uint64_t produced_ = 0;
  std::uint64_t finalBlock_ = UINT64_MAX;
  std::string fault_;
};

// Whole entries whose stored bytes are read into memory at once, decoded one
// or two at a time: the two entries' decryption runs in one loop (see
// ZipCrypto::DecryptTogether), libdeflate inflates into a buffer of the
// declared size and computes the CRC. Results are EntryDecoder's: an entry
// that libdeflate refuses, or whose size or CRC differs, is decoded again by
// EntryDecoder (zlib) from its decrypted bytes, which names the fault.
// Streams of unknown length and large entries stay with EntryDecoder.
inline constexpr std::uint64_t kWholeEntryLimit = 16u * 1024 * 1024;

// Whether the entry is small enough to be decoded whole.
inline bool DecodesWhole(const ZipEntryInfo& e) {
  return e.DataSize <= kWholeEntryLimit && e.UncompressedSize <= kWholeEntryLimit;
}

struct WholeEntry {
  const ZipEntryInfo* entry = nullptr;
  std::string stored;  // in: the stored bytes; decrypted in place
  std::string plain;   // out: the plain bytes, empty on failure
  ZipResult result = ZipResult::Ok;
  std::string fault;  // what failed (EntryDecoder::Fault)
};

void DecodeWhole(WholeEntry& w, std::string_view password);
void DecodeWholePair(WholeEntry& a, WholeEntry& b, std::string_view password);

// CRC-32 of whole buffers (libdeflate's, faster than zlib's on large ones).
std::uint32_t WholeCrc(std::string_view data);

// Whether Deflate at this level shrinks a sample of the data by at least 3%.
// Data that is compressed already (JPEG, MP3) is stored instead: deflating it
// costs time and makes it larger.
bool DeflateHelps(std::string_view data, int level);

// Whether an entry of this name holds a kind of file whose own format is
// compressed (JPEG, PNG and GIF pictures; MP3, Ogg, Opus, FLAC and AAC
// sound; the common video files): such entries are stored at once, without
// a Deflate trial. Uncompressed kinds (BMP, WAV, EMF, ...) are not among them.
bool CompressedKind(std::string_view name);

// Deflates `data` whole with libdeflate at `level` (1 to 9) into `out`.
bool DeflateWhole(std::string_view data, int level, std::string& out);

// Encodes a whole in-memory entry into local header + data at `offset`.
bool EncodeEntry(const ZipSignatures& sig, std::string_view name, std::string_view data,
                 std::string_view password, int level, std::uint64_t offset, ZipEntryInfo& e,
                 std::string& bytes);

// Where a streamed entry goes: bytes appended at `position()`, and bytes
// written already patched in place (the local header's sizes, known only
// once the data is encoded).
struct EntryOutput {
  std::function<std::uint64_t()> position;
  std::function<bool(std::string_view)> write;
  std::function<bool(std::uint64_t offset, std::string_view)> writeAt;
};

// Encodes the open regular file `fd` of `size` bytes as the entry `name`
// written to `out`: a first pass reads it for the CRC (the encryption
// header's check byte needs it before any data) and the choice of method,
// the second encodes it. IoError when the source cannot be read or changed
// while it was read (`outputFailed` false: nothing the output holds is
// referenced, it may write on), or when the output failed (`outputFailed`).
// Damaged when the entry would not fit the 32-bit fields.
ZipResult EncodeFileEntry(const ZipSignatures& sig, std::string_view name, int fd,
                          std::uint64_t size, std::string_view password, int level,
                          const EntryOutput& out, const ZipProgress& progress, ZipEntryInfo& e,
                          bool& outputFailed);

// A growable Deflate stream ends in a full flush point (byte-aligned, every
// block before it complete and not final) and this empty final block with
// fixed codes. Growing it drops these two bytes, appends the new text
// deflated up to a flush point, and ends it again the same way.
inline constexpr std::string_view kEmptyFinalBlock("\x03\x00", 2);

// Deflates `data` up to a full flush point (no final block) onto `out`.
bool DeflateFlushed(std::string_view data, int level, std::string& out);

// Local header and stored bytes of a Deflate entry whose whole compressed
// stream is `body` (level 0: `body` is the content, stored), encrypted when
// there is a password.
bool SealDeflated(const ZipSignatures& sig, std::string_view name, std::string body,
                  std::uint32_t crc, std::uint64_t size, std::string_view password,
                  std::uint64_t offset, ZipEntryInfo& e, std::string& bytes, int level = 1);

// EncodeEntry for a growable stream (see kEmptyFinalBlock).
bool EncodeGrowable(const ZipSignatures& sig, std::string_view name, std::string_view data,
                    std::string_view password, int level, std::uint64_t offset, ZipEntryInfo& e,
                    std::string& bytes);

// Decrypts and inflates a Deflate entry's stored bytes (`raw`), checking
// check byte, size and CRC. `prefix` gets the compressed bytes before the
// final block when the stream is growable (see kEmptyFinalBlock), else it is
// left empty and `growable` false. False on any fault: the caller then reads
// the entry the ordinary way, which names the fault.
bool InflateForGrowth(const ZipEntryInfo& e, std::string raw, std::string_view password,
                      std::string& plain, std::string& prefix, bool& growable);

}  // namespace orv::zip
