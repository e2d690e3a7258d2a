// The whole-entry decoder (libdeflate, two entries' decryption in one loop)
// against the streaming one (zlib): the same bytes, the same result for every
// entry, read alone or in pairs, on the fuzz corpora and on entries made here
// and then damaged.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "model/Random.h"
#include "model/ZipArchive.h"
#include "model/ZipCodec.h"
#include "support/TempDir.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

// The defaulted == compares the result and the bytes, so one EXPECT_EQ catches a path that fails
// differently as well as one that decodes differently.
struct Decoded {
  ZipResult result = ZipResult::Ok;
  std::string bytes;
  bool operator==(const Decoded&) const = default;
};

// gtest calls this to print a Decoded on failure; it prints the result code and the byte count but
// not the bytes, which can run to hundreds of kilobytes.
void PrintTo(const Decoded& d, std::ostream* os) {
  *os << "result " << static_cast<int>(d.result) << ", " << d.bytes.size() << " bytes";
}

// The streaming decoder alone, fed in small uneven pieces.
Decoded ByZlib(const ZipEntryInfo& e, std::string stored, std::string_view password) {
  Decoded d;
  zip::EntryDecoder decoder(e, password);
  const zip::EntryDecoder::Sink append = [&](std::string_view b) {
    d.bytes.append(b);
    return true;
  };
  // Piece sizes run 1, 4, 13, 40, 121, 364, 72, 217, 652, 936 and so on: each is the last times 3,
  // modulo 1021, plus 1. So every piece holds between 1 and 1021 bytes, and pieces rarely line up
  // with block or header boundaries.
  d.result = decoder.Start();
  for (std::size_t at = 0, piece = 1; d.result == ZipResult::Ok && at < stored.size();
       at += piece, piece = piece * 3 % 1021 + 1) {
    // Once the decoder reports that its stream has ended, the remaining stored bytes are never
    // offered to it.
    if (decoder.Ended()) break;
    std::string part = stored.substr(at, piece);
    d.result = decoder.Feed(part, append);
  }
  // Finish runs only after every Feed has succeeded, and it can still append final bytes.
  if (d.result == ZipResult::Ok) d.result = decoder.Finish(append);
  // On failure only the result counts. Every other path must then hand back empty bytes too,
  // whatever partial output it produced.
  if (d.result != ZipResult::Ok) d.bytes.clear();
  return d;
}

// Every way the container decodes an entry gives what zlib gives: the
// reader's Extract (whole), ExtractEach over all entries (in pairs, and each
// entry paired with every other) and the whole decoder called directly.
void ExpectAllPathsAgree(const ZipReader& reader, const std::vector<ZipEntryInfo>& entries,
                         std::string_view password) {
  // The reference is zlib over the raw stored bytes. An entry whose raw read fails is expected to
  // come back as Damaged from every path.
  std::vector<Decoded> expected;
  for (const ZipEntryInfo& e : entries) {
    std::string stored;
    if (reader.ReadRaw(e, stored) != ZipResult::Ok) {
      expected.push_back({ZipResult::Damaged, {}});
      continue;
    }
    expected.push_back(ByZlib(e, stored, password));
  }
  // Each detail from the single Extract is kept, so that every paired decode of the same entry
  // must report exactly the same text.
  std::vector<std::string> details(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE("entry " + std::to_string(i) + " \"" + entries[i].Name + "\"");
    Decoded alone;
    alone.result = reader.Extract(entries[i], password, alone.bytes);
    details[i] = reader.LastDetail();
    EXPECT_EQ(alone, expected[i]);
    if (alone.result != ZipResult::Ok) {
      // A failure's detail must name the entry it concerns.
      EXPECT_THAT(details[i], ::testing::HasSubstr(entries[i].Name));
    }
  }
  // This runs ExtractEach over the entries at the given indices. k is the position in that list,
  // and it must arrive as 0, 1, 2 and so on, once each, which is checked against next afterwards.
  const auto each = [&](const std::vector<std::size_t>& order) {
    std::vector<const ZipEntryInfo*> list;
    for (std::size_t i : order) list.push_back(&entries[i]);
    std::size_t next = 0;
    reader.ExtractEach(list, password, [&](std::size_t k, ZipResult r, std::string& bytes) {
      EXPECT_EQ(k, next++);
      const std::size_t i = order[k];
      SCOPED_TRACE("paired entry " + std::to_string(i));
      EXPECT_EQ((Decoded{r, bytes}), expected[i]);
      if (r != ZipResult::Ok) {
        EXPECT_EQ(reader.LastDetail(), details[i]);
      }
      return true;
    });
    EXPECT_EQ(next, order.size());
  };
  std::vector<std::size_t> all;
  for (std::size_t i = 0; i < entries.size(); ++i) all.push_back(i);
  // This reads all entries in one list, then every ordered pair, including an entry paired with
  // itself. For 9 entries that is 81 two-entry lists.
  each(all);
  for (std::size_t i = 0; i < entries.size(); ++i)
    for (std::size_t j = 0; j < entries.size(); ++j) each({i, j});
  // The codec's pair without the reader: both orders.
  for (std::size_t i = 0; i + 1 < entries.size(); ++i) {
    // Each WholeEntry gets its entry and its raw stored bytes, and the decoder fills in its result
    // and plain bytes.
    zip::WholeEntry a, b;
    a.entry = &entries[i];
    b.entry = &entries[i + 1];
    if (reader.ReadRaw(entries[i], a.stored) != ZipResult::Ok ||
        reader.ReadRaw(entries[i + 1], b.stored) != ZipResult::Ok)
      continue;
    // The later entry is passed first, the opposite of file order, and each result must still
    // match its own entry.
    zip::DecodeWholePair(b, a, password);
    EXPECT_EQ((Decoded{a.result, a.plain}), expected[i]) << i;
    EXPECT_EQ((Decoded{b.result, b.plain}), expected[i + 1]) << i + 1;
  }
}

// Pair lengths cover both empty, one side empty, equal, unequal and one side much longer than the
// other.
TEST(ZipDecode, TwoStreamsDecryptedTogetherAsEachAlone) {
  // A fixed seed gives the same ciphertext on every run.
  RandomSource rng(3);
  for (const auto& [na, nb] : {std::pair<std::size_t, std::size_t>{0, 0},
                               {1, 0},
                               {0, 7},
                               {100, 100},
                               {4099, 13},
                               {5, 70000}}) {
    // Nine bytes more each, decrypted after the pair: the keys went on as
    // they would have.
    std::string a(na + 9, '\0'), b(nb + 9, '\0');
    for (char& c : a) c = static_cast<char>(rng.Byte());
    for (char& c : b) c = static_cast<char>(rng.Byte());
    // Example: with na=4099, a1 holds 4099 bytes for the joint pass and a2 the 9 bytes after it.
    std::string a1 = a.substr(0, na), b1 = b.substr(0, nb), a2 = a.substr(na), b2 = b.substr(nb);
    zip::ZipCrypto ca("one"), cb("two");
    // The joint pass must leave both ciphers' key state exactly where separate passes would. Only
    // then do the 9-byte tails decrypted afterwards match.
    zip::ZipCrypto::DecryptTogether(ca, a1, cb, b1);
    ca.DecryptBuffer(a2);
    cb.DecryptBuffer(b2);
    // The reference is a fresh cipher with the same password decrypting the whole buffer in one
    // pass.
    zip::ZipCrypto("one").DecryptBuffer(a);
    zip::ZipCrypto("two").DecryptBuffer(b);
    EXPECT_EQ(a1 + a2, a) << na;
    EXPECT_EQ(b1 + b2, b) << nb;
  }
}

TEST(ZipDecode, FuzzCorporaDecodeAsZlibDecodesThem) {
  std::size_t archives = 0, entries = 0;
  for (const auto& dir : fs::directory_iterator(ORV_FUZZ_CORPUS)) {
    for (const auto& file : fs::directory_iterator(dir.path())) {
      const std::string bytes = ReadFileBytes(file.path());
      // Each corpus file is tried under both signature sets, and a file that neither set opens is
      // skipped.
      for (const ZipSignatures& sig : {kOrvSignatures, kStandardZipSignatures}) {
        ZipReader reader;
        if (reader.OpenMemory(bytes, sig) != ZipResult::Ok) continue;
        SCOPED_TRACE(file.path().string());
        ++archives;
        entries += reader.Entries().size();
        // An empty and a wrong password are included, so that decryption failures are compared as
        // well as successes.
        for (std::string_view password : {"", "PlumGarden", "wrong"})
          ExpectAllPathsAgree(reader, reader.Entries(), password);
      }
    }
  }
  // The archive corpus holds tests with entries; reading none would prove nothing.
  EXPECT_GE(archives, 3u);
  EXPECT_GE(entries, 6u);
}

// Text that compresses, then bytes that do not.
std::string Sample(std::size_t size, std::uint64_t seed) {
  // The text phrase is 27 bytes, so 37 copies make 999, still below 1000, and a 38th brings the
  // size to 1026. From there random bytes are added one at a time up to 2000, then text again, and
  // resize trims the last overshoot.
  RandomSource rng(seed);
  std::string s;
  while (s.size() < size)
    s += (s.size() / 1000) % 2 ? std::string(1, static_cast<char>(rng.Byte()))
                               : std::string("a question of some length; ");
  s.resize(size);
  return s;
}

// The entries cover empty (plain, encrypted at level 0, encrypted at level 6), level-0 plain and
// encrypted, level-9, a 300000-byte encrypted entry, a one-byte one and random content.
TEST(ZipDecode, MadeAndDamagedEntriesDecodeAsZlibDecodesThem) {
  TempDir dir;
  const fs::path path = dir / "made.zip";
  const struct {
    const char* name;
    std::size_t size;
    const char* password;
    int level;
  } made[] = {
      {"EMPTY.DAT", 0, "", 6},          {"EMPTYENC.DAT", 0, "pw", 0},
      {"EMPTYDEF.DAT", 0, "pw", 6},     {"STORED.DAT", 3000, "", 0},
      {"STOREDENC.DAT", 5000, "pw", 0}, {"DEFL.DAT", 70000, "", 9},
      {"DEFLENC.DAT", 300000, "pw", 6}, {"SMALLENC.DAT", 1, "pw", 6},
      {"RANDENC.DAT", 20000, "pw", 6},
  };
  ZipWriter w;
  ASSERT_EQ(w.Begin(path), ZipResult::Ok);
  for (std::size_t i = 0; i < std::size(made); ++i) {
    // The seed is the entry's index, so no two entries share content.
    std::string data = Sample(made[i].size, i);
    if (std::string_view(made[i].name) == "RANDENC.DAT")
      for (char& c : data) c = static_cast<char>(Rng().Byte());  // stored: Deflate cannot help
    ASSERT_EQ(w.Add(made[i].name, data, made[i].password, made[i].level), ZipResult::Ok);
  }
  ASSERT_EQ(w.Commit(""), ZipResult::Ok);
  // These bytes stay unchanged; each damage round below starts from a fresh copy of them.
  const std::string sound = ReadFileBytes(path);

  {
    ZipReader reader;
    ASSERT_EQ(reader.OpenMemory(sound), ZipResult::Ok);
    for (std::string_view password : {"pw", "wrong", ""}) {
      SCOPED_TRACE(std::string(password));
      ExpectAllPathsAgree(reader, reader.Entries(), password);
    }
    // What the directory says may be wrong too: sizes, CRC, method, flags.
    const struct {
      const char* what;
      // A change edits only a copy of the entry's directory info; the archive bytes stay as
      // written.
      std::function<void(ZipEntryInfo&)> change;
    } lies[] = {
        {"CRC", [](ZipEntryInfo& e) { e.Crc32 ^= 0x100; }},
        {"size one larger", [](ZipEntryInfo& e) { ++e.UncompressedSize; }},
        {"size one smaller", [](ZipEntryInfo& e) { e.UncompressedSize -= e.UncompressedSize > 0; }},
        {"size 0", [](ZipEntryInfo& e) { e.UncompressedSize = 0; }},
        {"unknown method", [](ZipEntryInfo& e) { e.Method = 12; }},
        {"strong encryption", [](ZipEntryInfo& e) { e.Flags |= 0x0040; }},
        {"stored read as Deflate", [](ZipEntryInfo& e) { e.Method = kMethodDeflated; }},
    };
    // "Size one smaller" subtracts the comparison result, so empty entries stay 0 instead of
    // wrapping around. All lies go through the same zlib reference, which decodes from the same
    // false info.
    for (const auto& lie : lies) {
      SCOPED_TRACE(lie.what);
      // The reader's own list is left as read; only the copies passed in carry the lie.
      std::vector<ZipEntryInfo> changed = reader.Entries();
      for (ZipEntryInfo& e : changed) lie.change(e);
      ExpectAllPathsAgree(reader, changed, "pw");
    }
  }
  // Damaged data: a flipped byte early, in the middle and last in each entry.
  ZipReader plainReader;
  ASSERT_EQ(plainReader.OpenMemory(sound), ZipResult::Ok);
  // The three rounds flip a byte early, in the middle and last in each entry's data.
  for (int where = 0; where < 3; ++where) {
    std::string bytes = sound;
    for (const ZipEntryInfo& e : plainReader.Entries()) {
      // Entries without data are skipped; for them DataSize - 1 would wrap.
      if (e.DataSize == 0) continue;
      // For DataSize 100 the flipped offsets are 13, 50 and 99. For DataSize 5 they are 4, 2 and
      // 4, since the early offset is capped at the last byte.
      const std::uint64_t at = where == 0   ? std::min<std::uint64_t>(13, e.DataSize - 1)
                               : where == 1 ? e.DataSize / 2
                                            : e.DataSize - 1;
      // One byte per entry is flipped, all in the same copy, so every entry is damaged at once in
      // each round.
      bytes[static_cast<std::size_t>(e.DataOffset + at)] ^= 0x24;
    }
    ZipReader reader;
    // Only entry data changes and the directory stays intact, so the archive still opens.
    ASSERT_EQ(reader.OpenMemory(bytes), ZipResult::Ok);
    SCOPED_TRACE("damaged at " + std::to_string(where));
    ExpectAllPathsAgree(reader, reader.Entries(), "pw");
  }
}

// Entries past the whole-entry limit are streamed between the pairs, in
// order; false from the taker stops before the next entry.
TEST(ZipDecode, ExtractEachStreamsLargeEntriesAndStopsWhenAsked) {
  TempDir dir;
  const fs::path path = dir / "large.zip";
  // The second entry is 10 bytes past the whole-entry limit and is added at level 0. The assertion
  // below confirms it takes the streaming path.
  std::vector<std::string> data = {Sample(100, 1), Sample(zip::kWholeEntryLimit + 10, 2),
                                   Sample(200, 3), Sample(300, 4), Sample(400, 5)};
  ZipWriter w;
  ASSERT_EQ(w.Begin(path), ZipResult::Ok);
  for (std::size_t i = 0; i < data.size(); ++i)
    ASSERT_EQ(w.Add("E" + std::to_string(i), data[i], "pw", i == 1 ? 0 : 6), ZipResult::Ok);
  ASSERT_EQ(w.Commit(""), ZipResult::Ok);
  ZipReader reader;
  // DirectoryOnly makes ExtractEach read each entry's data from the file as it goes.
  ASSERT_EQ(reader.Open(path, kOrvSignatures, ZipOpenMode::DirectoryOnly), ZipResult::Ok);
  ASSERT_FALSE(zip::DecodesWhole(reader.Entries()[1]));
  std::vector<const ZipEntryInfo*> entries;
  for (const ZipEntryInfo& e : reader.Entries()) entries.push_back(&e);
  // With stopAt 2 the taker returns false at i=1 (1+1<2 fails), so seen must be {0, 1}. With 5 it
  // returns true until the last entry, and all five arrive.
  for (std::size_t stopAt : {std::size_t{2}, data.size()}) {
    std::vector<std::size_t> seen;
    reader.ExtractEach(entries, "pw", [&](std::size_t i, ZipResult r, std::string& bytes) {
      seen.push_back(i);
      EXPECT_EQ(r, ZipResult::Ok) << i;
      EXPECT_TRUE(bytes == data[i]) << i;
      return i + 1 < stopAt;
    });
    std::vector<std::size_t> expected;
    for (std::size_t i = 0; i < std::min(stopAt, data.size()); ++i) expected.push_back(i);
    EXPECT_EQ(seen, expected);
  }
}

// Opened with the directory only, an entry's local header is checked when
// the entry is read: with its data in one read when the extra field is
// short, in two when it is long. Damage to the header is told as before.
TEST(ZipDecode, LocalHeadersAreCheckedWhenEntriesAreRead) {
  TempDir dir;
  std::string archive;
  std::vector<ZipEntryInfo> entries;
  std::vector<std::string> data;
  for (std::size_t extra : {0, 3, 64, 65, 300}) {
    ZipEntryInfo e;
    std::string bytes;
    data.push_back(Sample(2000 + extra, extra));
    // Passing the current archive size as the offset makes each entry's LocalHeaderOffset match
    // its place in the concatenated archive.
    ASSERT_TRUE(zip::EncodeEntry(kOrvSignatures, "E" + std::to_string(extra) + ".DAT", data.back(),
                                 "pw", 6, archive.size(), e, bytes));
    // Bytes 28 and 29 of a ZIP local header hold the extra-field length, low byte first. For 300
    // (0x012C) they become 0x2C and 0x01.
    bytes[28] = static_cast<char>(extra & 0xFF);
    bytes[29] = static_cast<char>(extra >> 8);
    // The filler goes right after the name, where a reader expects the extra field.
    bytes.insert(zip::kLocalHeaderSize + e.Name.size(), std::string(extra, 'x'));
    archive += bytes;
    entries.push_back(e);
  }
  // The directory offset is taken before the directory is appended, since that is where it begins.
  const std::uint64_t dirOffset = archive.size();
  const std::string directory = zip::CentralDirectory(kOrvSignatures, entries);
  archive +=
      directory + zip::EndRecord(kOrvSignatures, entries.size(), dirOffset, directory.size(), "");
  const struct {
    const char* what;
    // Here at counts from the start of the entry's local header, and npos means nothing is
    // flipped. For the 300-byte extra, flipping byte 29 turns 0x01 into 0x40, so the length reads
    // 0x402C, that is 16428.
    std::size_t entry, at;  // the byte flipped: past the entry's local header
  } damages[] = {{"none", 0, std::string::npos},
                 {"signature", 1, 0},
                 {"method", 2, 8},
                 {"name", 3, zip::kLocalHeaderSize},
                 {"extra length", 4, 29}};
  for (const auto& d : damages) {
    SCOPED_TRACE(d.what);
    std::string bytes = archive;
    if (d.at != std::string::npos)
      bytes[static_cast<std::size_t>(entries[d.entry].LocalHeaderOffset) + d.at] ^= 0x41;
    // The archive goes to a file because a DirectoryOnly open works from a path.
    WriteFileBytes(dir / "extra.ts2", bytes);
    ZipReader reader;
    ASSERT_EQ(reader.Open(dir / "extra.ts2", kOrvSignatures, ZipOpenMode::DirectoryOnly),
              ZipResult::Ok);
    ExpectAllPathsAgree(reader, reader.Entries(), "pw");
    for (std::size_t i = 0; i < data.size(); ++i) {
      std::string out;
      const ZipResult r = reader.Extract(reader.Entries()[i], "pw", out);
      // Only the damaged entry may fail, so damage to one local header must not spill onto the
      // entries around it.
      EXPECT_EQ(r, i == d.entry && d.at != std::string::npos ? ZipResult::Damaged : ZipResult::Ok)
          << i;
      if (r == ZipResult::Ok) {
        EXPECT_EQ(out, data[i]) << i;
      }
    }
  }
}

}  // namespace
}  // namespace orv
