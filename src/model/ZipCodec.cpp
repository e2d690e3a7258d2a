/*
 * Encodes and decodes the data of single ZIP entries, either stored or as raw Deflate, optionally
 * wrapped in the ZipCrypto cipher with its encryption header and check byte. EntryEncoder pushes
 * plain bytes through zlib's deflate and then encryption to an emit callback, counting both sizes
 * into the entry. EntryDecoder takes the stored bytes back through decryption, the check byte,
 * inflate, a size cap and a CRC check. Its calls must run in the order Start, then Feed, then
 * Finish. Whole entries and small files take a faster libdeflate path with per-thread compressors,
 * and fall back to EntryDecoder whenever that path cannot settle a case. Growable entries end in
 * full-flushed blocks plus an empty final block, so a later append can reuse the stream that comes
 * before that final block.
 */
#include "model/ZipCodec.h"

#include <libdeflate.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

#include "model/Random.h"

namespace orv {

// Keeps the level in zlib's range 0..9, so 12 becomes 9 and -1 becomes 0, which callers treat as
// stored.
int ClampLevel(int level) {
  return std::clamp(level, 0, 9);
}

namespace zip {

// Chains from the seed, so Crc(Crc(0, a), b) equals Crc(0, a + b), and an empty view returns the
// seed unchanged.
std::uint32_t Crc(std::uint32_t crc, std::string_view data) {
  while (!data.empty()) {
    // zlib's crc32 takes a uInt length, so large inputs are fed in pieces of at most 1 GiB instead
    // of having their size cut to 32 bits.
    const uInt n = static_cast<uInt>(std::min<std::size_t>(data.size(), 1u << 30));
    crc = static_cast<std::uint32_t>(crc32(crc, reinterpret_cast<const Bytef*>(data.data()), n));
    data.remove_prefix(n);
  }
  return crc;
}

// The last byte of the encryption header must equal this value. An entry with a data descriptor
// uses the high byte of its DOS time, and any other entry uses the high byte of its CRC, so a
// Crc32 of 0xA1B2C3D4 gives 0xA1.
std::uint8_t PasswordCheckByte(const ZipEntryInfo& e) {
  return e.HasDataDescriptor() ? static_cast<std::uint8_t>(e.DosTime >> 8)
                               : static_cast<std::uint8_t>(e.Crc32 >> 24);
}

// ---------------------------------------------------------------- EntryEncoder

EntryEncoder::~EntryEncoder() {
  if (deflating_) deflateEnd(&z_);
}

// Must be called once before Feed. Only a pointer to emit is kept, so the callback has to outlive
// every later Feed call.
bool EntryEncoder::Start(const std::function<bool(std::string_view)>& emit) {
  emit_ = &emit;
  if (encrypt_) {
    std::string header(kEncryptionHeaderSize, '\0');
    for (std::size_t i = 0; i + 1 < kEncryptionHeaderSize; ++i)
      header[i] = static_cast<char>(Rng().Byte());
    // The check byte comes from e_.Crc32, so the CRC must already be set when Start runs.
    header[kEncryptionHeaderSize - 1] = static_cast<char>(e_.Crc32 >> 24);
    // The header goes through Out, so it is encrypted and counted into CompressedSize ahead of any
    // data.
    if (!Out(header)) return false;
  }
  if (level_ > 0) {
    std::memset(&z_, 0, sizeof z_);
    // A negative window size gives raw Deflate with no zlib wrapper, as ZIP entries require.
    if (deflateInit2(&z_, level_, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
      return false;
    deflating_ = true;
  }
  return true;
}

// Call with last set to true exactly once, on the final piece. That piece may be empty, in which
// case Z_FINISH still ends the stream.
bool EntryEncoder::Feed(std::string_view plain, bool last) {
  e_.UncompressedSize += plain.size();
  if (level_ == 0) {
    // Out encrypts in place and takes its string by value, so the caller's view is copied rather
    // than written.
    std::string copy(plain);
    return Out(std::move(copy));
  }
  // zlib's next_in is not const, but deflate only reads through it.
  z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
  z_.avail_in = static_cast<uInt>(plain.size());
  // An output buffer fitted to small entries, so that many small entries
  // do not each pay for a large one.
  if (buffer_.empty())
    buffer_.resize(std::clamp<std::size_t>(deflateBound(&z_, static_cast<uLong>(plain.size())) + 64,
                                           4096, kChunk));
  int rc;
  do {
    z_.next_out = reinterpret_cast<Bytef*>(buffer_.data());
    z_.avail_out = static_cast<uInt>(buffer_.size());
    rc = deflate(&z_, last ? Z_FINISH : Z_NO_FLUSH);
    if (rc == Z_STREAM_ERROR) return false;
    const std::size_t n = buffer_.size() - z_.avail_out;
    if (n > 0 && !Out(std::string(buffer_.data(), n))) return false;
  } while (z_.avail_out == 0 || (last && rc != Z_STREAM_END));
  return true;
}

// Encrypts before counting, so CompressedSize is the number of bytes actually emitted, encryption
// header included.
bool EntryEncoder::Out(std::string bytes) {
  if (encrypt_) crypto_.EncryptBuffer(bytes);
  e_.CompressedSize += bytes.size();
  return (*emit_)(bytes);
}

// ---------------------------------------------------------------- EntryDecoder

EntryDecoder::EntryDecoder(const ZipEntryInfo& e, std::string_view password, bool findFinalBlock)
    : e_(e),
      crypto_(password),
      deflated_(e.Method == kMethodDeflated),
      // Z_BLOCK stops at every block boundary, so the final block's start
      // can be told.
      flush_(findFinalBlock ? Z_BLOCK : Z_NO_FLUSH),
      headerLeft_(e.Encrypted() ? kEncryptionHeaderSize : 0) {}

EntryDecoder::~EntryDecoder() {
  if (inflating_) inflateEnd(&z_);
}

// Records the text that Fault() reports and passes the code through, so every failure path can be
// a single return.
ZipResult EntryDecoder::Refuse(ZipResult code, std::string what) {
  fault_ = std::move(what);
  return code;
}

// Rejects methods other than stored and deflated, and entries with flag bit 0x0040 set. Stored
// entries need no inflate state.
ZipResult EntryDecoder::Start() {
  if (e_.Method != kMethodStored && e_.Method != kMethodDeflated)
    return Refuse(ZipResult::Damaged, "unknown method " + std::to_string(e_.Method));
  if (e_.Flags & 0x0040)  // strong encryption: not supported
    return Refuse(ZipResult::Damaged, "strong encryption");
  if (!deflated_) return ZipResult::Ok;
  if (inflateInit2(&z_, -MAX_WBITS) != Z_OK)
    return Refuse(ZipResult::IoError, "inflateInit2 failed");
  inflating_ = true;
  // Output space for one inflate step: enough for the declared size plus one
  // byte (so a bomb shows), never more than a chunk.
  out_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(e_.UncompressedSize + 1, kChunk)));
  return ZipResult::Ok;
}

// produced_ never exceeds UncompressedSize, so the subtraction cannot wrap. With 100 bytes
// declared and 95 produced, a 6-byte piece is refused. The running CRC then covers only accepted
// bytes.
ZipResult EntryDecoder::Emit(std::string_view plain, const Sink& sink) {
  if (plain.size() > e_.UncompressedSize - produced_)  // a bomb
    return Refuse(ZipResult::Damaged, "inflates past its declared size");
  produced_ += plain.size();
  crc_ = Crc(crc_, plain);
  if (!sink(plain)) return Refuse(ZipResult::IoError, "could not be written out");
  return ZipResult::Ok;
}

// With Z_BLOCK, bit 128 means inflate stopped at a block boundary, bit 64 means it is inside the
// last block, and the low three bits count the unused bits of the last input byte. Every later
// boundary overwrites finalBlock_, so after the stream ends it holds the offset, within the
// Deflate bytes, where the final block begins, or UINT64_MAX when that start is not byte-aligned.
void EntryDecoder::NoteBlockEnd() {
  // Just after a block that is not the final one: the final block can begin
  // here, and a growable stream's does when no bits of the byte are used.
  if (flush_ == Z_BLOCK && (z_.data_type & 128) && !(z_.data_type & 64))
    finalBlock_ = (z_.data_type & 7) == 0 ? z_.total_in : UINT64_MAX;
}

// Decrypts the caller's buffer in place, so afterwards the caller holds the plaintext bytes,
// header included.
ZipResult EntryDecoder::Feed(std::string& stored, const Sink& sink) {
  if (e_.Encrypted()) crypto_.DecryptBuffer(stored);
  return FeedDecrypted(stored, sink);
}

// The header may arrive spread over several calls. The check byte is tested only in the call that
// consumes the header's last byte, which is why that byte is read before remove_prefix.
ZipResult EntryDecoder::FeedDecrypted(std::string_view data, const Sink& sink) {
  if (headerLeft_ > 0) {
    const std::size_t n = std::min(headerLeft_, data.size());
    const std::uint8_t last = n > 0 ? static_cast<std::uint8_t>(data[n - 1]) : 0;
    data.remove_prefix(n);
    headerLeft_ -= n;
    // Past the check byte, bad data is damage. (A wrong password passes the
    // check byte once in 256 tries; callers that must tell the two apart ask
    // CheckPassword of other entries.)
    if (headerLeft_ == 0 && n > 0 && last != PasswordCheckByte(e_))
      return Refuse(ZipResult::WrongPassword, "check byte refused");
  }
  // A stored entry emits whatever follows the header. A call that held only header bytes emits
  // nothing.
  if (!deflated_) return data.empty() ? ZipResult::Ok : Emit(data, sink);
  if (ended_) return ZipResult::Ok;  // bytes after the end of the Deflate stream are ignored
  z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z_.avail_in = static_cast<uInt>(data.size());
  // Z_BLOCK makes inflate return at each block boundary even with input left, so the loop repeats
  // until the input is used up or the stream has ended. Any bytes after the end are dropped.
  while (z_.avail_in > 0 && !ended_) {
    z_.next_out = reinterpret_cast<Bytef*>(out_.data());
    z_.avail_out = static_cast<uInt>(out_.size());
    const int rc = inflate(&z_, flush_);
    // Z_BUF_ERROR only means no progress was possible. It counts as damage below when it also
    // produced no output.
    if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
      return Refuse(ZipResult::Damaged, "Deflate data damaged");
    const std::size_t n = out_.size() - z_.avail_out;
    if (n > 0)
      if (const ZipResult r = Emit(std::string_view(out_.data(), n), sink); r != ZipResult::Ok)
        return r;
    if (rc == Z_STREAM_END)
      ended_ = true;
    else if (rc == Z_BUF_ERROR && n == 0)
      return Refuse(ZipResult::Damaged, "Deflate data damaged");
    else
      NoteBlockEnd();
  }
  return ZipResult::Ok;
}

// Call after the last Feed. A stored entry goes straight to the size and CRC checks. For Deflate,
// the loop stops at the stream end or at the first step that yields nothing, and a stream still
// open at that point was cut short.
ZipResult EntryDecoder::Finish(const Sink& sink) {
  // For example, an encrypted entry whose stored data is shorter than the encryption header never
  // reached its check byte.
  if (headerLeft_ > 0) return Refuse(ZipResult::Damaged, "shorter than its encryption header");
  if (deflated_ && !ended_) {
    // All input is in; let inflate drain what it still holds.
    for (;;) {
      z_.next_in = nullptr;
      z_.avail_in = 0;
      z_.next_out = reinterpret_cast<Bytef*>(out_.data());
      z_.avail_out = static_cast<uInt>(out_.size());
      const int rc = inflate(&z_, flush_);
      const std::size_t n = out_.size() - z_.avail_out;
      if (n > 0)
        if (const ZipResult r = Emit(std::string_view(out_.data(), n), sink); r != ZipResult::Ok)
          return r;
      if (rc == Z_STREAM_END) {
        ended_ = true;
        break;
      }
      if (n == 0) break;
      NoteBlockEnd();
    }
    if (!ended_) return Refuse(ZipResult::Damaged, "Deflate data cut short");
  }
  // This catches output shorter than declared. Longer output was already refused by Emit.
  if (produced_ != e_.UncompressedSize)
    return Refuse(ZipResult::Damaged, "shorter than its declared size");
  if (crc_ != e_.Crc32) return Refuse(ZipResult::Damaged, "CRC mismatch");
  return ZipResult::Ok;
}

// ---------------------------------------------------------------- Whole entries

namespace {

// One decompressor per thread, made when first needed.
libdeflate_decompressor* Decompressor() {
  // The object is thread_local, so each thread allocates its own decompressor on first use and
  // frees it when the thread exits, and no object is used by two threads at once.
  struct Owner {
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    ~Owner() { libdeflate_free_decompressor(d); }
  };
  thread_local Owner owner;
  return owner.d;
}

// One compressor per thread and level, made when first needed.
libdeflate_compressor* Compressor(int level) {
  struct Owner {
    // There is one slot per level 0..9, so callers must pass a level in that range. DeflateWhole
    // clamps to 1..9.
    std::array<libdeflate_compressor*, 10> c{};
    ~Owner() {
      for (libdeflate_compressor* one : c)
        if (one) libdeflate_free_compressor(one);
    }
  };
  thread_local Owner owner;
  libdeflate_compressor*& c = owner.c[static_cast<std::size_t>(level)];
  if (!c) c = libdeflate_alloc_compressor(level);
  return c;
}

}  // namespace

// Level 0 is raised to 1, so this always deflates.
bool DeflateWhole(std::string_view data, int level, std::string& out) {
  libdeflate_compressor* c = Compressor(std::clamp(level, 1, 9));
  if (!c) return false;
  // The output is sized to libdeflate's bound. libdeflate returns 0 when the output does not fit,
  // so a 0 for non-empty input is a failure.
  out.resize(libdeflate_deflate_compress_bound(c, data.size()));
  const std::size_t n =
      libdeflate_deflate_compress(c, data.data(), data.size(), out.data(), out.size());
  out.resize(n);
  return n > 0 || data.empty();
}

namespace {

// EntryDecoder over the decrypted stored bytes: the result and fault of the
// streaming path, for whatever the fast path does not take.
void DecodeByZlib(WholeEntry& w) {
  // Runs the streaming decoder over already-decrypted bytes, so that results and fault texts match
  // the streaming path exactly.
  w.plain.clear();
  // FeedDecrypted skips decryption, but the header is still skipped and its check byte tested,
  // because headerLeft_ comes from Encrypted().
  EntryDecoder decoder(*w.entry, {});
  const EntryDecoder::Sink append = [&](std::string_view b) {
    w.plain.append(b);
    return true;
  };
  ZipResult r = decoder.Start();
  if (r == ZipResult::Ok) r = decoder.FeedDecrypted(w.stored, append);
  if (r == ZipResult::Ok) r = decoder.Finish(append);
  w.result = r;
  w.fault = r == ZipResult::Ok ? std::string() : decoder.Fault();
  // Callers never see partial output from a failed entry.
  if (r != ZipResult::Ok) w.plain.clear();
}

// After decryption: the check byte, then inflation (or the stored bytes),
// size and CRC.
void DecodeDecrypted(WholeEntry& w) {
  // The fast path. Every case it cannot settle itself, including any mismatch, is redone by
  // DecodeByZlib, which then supplies the result and the fault text.
  const ZipEntryInfo& e = *w.entry;
  w.result = ZipResult::Ok;
  w.fault.clear();
  const std::size_t header = e.Encrypted() ? kEncryptionHeaderSize : 0;
  const bool known = e.Method == kMethodStored || e.Method == kMethodDeflated;
  // Unknown methods, strong encryption and data shorter than the header all go to the streaming
  // path, whose Start or Finish produces the refusal.
  if (!known || (e.Flags & 0x0040) || w.stored.size() < header) return DecodeByZlib(w);
  // This mirrors the check byte test in FeedDecrypted and gives the same result and text.
  if (header > 0 && static_cast<std::uint8_t>(w.stored[header - 1]) != PasswordCheckByte(e)) {
    w.plain.clear();
    w.result = ZipResult::WrongPassword;
    w.fault = "check byte refused";
    return;
  }
  const std::string_view data = std::string_view(w.stored).substr(header);
  if (e.Method == kMethodStored) {
    // A mismatch is rerun through zlib only to obtain the matching fault text.
    if (data.size() != e.UncompressedSize || WholeCrc(data) != e.Crc32) return DecodeByZlib(w);
    w.plain.assign(data);
    return;
  }
  // The output buffer is exactly the declared size, so a stream that would inflate further fails
  // here and falls back, and the fallback reports the bomb.
  w.plain.resize(static_cast<std::size_t>(e.UncompressedSize));
  std::size_t used = 0, produced = 0;
  const libdeflate_result r = libdeflate_deflate_decompress_ex(
      Decompressor(), data.data(), data.size(), w.plain.data(), w.plain.size(), &used, &produced);
  // For example, 100 bytes declared but 90 produced falls back and ends in "shorter than its
  // declared size".
  if (r != LIBDEFLATE_SUCCESS || produced != e.UncompressedSize || WholeCrc(w.plain) != e.Crc32)
    return DecodeByZlib(w);
}

}  // namespace

// This is the same CRC-32 as Crc(0, data), so either function can check an entry.
std::uint32_t WholeCrc(std::string_view data) {
  return libdeflate_crc32(0, data.data(), data.size());
}

// Decryption happens in place on w.stored, so an entry must not be decoded twice.
void DecodeWhole(WholeEntry& w, std::string_view password) {
  if (w.entry->Encrypted()) ZipCrypto(password).DecryptBuffer(w.stored);
  DecodeDecrypted(w);
}

// Each encrypted entry gets its own ZipCrypto, starting from the password. The two results are
// independent and land in their own WholeEntry.
void DecodeWholePair(WholeEntry& a, WholeEntry& b, std::string_view password) {
  if (a.entry->Encrypted() && b.entry->Encrypted()) {
    ZipCrypto ca(password), cb(password);
    ZipCrypto::DecryptTogether(ca, a.stored, cb, b.stored);
  } else if (a.entry->Encrypted()) {
    ZipCrypto(password).DecryptBuffer(a.stored);
  } else if (b.entry->Encrypted()) {
    ZipCrypto(password).DecryptBuffer(b.stored);
  }
  DecodeDecrypted(a);
  DecodeDecrypted(b);
}

// ---------------------------------------------------------------- Deflate

constexpr std::size_t kSampleSize = 64 * 1024;

// Level 0 never deflates, and data under 16 KiB is always deflated. Otherwise the first 64 KiB
// must shrink by more than 3%. For a 65536-byte sample the output must be at most 63569 bytes. A
// failed trial counts as helping, so the real deflate decides.
bool DeflateHelps(std::string_view data, int level) {
  if (level == 0) return false;
  if (data.size() < 16 * 1024) return true;  // small: just deflate it
  const std::string_view sample = data.substr(0, kSampleSize);
  std::string out;
  if (!DeflateWhole(sample, level, out)) return true;
  return out.size() * 100 < sample.size() * 97;
}

// Compares the text after the last dot, folding ASCII capitals, so "photo.JPG" matches. "notes"
// with no dot and "name." with an empty extension do not match.
bool CompressedKind(std::string_view name) {
  static constexpr std::string_view kinds[] = {
      "jpg", "jpeg", "jpe", "png",  "gif",  "webp",                // pictures
      "mp3", "ogg",  "oga", "opus", "flac", "m4a",  "aac", "wma",  // sound
      "mp4", "m4v",  "avi", "wmv",  "mkv",  "webm", "mov", "mpg", "mpeg", "ogv", "3gp", "flv"};
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  const std::string_view ext = name.substr(dot + 1);
  for (const std::string_view kind : kinds)
    if (ext.size() == kind.size() &&
        std::equal(ext.begin(), ext.end(), kind.begin(),
                   [](char a, char b) { return (a >= 'A' && a <= 'Z' ? a + 32 : a) == b; }))
      return true;
  return false;
}

// Builds a whole entry in memory through EntryEncoder. The body is collected first, because the
// local header needs the final sizes.
bool EncodeEntry(const ZipSignatures& sig, std::string_view name, std::string_view data,
                 std::string_view password, int level, std::uint64_t offset, ZipEntryInfo& e,
                 std::string& bytes) {
  level = ClampLevel(level);
  // Already-compressed kinds, and data that deflate does not shrink, are stored.
  if (CompressedKind(name) || !DeflateHelps(data, level)) level = 0;
  e = NewEntry(name, password, level);
  e.LocalHeaderOffset = offset;
  // The CRC is set before the encoder starts, because the check byte is taken from it.
  e.Crc32 = Crc(0, data);
  std::string body;
  const std::function<bool(std::string_view)> emit = [&](std::string_view b) {
    body.append(b);
    return true;
  };
  EntryEncoder enc(e, password, level);
  if (!enc.Start(emit) || !enc.Feed(data, true)) return false;
  // Sizes beyond 32 bits are refused and bytes is left untouched.
  if (!Fits32(e.CompressedSize) || !Fits32(e.UncompressedSize)) return false;
  bytes = LocalHeader(sig, e);
  // The data begins right after the local header, so DataOffset is the header's offset plus its
  // length.
  e.DataOffset = offset + bytes.size();
  e.DataSize = e.CompressedSize;
  bytes += body;
  return true;
}

namespace {

// Files up to this size are encoded whole in memory: read once, deflated by
// libdeflate (about twice as fast as zlib at the same level) and written in
// one piece. Larger ones are streamed.
constexpr std::uint64_t kWholeFileLimit = 16u << 20;

// Reads the file whole, seals it and writes it out in one piece. outputFailed separates a failed
// write from a failed read.
ZipResult EncodeWholeFile(const ZipSignatures& sig, std::string_view name, int fd,
                          std::uint64_t size, std::string_view password, int level,
                          const EntryOutput& out, const ZipProgress& progress, ZipEntryInfo& e,
                          bool& outputFailed) {
  std::string data(static_cast<std::size_t>(size), '\0');
  std::size_t got = 0;
  while (got < data.size()) {
    // pread reads at explicit offsets and leaves the descriptor's file position alone. EINTR
    // retries the read.
    const ssize_t n = ::pread(fd, data.data() + got, data.size() - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    // A zero return before size bytes have been read means the file shrank.
    if (n <= 0) return ZipResult::IoError;
    got += static_cast<std::size_t>(n);
  }
  // A file that grew while it was read: its size is not what was asked.
  char more = 0;
  if (::pread(fd, &more, 1, static_cast<off_t>(size)) != 0) return ZipResult::IoError;
  // A file no larger than the sample is deflated once and kept stored when
  // that did not pay; a larger one is judged by its sample first.
  if (data.size() > kSampleSize && !DeflateHelps(data, level)) level = 0;
  std::string body;
  if (level > 0) {
    if (!DeflateWhole(data, level, body)) return ZipResult::IoError;
    // The same 3% rule applies to the full body, so 20480 bytes that deflate to 19866 or more are
    // stored. Files under 16 KiB stay deflated whatever the result.
    if (data.size() >= 16 * 1024 && body.size() * 100 >= data.size() * 97) level = 0;
  }
  // The CRC is taken before data may be moved into body.
  const std::uint32_t crc = WholeCrc(data);
  if (level == 0) body = std::move(data);
  std::string bytes;
  if (!SealDeflated(sig, name, std::move(body), crc, size, password, out.position(), e, bytes,
                    level))
    return ZipResult::Damaged;
  // Only the write sets outputFailed. Earlier failures leave the output untouched.
  if (!out.write(bytes)) {
    outputFailed = true;
    return ZipResult::IoError;
  }
  if (progress) progress(100);
  return ZipResult::Ok;
}

}  // namespace

ZipResult EncodeFileEntry(const ZipSignatures& sig, std::string_view name, int fd,
                          std::uint64_t size, std::string_view password, int level,
                          const EntryOutput& out, const ZipProgress& progress, ZipEntryInfo& e,
                          bool& outputFailed) {
  // Reset so that only a failed write, or a failure after writing has begun, reports true.
  outputFailed = false;
  if (!Fits32(size)) return ZipResult::Damaged;
  level = CompressedKind(name) ? 0 : ClampLevel(level);
  // Larger files take two passes. The first reads everything for the CRC and the deflate decision.
  // The second writes the header, streams the data, and then patches the sizes into the header.
  if (size <= kWholeFileLimit)
    return EncodeWholeFile(sig, name, fd, size, password, level, out, progress, e, outputFailed);
  off_t position = 0;
  std::string chunk;
  // Reads up to kChunk bytes at position and accepts short reads. An empty chunk means end of
  // file.
  const auto readChunk = [&] {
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
  std::uint64_t seen = 0;
  std::uint32_t crc = 0;
  do {
    if (!readChunk()) return ZipResult::IoError;
    // Only the first chunk is sampled. A first chunk under 16 KiB always keeps deflate.
    if (seen == 0 && !DeflateHelps(chunk, level)) level = 0;
    crc = Crc(crc, chunk);
    seen += chunk.size();
  } while (!chunk.empty());
  // The first pass must see exactly the size the caller gave.
  if (seen != size) return ZipResult::IoError;  // changed while read
  // The second pass rereads from the start.
  position = 0;
  e = NewEntry(name, password, level);
  e.LocalHeaderOffset = out.position();
  e.Crc32 = crc;
  const auto outputBroke = [&] {
    outputFailed = true;
    return ZipResult::IoError;
  };
  // The header is written with the CRC already known and the sizes not yet final.
  if (!out.write(LocalHeader(sig, e))) return outputBroke();
  e.DataOffset = out.position();
  const std::function<bool(std::string_view)> emit = [&](std::string_view b) {
    return out.write(b);
  };
  EntryEncoder enc(e, password, level);
  if (!enc.Start(emit)) return outputBroke();
  std::uint64_t fed = 0;
  std::uint32_t crcAgain = 0;
  int lastPercent = -1;
  for (;;) {
    // A source that fails now has left part of an entry in the output.
    if (!readChunk()) return outputBroke();
    fed += chunk.size();
    crcAgain = Crc(crcAgain, chunk);
    // Finishing on fed >= size lets the encoder end in the same Feed as the final data, with no
    // extra empty read.
    const bool last = chunk.empty() || fed >= size;
    if (!enc.Feed(chunk, last)) return outputBroke();
    if (progress && size > 0) {
      // min keeps the value at or below 100. For example, 3 MiB fed of 20 MiB gives 15. Reporting
      // only changes gives at most 101 calls.
      const int percent = static_cast<int>(std::min<std::uint64_t>(fed, size) * 100 / size);
      if (percent != lastPercent) progress(lastPercent = percent);
    }
    if (last) break;
  }
  // The recomputed CRC catches a file that changed between the passes. By now part of the entry is
  // in the output, so this is reported as an output failure.
  if (fed != size || crcAgain != crc || !Fits32(e.CompressedSize)) return outputBroke();
  e.DataSize = e.CompressedSize;
  std::string sizes;
  Put32(sizes, static_cast<std::uint32_t>(e.CompressedSize));
  Put32(sizes, static_cast<std::uint32_t>(e.UncompressedSize));
  // Offset 18 of a local header holds the compressed size, followed by the uncompressed size.
  if (!out.writeAt(e.LocalHeaderOffset + 18, sizes)) return outputBroke();
  return ZipResult::Ok;
}

// Appends to out and keeps what it already holds. Z_FULL_FLUSH ends the data on a byte-aligned
// block boundary with no final block and resets the history, so further blocks can follow without
// referring back.
bool DeflateFlushed(std::string_view data, int level, std::string& out) {
  if (!Fits32(data.size())) return false;
  z_stream z{};
  if (deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
  std::size_t used = out.size();
  out.resize(used + deflateBound(&z, static_cast<uLong>(data.size())) + 64);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  bool ok = true;
  for (;;) {
    z.next_out = reinterpret_cast<Bytef*>(out.data() + used);
    z.avail_out = static_cast<uInt>(out.size() - used);
    const int rc = deflate(&z, Z_FULL_FLUSH);
    used = out.size() - z.avail_out;
    // Z_BUF_ERROR just means there was no room to make progress, and the loop grows the buffer and
    // tries again.
    if (rc != Z_OK && rc != Z_BUF_ERROR) {
      ok = false;
      break;
    }
    // Done only once all input is consumed and the flush left spare room. Otherwise out grows by
    // 64 KiB and the loop continues.
    if (z.avail_out != 0 && z.avail_in == 0) break;
    out.resize(out.size() + 64 * 1024);
  }
  out.resize(used);
  deflateEnd(&z);
  return ok;
}

// Local header and stored bytes of a Deflate entry whose whole compressed
// stream is `body`, encrypted when there is a password.
bool SealDeflated(const ZipSignatures& sig, std::string_view name, std::string body,
                  std::uint32_t crc, std::uint64_t size, std::string_view password,
                  std::uint64_t offset, ZipEntryInfo& e, std::string& bytes, int level) {
  // The header and the body share one ZipCrypto and are encrypted in that order, matching the
  // decoder, which decrypts both with one cipher in the same order.
  e = NewEntry(name, password, level);
  e.LocalHeaderOffset = offset;
  e.Crc32 = crc;
  e.UncompressedSize = size;
  std::string header;
  if (!password.empty()) {
    header.resize(kEncryptionHeaderSize);
    for (std::size_t i = 0; i + 1 < kEncryptionHeaderSize; ++i)
      header[i] = static_cast<char>(Rng().Byte());
    header[kEncryptionHeaderSize - 1] = static_cast<char>(crc >> 24);
    ZipCrypto crypto(password);
    crypto.EncryptBuffer(header);
    crypto.EncryptBuffer(body);
  }
  // CompressedSize includes the encryption header.
  e.CompressedSize = header.size() + body.size();
  if (!Fits32(e.CompressedSize) || !Fits32(e.UncompressedSize)) return false;
  bytes = LocalHeader(sig, e);
  e.DataOffset = offset + bytes.size();
  e.DataSize = e.CompressedSize;
  bytes += header;
  bytes += body;
  return true;
}

// The full-flushed blocks followed by an empty final block are what InflateForGrowth later
// recognises as growable.
bool EncodeGrowable(const ZipSignatures& sig, std::string_view name, std::string_view data,
                    std::string_view password, int level, std::uint64_t offset, ZipEntryInfo& e,
                    std::string& bytes) {
  std::string body;
  if (!DeflateFlushed(data, level, body)) return false;
  body += kEmptyFinalBlock;
  return SealDeflated(sig, name, std::move(body), Crc(0, data), data.size(), password, offset, e,
                      bytes);
}

// Returns false when the entry cannot be decoded or is of the wrong kind. growable is set only
// when the decoded stream ends in kEmptyFinalBlock, starting byte-aligned at the final boundary.
// prefix then holds the stream before that block.
bool InflateForGrowth(const ZipEntryInfo& e, std::string raw, std::string_view password,
                      std::string& plain, std::string& prefix, bool& growable) {
  growable = false;
  // Only Deflate entries without a data descriptor or strong encryption are considered.
  if (e.Method != kMethodDeflated || e.HasDataDescriptor() || (e.Flags & 0x0040)) return false;
  const std::size_t header = e.Encrypted() ? kEncryptionHeaderSize : 0;
  if (raw.size() < header || !Fits32(raw.size() - header)) return false;
  plain.clear();
  // The reservation is capped at kMaxDeflateRatio times the compressed size plus 64, so an
  // inflated declared size cannot reserve a huge buffer.
  plain.reserve(static_cast<std::size_t>(
      std::min<std::uint64_t>(e.UncompressedSize, (raw.size() - header) * kMaxDeflateRatio + 64)));
  const EntryDecoder::Sink append = [&](std::string_view b) {
    plain.append(b);
    return true;
  };
  // Passing true enables Z_BLOCK stops, so FinalBlockStart can be read afterwards.
  EntryDecoder decoder(e, password, true);
  if (decoder.Start() != ZipResult::Ok || decoder.Feed(raw, append) != ZipResult::Ok ||
      decoder.Finish(append) != ZipResult::Ok)
    return false;
  // `raw` is decrypted now: the Deflate stream follows the encryption header.
  const std::string_view stream = std::string_view(raw).substr(header);
  // The boundary counts only Deflate bytes fed to inflate, so it is an offset into stream, with
  // the header excluded.
  const std::uint64_t boundary = decoder.FinalBlockStart();
  // StreamUsed must cover the whole stream, because trailing bytes are otherwise ignored. For
  // example, a 500-byte stream needs a boundary of 500 minus the size of kEmptyFinalBlock, and
  // exactly those bytes after it.
  if (decoder.StreamUsed() == stream.size() && boundary != UINT64_MAX &&
      boundary + kEmptyFinalBlock.size() == stream.size() &&
      stream.substr(static_cast<std::size_t>(boundary)) == kEmptyFinalBlock) {
    prefix.assign(stream.substr(0, static_cast<std::size_t>(boundary)));
    growable = true;
  }
  return true;
}

}  // namespace zip

}  // namespace orv
