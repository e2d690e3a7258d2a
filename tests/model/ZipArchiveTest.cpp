#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "model/AtomicFile.h"
#include "model/Random.h"
#include "model/ZipArchive.h"
#include "support/Bytes.h"
#include "support/TempDir.h"

namespace orv {
namespace {

using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;
using ::testing::HasSubstr;

// Text that compresses, followed by bytes that do not.
std::string SampleData(std::size_t size, std::uint64_t seed) {
  RandomSource rng(seed);
  std::string s;
  s.reserve(size);
  while (s.size() < size) {
    if ((s.size() / 4096) % 2 == 0)
      s += "The quick brown fox jumps over the lazy dog. ";
    else
      s += static_cast<char>(rng.Byte());
  }
  s.resize(size);
  return s;
}

void Put32At(std::string& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
void Put16At(std::string& b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<char>(v & 0xFF);
  b[at + 1] = static_cast<char>(v >> 8);
}
std::uint32_t Get32At(const std::string& b, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<std::uint8_t>(b[at + i]);
  return v;
}

struct Built {
  std::string bytes;
  std::vector<ZipEntryInfo> entries;
  std::uint64_t dirOffset = 0;
};

// Builds an archive in memory through the writer (by way of a file).
Built Build(const std::vector<std::pair<std::string, std::string>>& files,
            std::string_view password, int level, std::string_view comment = "title") {
  TempDir dir;
  ZipWriter w;
  EXPECT_EQ(w.Begin(dir / "a.zip"), ZipResult::Ok);
  for (const auto& [name, data] : files)
    EXPECT_EQ(w.Add(name, data, password, level), ZipResult::Ok);
  EXPECT_EQ(w.Commit(comment), ZipResult::Ok);
  Built b;
  b.bytes = ReadFileBytes(dir / "a.zip");
  ZipReader r;
  EXPECT_EQ(r.OpenMemory(b.bytes), ZipResult::Ok);
  b.entries = r.Entries();
  b.dirOffset = r.DirectoryOffset();
  return b;
}

TEST(ZipArchive, RoundTripsEveryLevelWithAndWithoutPassword) {
  const std::string big = SampleData(300000, 1);
  for (int level = 0; level <= 9; ++level) {
    for (std::string_view password : {std::string_view(""), std::string_view("PlumGardenпароль")}) {
      SCOPED_TRACE("level " + std::to_string(level) + " password " + std::string(password));
      TempDir dir;
      WriteFileBytes(dir / "disk.bin", big);
      ZipWriter w;
      ASSERT_EQ(w.Begin(dir / "t.ts2"), ZipResult::Ok);
      ASSERT_EQ(w.Add("EMPTY.SYS", "", password, level), ZipResult::Ok);
      ASSERT_EQ(w.Add("SMALL.QST", "abc", password, level), ZipResult::Ok);
      ASSERT_EQ(w.Add("BIG.BIN", big, password, level), ZipResult::Ok);
      ASSERT_EQ(w.AddFile("FILE.BMP", dir / "disk.bin", password, level), ZipResult::Ok);
      ASSERT_EQ(w.Commit("Заголовок"), ZipResult::Ok);

      ZipReader r;
      ASSERT_EQ(r.Open(dir / "t.ts2"), ZipResult::Ok);
      EXPECT_EQ(r.Comment(), "Заголовок");
      ASSERT_EQ(r.Entries().size(), 4u);
      for (const ZipEntryInfo& e : r.Entries()) {
        EXPECT_EQ(e.Method, level == 0 ? kMethodStored : kMethodDeflated);
        EXPECT_EQ(e.Encrypted(), !password.empty());
      }
      const struct {
        const char* name;
        const std::string& data;
      } expect[] = {{"EMPTY.SYS", ""}, {"SMALL.QST", "abc"}, {"BIG.BIN", big}, {"FILE.BMP", big}};
      for (const auto& x : expect) {
        const ZipEntryInfo* e = r.Find(x.name);
        ASSERT_NE(e, nullptr) << x.name;
        std::string out;
        EXPECT_EQ(r.Extract(*e, password, out), ZipResult::Ok) << x.name;
        EXPECT_EQ(out, x.data) << x.name;
        ASSERT_EQ(r.ExtractToFile(*e, password, dir / "out"), ZipResult::Ok) << x.name;
        EXPECT_EQ(ReadFileBytes(dir / "out"), x.data) << x.name;
      }
      if (level > 0) {
        EXPECT_LT(r.Find("BIG.BIN")->CompressedSize, big.size());
      }
    }
  }
}

TEST(ZipArchive, UsesTheSuiteSignaturesAndIsByteExactForAFixedSeed) {
  Rng().Seed(42);
  const Built a = Build({{"INDEX.SYS", "x"}}, "PlumGarden", 6);
  Rng().Seed(42);
  const Built b = Build({{"INDEX.SYS", "x"}}, "PlumGarden", 6);
  // Same draws and same clock second give the same file (times may differ
  // only when the clock ticks between the builds: compare without them).
  std::string x = a.bytes, y = b.bytes;
  for (std::string* s : {&x, &y}) {
    Put32At(*s, 10, 0);
    Put32At(*s, a.dirOffset + 12, 0);
  }
  EXPECT_EQ(x, y);
  EXPECT_EQ(a.bytes.substr(0, 4), test::Bytes({0xEF, 0xCD, 0xAB, 0x19}));
  EXPECT_EQ(a.bytes.substr(a.dirOffset, 4), test::Bytes({0x67, 0x45, 0x23, 0x01}));
  EXPECT_EQ(a.bytes.substr(a.bytes.size() - 22 - 5, 4), test::Bytes({0xEE, 0xCC, 0xAA, 0x1F}));
  ZipReader r;
  EXPECT_EQ(r.OpenMemory(a.bytes, kStandardZipSignatures), ZipResult::NotArchive);
}

TEST(ZipArchive, WrongPasswordsAreRefusedNeverAccepted) {
  // A fixed encryption header: with a drawn one, none of the 1000 passwords
  // passes the check byte in about one run of fifty.
  Rng().Seed(20261212);
  const Built b = Build({{"INDEX.SYS", SampleData(5000, 2)}}, "PlumGardenright", 6);
  ZipReader r;
  ASSERT_EQ(r.OpenMemory(b.bytes), ZipResult::Ok);
  std::string out;
  EXPECT_EQ(r.Extract(r.Entries()[0], "PlumGardenright", out), ZipResult::Ok);
  // Some wrong passwords pass the check byte by chance (1 in 256); the CRC
  // must catch those.
  // Past the check byte the data is taken for damaged: CheckPassword tells
  // which of the two a caller has.
  int passedCheck = 0;
  for (int i = 0; i < 1000; ++i) {
    const std::string wrong = "PlumGarden" + std::to_string(i);
    const ZipResult check = r.CheckPassword(r.Entries()[0], wrong);
    const ZipResult extract = r.Extract(r.Entries()[0], wrong, out);
    EXPECT_TRUE(out.empty());
    if (check == ZipResult::WrongPassword) {
      EXPECT_EQ(extract, ZipResult::WrongPassword) << wrong;
      EXPECT_THAT(r.LastDetail(), HasSubstr("check byte refused")) << wrong;
    } else {
      ++passedCheck;
      EXPECT_EQ(extract, ZipResult::Damaged) << wrong;
    }
  }
  EXPECT_GT(passedCheck, 0);  // about 4 in 1000
  EXPECT_LT(passedCheck, 20);
}

// Damaged archives, each with the one result it must give. The base has two
// deflated, unencrypted entries "A.QST" and "B.QST".
TEST(ZipArchive, DamagedArchivesGiveTheirExactResult) {
  const Built base = Build({{"A.QST", SampleData(20000, 3)}, {"B.QST", "bbbb"}}, "", 6, "c");
  const std::size_t cd0 = base.dirOffset;              // central header of A
  const std::size_t cd1 = cd0 + 46 + 5;                // central header of B
  const std::size_t end = base.bytes.size() - 22 - 1;  // end record (comment "c")
  const std::size_t localB = base.entries[1].LocalHeaderOffset;
  using Patch = std::function<void(std::string&)>;
  // Each case names the check that must refuse it (the reader's detail), so a
  // case cannot pass because another check fired first.
  const struct {
    const char* what;
    Patch patch;
    ZipResult open;
    const char* detail;
  } cases[] = {
      {"empty file", [](std::string& b) { b.clear(); }, ZipResult::NotArchive,
       "cannot hold an end record"},
      {"end record cut", [&](std::string& b) { b.resize(end + 10); }, ZipResult::NotArchive,
       "no end record"},
      {"comment cut", [&](std::string& b) { b.pop_back(); }, ZipResult::NotArchive,
       "no end record"},
      {"end record signature gone", [&](std::string& b) { b[end] = 'X'; }, ZipResult::NotArchive,
       "no end record"},
      // An end record whose directory does not end just before it is taken
      // for bytes of entry data, not for an end record.
      {"directory offset beyond file", [&](std::string& b) { Put32At(b, end + 16, 0x7FFFFFF0); },
       ZipResult::NotArchive, "no end record"},
      {"directory size too large", [&](std::string& b) { Put32At(b, end + 12, 0x7FFFFFF0); },
       ZipResult::NotArchive, "no end record"},
      {"more entries than the directory holds",
       [&](std::string& b) { Put16At(b, end + 8, 3), Put16At(b, end + 10, 3); }, ZipResult::Damaged,
       "3 entries cannot fit the directory"},
      {"fewer entries than the directory holds",
       [&](std::string& b) { Put16At(b, end + 8, 1), Put16At(b, end + 10, 1); }, ZipResult::Damaged,
       "bytes left after the last directory record"},
      {"multi-disk", [&](std::string& b) { Put16At(b, end + 4, 1); }, ZipResult::Damaged,
       "spans several disks"},
      {"central signature wrong", [&](std::string& b) { b[cd1] = 'X'; }, ZipResult::Damaged,
       "directory record 1 at offset"},
      {"local header offset beyond file", [&](std::string& b) { Put32At(b, cd1 + 42, 0x7FFFFFF0); },
       ZipResult::Damaged, "\"B.QST\" at offset 2147483632: overlaps"},
      {"local header offset into other data", [&](std::string& b) { Put32At(b, cd1 + 42, 100); },
       ZipResult::Damaged, "\"A.QST\" at offset 0: overlaps"},
      {"local signature wrong", [&](std::string& b) { b[localB] = 'X'; }, ZipResult::Damaged,
       "local header of \"B.QST\""},
      {"local name differs", [&](std::string& b) { b[localB + 30] = 'C'; }, ZipResult::Damaged,
       "name differs from the directory's"},
      {"name length past directory", [&](std::string& b) { Put16At(b, cd1 + 28, 500); },
       ZipResult::Damaged, "runs past the directory"},
      {"entries overlap", [&](std::string& b) { Put32At(b, cd0 + 20, Get32At(b, cd0 + 20) + 10); },
       ZipResult::Damaged, "\"A.QST\" at offset 0: overlaps"},
      {"compressed size beyond file", [&](std::string& b) { Put32At(b, cd1 + 20, 0x7FFFFFF0); },
       ZipResult::Damaged, "\"B.QST\" at offset"},
      {"ZIP64 marker", [&](std::string& b) { Put32At(b, cd1 + 24, 0xFFFFFFFF); },
       ZipResult::Damaged, "ZIP64"},
      {"duplicate name",
       [&](std::string& b) {
         b[cd1 + 46] = 'A';
         b[localB + 30] = 'A';
       },
       ZipResult::Damaged, "two entries of one name"},
      {"name with slash",
       [&](std::string& b) {
         b[cd1 + 46] = '/';
         b[localB + 30] = '/';
       },
       ZipResult::Damaged, "directory record 1 at offset 8416: unsafe name"},
      {"name with backslash",
       [&](std::string& b) {
         b[cd1 + 46] = '\\';
         b[localB + 30] = '\\';
       },
       ZipResult::Damaged, "unsafe name"},
      {"name with drive",
       [&](std::string& b) {
         b[cd1 + 47] = ':';
         b[localB + 31] = ':';
       },
       ZipResult::Damaged, "unsafe name"},
      {"name with NUL",
       [&](std::string& b) {
         b[cd1 + 48] = '\0';
         b[localB + 32] = '\0';
       },
       ZipResult::Damaged, "unsafe name"},
  };
  for (const auto& c : cases) {
    std::string bytes = base.bytes;
    c.patch(bytes);
    ZipReader r;
    EXPECT_EQ(r.OpenMemory(bytes), c.open) << c.what;
    EXPECT_THAT(r.LastDetail(), HasSubstr(c.detail)) << c.what;
    EXPECT_FALSE(r.IsOpen()) << c.what;
  }

  // Names "..", "." and an empty name, made through a directory with the name
  // lengths changed to match.
  for (std::string name : {"..", ".", "C:x"}) {
    const Built b = Build({{"A.QST", "a"}, {"B.QST", "b"}}, "", 6, "");
    std::string bytes = b.bytes;
    const std::size_t c1 = b.dirOffset + 46 + 5;
    const std::size_t l1 = b.entries[1].LocalHeaderOffset;
    // Replace "B.QST" by the name padded into the same 5 bytes is impossible
    // for short names: rewrite the lengths and shift instead.
    std::string central = bytes.substr(c1, 46);
    Put16At(central, 28, static_cast<std::uint16_t>(name.size()));
    std::string local = bytes.substr(l1, 30);
    Put16At(local, 26, static_cast<std::uint16_t>(name.size()));
    const std::string dataB = bytes.substr(l1 + 35, b.entries[1].DataSize);
    std::string rebuilt = bytes.substr(0, l1) + local + name + dataB;
    const std::size_t newDir = rebuilt.size();
    std::string centralA = bytes.substr(b.dirOffset, 46 + 5);
    rebuilt += centralA + central + name;
    const std::size_t dirSize = rebuilt.size() - newDir;
    std::string endRecord = bytes.substr(bytes.size() - 22, 22);
    Put32At(endRecord, 12, static_cast<std::uint32_t>(dirSize));
    Put32At(endRecord, 16, static_cast<std::uint32_t>(newDir));
    rebuilt += endRecord;
    ZipReader r;
    EXPECT_EQ(r.OpenMemory(rebuilt), ZipResult::Damaged) << name;
    // The same construction with a harmless name opens: the check is the name.
    std::string ok = rebuilt;
    ok.replace(l1 + 30, name.size(), std::string(name.size(), 'Z'));
    ok.replace(newDir + 51 + 46, name.size(), std::string(name.size(), 'Z'));
    EXPECT_EQ(r.OpenMemory(ok), ZipResult::Ok) << name;
  }
}

// Entries whose directory is sound but whose data is not.
TEST(ZipArchive, DamagedEntryDataGivesItsExactResult) {
  const std::string data = SampleData(50000, 4);
  const struct {
    const char* what;
    std::string_view password;
    int level;
    std::function<void(std::string&, const ZipEntryInfo&, std::size_t cd)> patch;
    ZipResult extract;
    const char* detail;
  } cases[] = {
      {"declared size too small: a bomb", "", 6,
       [](std::string& b, const ZipEntryInfo&, std::size_t cd) { Put32At(b, cd + 24, 1000); },
       ZipResult::Damaged, "inflates past its declared size"},
      {"bomb, encrypted", "pw", 6,
       [](std::string& b, const ZipEntryInfo&, std::size_t cd) { Put32At(b, cd + 24, 1000); },
       ZipResult::Damaged, "inflates past its declared size"},
      {"declared size too large", "", 6,
       [](std::string& b, const ZipEntryInfo&, std::size_t cd) { Put32At(b, cd + 24, 60000); },
       ZipResult::Damaged, "shorter than its declared size"},
      {"CRC wrong", "", 6,
       [](std::string& b, const ZipEntryInfo&, std::size_t cd) { b[cd + 16] ^= 1; },
       ZipResult::Damaged, "CRC mismatch"},
      {"CRC wrong, stored", "", 0,
       [](std::string& b, const ZipEntryInfo&, std::size_t cd) { b[cd + 16] ^= 1; },
       ZipResult::Damaged, "CRC mismatch"},
      {"deflate data broken", "", 6,
       [](std::string& b, const ZipEntryInfo& e, std::size_t) {
         for (int i = 0; i < 16; ++i) b[e.DataOffset + 100 + i] = static_cast<char>(0xFF);
       },
       ZipResult::Damaged, "shorter than its declared size"},
      {"deflate stream cut short", "", 6,
       [](std::string& b, const ZipEntryInfo& e, std::size_t cd) {
         Put32At(b, cd + 20, static_cast<std::uint32_t>(e.DataSize / 2));
       },
       ZipResult::Damaged, "cut short"},
      {"unknown method", "", 6,
       [](std::string& b, const ZipEntryInfo& e, std::size_t cd) {
         Put16At(b, cd + 10, 12);
         Put16At(b, e.LocalHeaderOffset + 8, 12);
       },
       ZipResult::Damaged, "unknown method 12"},
      {"encrypted data broken", "pw", 6,
       [](std::string& b, const ZipEntryInfo& e, std::size_t) { b[e.DataOffset + 200] ^= 0x55; },
       ZipResult::Damaged, "\"A.QST\""},
  };
  for (const auto& c : cases) {
    // Broken encrypted data decrypts to garbage that depends on the random
    // encryption header: inflating it may fail or overrun the declared size.
    // A fixed seed makes each case give one result every run.
    Rng().Seed(2024);
    const Built b = Build({{"A.QST", data}}, c.password, c.level, "");
    std::string bytes = b.bytes;
    c.patch(bytes, b.entries[0], b.dirOffset);
    ZipReader r;
    ASSERT_EQ(r.OpenMemory(bytes), ZipResult::Ok) << c.what;
    std::string out;
    EXPECT_EQ(r.Extract(r.Entries()[0], c.password, out), c.extract) << c.what;
    EXPECT_THAT(r.LastDetail(), HasSubstr(c.detail)) << c.what;
    EXPECT_TRUE(out.empty()) << c.what;
    TempDir dir;
    EXPECT_EQ(r.ExtractToFile(r.Entries()[0], c.password, dir / "x"), c.extract) << c.what;
    EXPECT_FALSE(std::filesystem::exists(dir / "x")) << c.what;  // no partial file stays
  }
}

TEST(ZipArchive, LocateEachGivesWhatLocateGivesForEveryEntry) {
  // Many small entries read together, a large one between them (its header
  // read alone), and local headers damaged in each way Locate refuses.
  std::vector<std::pair<std::string, std::string>> files;
  for (int i = 0; i < 300; ++i)
    files.push_back({"R" + std::to_string(i), SampleData(200 + 7 * i, static_cast<unsigned>(i))});
  files.insert(files.begin() + 150, {"BIG.BIN", SampleData(600000, 99)});
  Built b = Build(files, "pw", 6);
  const auto localOf = [&](const std::string& name) {
    for (const ZipEntryInfo& e : b.entries)
      if (e.Name == name) return static_cast<std::size_t>(e.LocalHeaderOffset);
    ADD_FAILURE() << name;
    return std::size_t{0};
  };
  b.bytes[localOf("R10")] = 'X';                // signature
  b.bytes[localOf("R200") + 30] = 'Q';          // name
  Put16At(b.bytes, localOf("R299") + 8, 12);    // method
  Put16At(b.bytes, localOf("R0") + 28, 60000);  // extra field past the slot
  TempDir dir;
  WriteFileBytes(dir / "a.zip", b.bytes);
  ZipReader r;
  ASSERT_EQ(r.Open(dir / "a.zip", kOrvSignatures, ZipOpenMode::DirectoryOnly), ZipResult::Ok);
  std::vector<const ZipEntryInfo*> wanted;
  for (const ZipEntryInfo& e : r.Entries()) wanted.push_back(&e);
  // Out of file order, as a caller may ask.
  RandomSource rng(7);
  for (std::size_t i = wanted.size(); i > 1; --i) std::swap(wanted[i - 1], wanted[rng.Below(i)]);
  std::vector<std::uint64_t> offsets;
  std::vector<ZipResult> results;
  r.LocateEach(wanted, offsets, results);
  ASSERT_EQ(offsets.size(), wanted.size());
  int refused = 0;
  for (std::size_t i = 0; i < wanted.size(); ++i) {
    std::uint64_t one = 0;
    const ZipResult alone = r.Locate(*wanted[i], one);
    EXPECT_EQ(results[i], alone) << wanted[i]->Name;
    if (alone == ZipResult::Ok) {
      EXPECT_EQ(offsets[i], one) << wanted[i]->Name;
    }
    refused += alone != ZipResult::Ok;
  }
  EXPECT_EQ(refused, 4);
  // The stored bytes at a located offset are the entry's own.
  for (std::size_t i = 0; i < wanted.size(); ++i) {
    if (wanted[i]->Name != "BIG.BIN") continue;
    std::string raw;
    ASSERT_EQ(r.ReadRaw(*wanted[i], raw), ZipResult::Ok);
    EXPECT_EQ(b.bytes.substr(static_cast<std::size_t>(offsets[i]), raw.size()), raw);
  }
  // A whole open reads the same headers the same way and tells the first
  // damaged one in directory order.
  ZipReader full;
  EXPECT_EQ(full.Open(dir / "a.zip"), ZipResult::Damaged);
  EXPECT_NE(full.LastDetail().find("local header of \"R0\""), std::string::npos)
      << full.LastDetail();
}

TEST(ZipArchive, DataDeflateCannotShrinkIsStored) {
  TempDir dir;
  RandomSource rng(9);
  std::string noise(200000, '\0');
  for (char& c : noise) c = static_cast<char>(rng.Byte());
  WriteFileBytes(dir / "noise.jpg", noise);
  ZipWriter w;
  ASSERT_EQ(w.Begin(dir / "a"), ZipResult::Ok);
  ASSERT_EQ(w.Add("MEM.JPG", noise, "pw", 9), ZipResult::Ok);
  ASSERT_EQ(w.AddFile("DISK.JPG", dir / "noise.jpg", "pw", 9), ZipResult::Ok);
  ASSERT_EQ(w.Add("TEXT.TXT", SampleData(200000, 1), "pw", 9), ZipResult::Ok);
  ASSERT_EQ(w.Commit(""), ZipResult::Ok);
  ZipReader r;
  ASSERT_EQ(r.Open(dir / "a"), ZipResult::Ok);
  EXPECT_EQ(r.Find("MEM.JPG")->Method, kMethodStored);
  EXPECT_EQ(r.Find("DISK.JPG")->Method, kMethodStored);
  EXPECT_EQ(r.Find("TEXT.TXT")->Method, kMethodDeflated);
  for (const char* name : {"MEM.JPG", "DISK.JPG"}) {
    std::string out;
    ASSERT_EQ(r.Extract(*r.Find(name), "pw", out), ZipResult::Ok);
    EXPECT_EQ(out, noise);
  }
}

TEST(ZipArchive, CompressedKindsAreStoredWithoutADeflateTrial) {
  // Data that Deflate shrinks well: only the entry's name decides. Pictures,
  // sound and video files of compressed formats are stored (still
  // encrypted); uncompressed kinds and everything else are deflated.
  const std::string data = SampleData(100000, 3);
  struct Case {
    const char* name;
    bool stored;
  };
  const Case cases[] = {
      {"P.JPG", true},  {"P.jpeg", true},     {"P.PNG", true},  {"P.GIF", true},
      {"S.MP3", true},  {"S.OGG", true},      {"S.OGA", true},  {"S.OPUS", true},
      {"S.FLAC", true}, {"V.MP4", true},      {"V.AVI", true},  {"V.WMV", true},
      {"V.MKV", true},  {"V.WEBM", true},     {"P.BMP", false}, {"S.WAV", false},
      {"F.EMF", false}, {"F.WMF", false},     {"Q.QST", false}, {"INDEX.SYS", false},
      {"JPG", false},   {"P.JPG.TXT", false},
  };
  TempDir dir;
  WriteFileBytes(dir / "data", data);
  ZipWriter w;
  ASSERT_EQ(w.Begin(dir / "a"), ZipResult::Ok);
  for (const Case& c : cases) {
    ASSERT_EQ(w.Add(std::string("M") + c.name, data, "pw", 6), ZipResult::Ok) << c.name;
    ASSERT_EQ(w.AddFile(std::string("D") + c.name, dir / "data", "pw", 6), ZipResult::Ok) << c.name;
  }
  ASSERT_EQ(w.Commit(""), ZipResult::Ok);
  {
    ZipAppender a;
    ASSERT_EQ(a.Open(dir / "a"), ZipResult::Ok);
    for (const Case& c : cases)
      ASSERT_EQ(a.AddFile(std::string("A") + c.name, dir / "data", "pw", 6), ZipResult::Ok);
    ASSERT_EQ(a.Commit(""), ZipResult::Ok);
  }
  ZipReader r;
  ASSERT_EQ(r.Open(dir / "a"), ZipResult::Ok);
  for (const Case& c : cases)
    for (const char* how : {"M", "D", "A"}) {
      const std::string name = how + std::string(c.name);
      const ZipEntryInfo* e = r.Find(name);
      ASSERT_NE(e, nullptr) << name;
      EXPECT_EQ(e->Method, c.stored ? kMethodStored : kMethodDeflated) << name;
      EXPECT_TRUE(e->Encrypted()) << name;
      std::string out;
      ASSERT_EQ(r.Extract(*e, "pw", out), ZipResult::Ok) << name;
      EXPECT_EQ(out, data) << name;
    }
  // A picture deflated by an older writer still reads.
  ZipWriter old;
  ASSERT_EQ(old.Begin(dir / "old"), ZipResult::Ok);
  ASSERT_EQ(old.CopyRaw(r, *r.Find("MP.BMP"), "OLD.JPG"), ZipResult::Ok);
  ASSERT_EQ(old.Commit(""), ZipResult::Ok);
  ZipReader o;
  ASSERT_EQ(o.Open(dir / "old"), ZipResult::Ok);
  EXPECT_EQ(o.Find("OLD.JPG")->Method, kMethodDeflated);
  std::string out;
  ASSERT_EQ(o.Extract(*o.Find("OLD.JPG"), "pw", out), ZipResult::Ok);
  EXPECT_EQ(out, data);
}

TEST(ZipArchive, WriterRefusesUnsafeAndDuplicateNames) {
  TempDir dir;
  ZipWriter w;
  ASSERT_EQ(w.Begin(dir / "a"), ZipResult::Ok);
  using namespace std::string_view_literals;
  for (std::string_view name : {"a/b"sv, ".."sv, "."sv, "C:x"sv, "a\\b"sv, "a\0b"sv, ""sv})
    EXPECT_EQ(w.Add(name, "x", "", 6), ZipResult::Damaged) << name;
  EXPECT_EQ(w.Add("A", "x", "", 6), ZipResult::Ok);
  EXPECT_EQ(w.Add("A", "y", "", 6), ZipResult::Damaged);
  EXPECT_EQ(w.AddFile("B", dir / "missing", "", 6), ZipResult::NotFound);
  EXPECT_EQ(w.Commit(""), ZipResult::Ok);
}

// Workbooks keep their parts under relative paths: a reader accepts them
// only when asked to and only in memory, and even then no name that could
// leave the folder it would be joined to.
TEST(ZipArchive, RelativePathNamesOnlyByOptInInMemory) {
  const Built base = Build({{"ABCDEFGH", "data"}}, "", 6, "");
  const std::size_t central = base.dirOffset + 46, local = base.entries[0].LocalHeaderOffset + 30;
  const struct {
    std::string name;  // 8 bytes, written over "ABCDEFGH"
    bool path;         // accepted with ZipNames::RelativePaths
  } cases[] = {
      {"xl/a.xml", true},  {"a/b/c/d0", true},   {"/xl/a.xm", false},
      {"xl//a.xm", false}, {"xl/../ab", false},  {"xl/./abc", false},
      {"../xl/ab", false}, {"xl\\a.xml", false}, {"C:/a.xml", false},
      {"xl/a.xm/", true},  {"xl/C:abc", false},  {std::string("xl/a\0xml", 8), false},
      {"xl/a.x//", false}, {"xl/../b/", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.name.size(), 8u);
    std::string bytes = base.bytes;
    bytes.replace(central, 8, c.name);
    bytes.replace(local, 8, c.name);
    EXPECT_EQ(IsSafeEntryPath(c.name), c.path);
    ZipReader r;
    EXPECT_EQ(r.OpenMemory(bytes), ZipResult::Damaged);
    EXPECT_EQ(r.OpenMemory(bytes, kOrvSignatures, ZipNames::RelativePaths),
              c.path ? ZipResult::Ok : ZipResult::Damaged);
    if (c.path) {
      std::string out;
      ASSERT_NE(r.Find(c.name), nullptr);
      EXPECT_EQ(r.Extract(*r.Find(c.name), "", out), ZipResult::Ok);
      EXPECT_EQ(out, "data");
    }
    // A file on disk keeps to bare names, even after an opt-in open.
    TempDir dir;
    WriteFileBytes(dir / "w.zip", bytes);
    EXPECT_EQ(r.Open(dir / "w.zip"), ZipResult::Damaged);
  }
  EXPECT_FALSE(IsSafeEntryPath(""));
}

TEST(ZipArchive, CopyRawKeepsStoredBytesUnderANewName) {
  TempDir dir;
  const std::string data = SampleData(100000, 5);
  {
    ZipWriter w;
    ASSERT_EQ(w.Begin(dir / "a"), ZipResult::Ok);
    ASSERT_EQ(w.Add("X.BMP", data, "pw", 9), ZipResult::Ok);
    ASSERT_EQ(w.Add("Y.QST", "y", "pw", 9), ZipResult::Ok);
    ASSERT_EQ(w.Commit("c"), ZipResult::Ok);
  }
  ZipReader a;
  ASSERT_EQ(a.Open(dir / "a"), ZipResult::Ok);
  ZipWriter w;
  ASSERT_EQ(w.Begin(dir / "b"), ZipResult::Ok);
  ASSERT_EQ(w.CopyRaw(a, *a.Find("Y.QST")), ZipResult::Ok);
  ASSERT_EQ(w.CopyRaw(a, *a.Find("X.BMP"), "ABCDIFGH.BMP"), ZipResult::Ok);
  ASSERT_EQ(w.Commit("c2"), ZipResult::Ok);
  ZipReader b;
  ASSERT_EQ(b.Open(dir / "b"), ZipResult::Ok);
  EXPECT_EQ(b.Find("X.BMP"), nullptr);
  const ZipEntryInfo* e = b.Find("ABCDIFGH.BMP");
  ASSERT_NE(e, nullptr);
  std::string rawA, rawB, out;
  ASSERT_EQ(a.ReadRaw(*a.Find("X.BMP"), rawA), ZipResult::Ok);
  ASSERT_EQ(b.ReadRaw(*e, rawB), ZipResult::Ok);
  EXPECT_EQ(rawA, rawB);  // not re-encrypted, not re-deflated
  EXPECT_EQ(b.Extract(*e, "pw", out), ZipResult::Ok);
  EXPECT_EQ(out, data);
}

TEST(ZipArchive, AFailedWriteLeavesTheTargetUntouched) {
  TempDir dir;
  const std::string data = SampleData(200000, 6);
  const Built old = Build({{"OLD", "old"}}, "", 6);
  WriteFileBytes(dir / "t.ts2", old.bytes);
  // Fail at many points: inside headers, data, the directory and the end record.
  for (std::uint64_t budget :
       {0ull, 1ull, 29ull, 31ull, 5000ull, 150000ull, 199990ull, 200100ull}) {
    SetWriteFailureAfter(budget);
    ZipWriter w;
    bool ok = w.Begin(dir / "t.ts2") == ZipResult::Ok &&
              w.Add("NEW", data, "", 0) == ZipResult::Ok &&
              w.Add("NEW2", "x", "", 0) == ZipResult::Ok;
    ok = w.Commit("new") == ZipResult::Ok && ok;
    SetWriteFailureAfter(std::nullopt);
    EXPECT_FALSE(ok) << budget;
    EXPECT_EQ(ReadFileBytes(dir / "t.ts2"), old.bytes) << budget;
    // No temporary file is left behind.
    std::size_t files = 0;
    for (const auto& f : std::filesystem::directory_iterator(dir.path())) (void)f, ++files;
    EXPECT_EQ(files, 1u) << budget;
  }
}

TEST(ZipArchive, AppendKeepsOldBytesAndATornTailFallsBack) {
  TempDir dir;
  const auto path = dir / "stat.dat";
  ASSERT_EQ(CreateEmptyArchive(path, "store"), ZipResult::Ok);
  std::vector<std::string> sizes;  // file after each append
  for (int i = 0; i < 3; ++i) {
    ZipAppender app;
    ASSERT_EQ(app.Open(path), ZipResult::Ok);
    ASSERT_EQ(app.Add("REC" + std::to_string(i), SampleData(3000 + i, i), "pw", 6), ZipResult::Ok);
    ASSERT_EQ(app.Commit("store"), ZipResult::Ok);
    const std::string now = ReadFileBytes(path);
    if (!sizes.empty()) {
      EXPECT_EQ(now.substr(0, sizes.back().size()), sizes.back());  // untouched
    }
    sizes.push_back(now);
  }
  ZipReader r;
  ASSERT_EQ(r.Open(path), ZipResult::Ok);
  ASSERT_EQ(r.Entries().size(), 3u);
  for (int i = 0; i < 3; ++i) {
    std::string out;
    ASSERT_EQ(r.Extract(r.Entries()[i], "pw", out), ZipResult::Ok);
    EXPECT_EQ(out, SampleData(3000 + i, i));
  }
  // Every cut of the last append, and garbage or zeros in place of its tail,
  // falls back to the archive before it.
  const std::string& before = sizes[1];
  const std::string& after = sizes[2];
  // (Garbage inside the last end record's comment would only be another
  // comment, so garbage fills stop short of the end record.)
  const std::size_t lastEnd = after.size() - 22 - 5;
  for (std::size_t cut = before.size(); cut < after.size(); cut += 7) {
    for (int fill = 0; fill < 3; ++fill) {
      if (fill > 0 && cut >= lastEnd) continue;
      std::string torn = after.substr(0, cut);
      if (fill > 0) torn += std::string(after.size() - cut, fill == 1 ? '\0' : 'x');
      WriteFileBytes(path, torn);
      ZipReader t;
      ASSERT_EQ(t.Open(path), ZipResult::Ok) << cut;
      EXPECT_EQ(t.Entries().size(), 2u) << cut;
      EXPECT_EQ(t.ValidEnd(), before.size()) << cut;
    }
  }
  // An appender cuts the torn tail, and the next append is whole.
  ZipAppender app;
  ASSERT_EQ(app.Open(path), ZipResult::Ok);
  EXPECT_EQ(std::filesystem::file_size(path), before.size());
  ASSERT_EQ(app.Add("REC9", "nine", "pw", 6), ZipResult::Ok);
  ASSERT_EQ(app.Commit("store"), ZipResult::Ok);
  ASSERT_EQ(r.Open(path), ZipResult::Ok);
  EXPECT_EQ(r.Entries().size(), 3u);
  EXPECT_NE(r.Find("REC9"), nullptr);
  EXPECT_EQ(r.ValidEnd(), r.FileSize());
}

// Files streamed in, entries renamed by copying their stored bytes; an
// appender that gives up leaves the file as it found it, torn tail included
// when it was not allowed to cut it.
TEST(ZipArchive, AppenderAddsFilesRenamesAndGivesUpCleanly) {
  TempDir dir;
  const auto path = dir / "t.ts2";
  const std::string big = SampleData(600000, 3);  // more than one read chunk
  WriteFileBytes(dir / "big.bin", big);
  {
    ZipWriter w;
    ASSERT_EQ(w.Begin(path), ZipResult::Ok);
    ASSERT_EQ(w.Add("Q1.QST", "question", "pw", 6), ZipResult::Ok);
    ASSERT_EQ(w.Commit("title"), ZipResult::Ok);
  }
  const std::string original = ReadFileBytes(path);

  // Given up after writing: the file is byte for byte the one found.
  {
    ZipAppender app;
    ASSERT_EQ(app.Open(path), ZipResult::Ok);
    ASSERT_EQ(app.AddFile("BIG.BIN", dir / "big.bin", "pw", 6), ZipResult::Ok);
    ASSERT_EQ(app.CopyRaw(*app.Reader().Find("Q1.QST"), "Q1.!!!"), ZipResult::Ok);
    EXPECT_GT(std::filesystem::file_size(path), original.size());
    app.Abort();
  }
  EXPECT_TRUE(ReadFileBytes(path) == original);

  // A source that is missing is left out; the appender goes on.
  ZipAppender app;
  ASSERT_EQ(app.Open(path), ZipResult::Ok);
  EXPECT_EQ(app.AddFile("GONE.BIN", dir / "missing.bin", "pw", 6), ZipResult::NotFound);
  ASSERT_EQ(app.AddFile("BIG.BIN", dir / "big.bin", "pw", 6), ZipResult::Ok);
  const ZipEntryInfo* q1 = app.Reader().Find("Q1.QST");
  ASSERT_NE(q1, nullptr);
  ASSERT_EQ(app.CopyRaw(*q1, "Q1.!!!"), ZipResult::Ok);
  ASSERT_TRUE(app.Remove("Q1.QST"));
  EXPECT_EQ(app.CopyRaw(*q1, "BIG.BIN"), ZipResult::Damaged);  // the name is taken
  ASSERT_EQ(app.Commit("title"), ZipResult::Ok);
  const std::string appended = ReadFileBytes(path);
  EXPECT_EQ(appended.compare(0, original.size(), original), 0);
  ZipReader r;
  ASSERT_EQ(r.Open(path, kOrvSignatures, ZipOpenMode::Full), ZipResult::Ok) << r.LastDetail();
  ASSERT_EQ(r.Entries().size(), 2u);
  EXPECT_EQ(r.Find("Q1.QST"), nullptr);
  std::string out;
  ASSERT_EQ(r.Extract(*r.Find("Q1.!!!"), "pw", out), ZipResult::Ok);
  EXPECT_EQ(out, "question");
  ASSERT_EQ(r.Extract(*r.Find("BIG.BIN"), "pw", out), ZipResult::Ok);
  EXPECT_TRUE(out == big);
  EXPECT_EQ(r.Comment(), "title");

  // A torn tail that may not be cut stays, whatever the appender does next.
  const std::string torn = appended + "half of a change";
  WriteFileBytes(path, torn);
  ZipAppender refused;
  EXPECT_EQ(refused.Open(path, [](const ZipReader&) { return false; }), ZipResult::IoError);
  EXPECT_NE(refused.Add("X", "x", "pw", 6), ZipResult::Ok);
  refused.Abort();
  EXPECT_TRUE(ReadFileBytes(path) == torn);
}

// A directory-only open leaves local headers for later: a damaged one opens,
// and the entry is refused when it is read or copied, while its neighbour
// reads whole. Slots that overlap are still refused at open.
TEST(ZipArchive, DirectoryOnlyOpenChecksEachLocalHeaderWhenItIsUsed) {
  const Built base = Build({{"A.QST", SampleData(20000, 3)}, {"B.QST", "bbbb"}}, "pw", 6, "c");
  const std::size_t cd0 = base.dirOffset;
  const std::size_t localB = base.entries[1].LocalHeaderOffset;
  const struct {
    const char* what;
    std::function<void(std::string&)> patch;
    bool opens;  // directory-only
  } cases[] = {
      {"local signature wrong", [&](std::string& b) { b[localB] = 'X'; }, true},
      {"local name differs", [&](std::string& b) { b[localB + 30] = 'C'; }, true},
      {"local method differs", [&](std::string& b) { Put16At(b, localB + 8, 0); }, true},
      {"local extra field pushes the data past the slot",
       [&](std::string& b) { Put16At(b, localB + 28, 200); }, true},
      {"entries overlap", [&](std::string& b) { Put32At(b, cd0 + 20, Get32At(b, cd0 + 20) + 10); },
       false},
      {"local header offset into other data",
       [&](std::string& b) { Put32At(b, cd0 + 46 + 5 + 42, 100); }, false},
  };
  for (const auto& c : cases) {
    TempDir dir;
    std::string bytes = base.bytes;
    c.patch(bytes);
    WriteFileBytes(dir / "a.zip", bytes);
    ZipReader full;
    EXPECT_EQ(full.Open(dir / "a.zip"), ZipResult::Damaged) << c.what;
    ZipReader r;
    const ZipResult opened = r.Open(dir / "a.zip", kOrvSignatures, ZipOpenMode::DirectoryOnly);
    if (!c.opens) {
      EXPECT_EQ(opened, ZipResult::Damaged) << c.what;
      continue;
    }
    ASSERT_EQ(opened, ZipResult::Ok) << c.what;
    const ZipEntryInfo& b = *r.Find("B.QST");
    std::string out;
    EXPECT_EQ(r.Extract(b, "pw", out), ZipResult::Damaged) << c.what;
    EXPECT_EQ(r.ExtractToFile(b, "pw", dir / "x"), ZipResult::Damaged) << c.what;
    EXPECT_FALSE(std::filesystem::exists(dir / "x")) << c.what;
    EXPECT_EQ(r.ReadRaw(b, out), ZipResult::Damaged) << c.what;
    ZipWriter w;
    ASSERT_EQ(w.Begin(dir / "copy.zip"), ZipResult::Ok);
    EXPECT_EQ(w.CopyRaw(r, b), ZipResult::Damaged) << c.what;
    EXPECT_EQ(w.CopyRaw(r, *r.Find("A.QST")), ZipResult::Ok) << c.what;
    ASSERT_EQ(w.Commit(""), ZipResult::Ok) << c.what;
    ZipReader copy;
    ASSERT_EQ(copy.Open(dir / "copy.zip"), ZipResult::Ok) << c.what;
    ASSERT_EQ(copy.Extract(copy.Entries()[0], "pw", out), ZipResult::Ok) << c.what;
    EXPECT_EQ(out, SampleData(20000, 3)) << c.what;
  }
}

// A reader reopened on what a writer just wrote takes the writer's data
// offsets only where they fit the directory it read: a bogus offset is not
// taken, and the local header is then checked when the entry is used.
TEST(ZipArchive, AdoptedOffsetsMustFitTheDirectory) {
  TempDir dir;
  ZipWriter w;
  ASSERT_EQ(w.Begin(dir / "a.zip"), ZipResult::Ok);
  ASSERT_EQ(w.Add("A.QST", SampleData(20000, 3), "pw", 6), ZipResult::Ok);
  ASSERT_EQ(w.Add("B.QST", "bbbb", "pw", 6), ZipResult::Ok);
  ASSERT_EQ(w.Commit(""), ZipResult::Ok);
  std::vector<ZipEntryInfo> written = w.Entries();
  ZipReader r;
  ASSERT_EQ(r.Open(dir / "a.zip", kOrvSignatures, ZipOpenMode::DirectoryOnly), ZipResult::Ok);
  r.AdoptWritten(written);
  EXPECT_EQ(r.Entries()[0].DataOffset, written[0].DataOffset);
  std::string out;
  ASSERT_EQ(r.Extract(r.Entries()[1], "pw", out), ZipResult::Ok);
  EXPECT_EQ(out, "bbbb");

  // B's local header broken on disk, and the "written" offsets pointing
  // past B's slot or into A: nothing is taken, B is refused when read.
  std::string bytes = ReadFileBytes(dir / "a.zip");
  bytes[written[1].LocalHeaderOffset] = 'X';
  WriteFileBytes(dir / "a.zip", bytes);
  for (std::uint64_t bogus : {written[1].DataOffset + 1000, written[0].DataOffset}) {
    ZipReader t;
    ASSERT_EQ(t.Open(dir / "a.zip", kOrvSignatures, ZipOpenMode::DirectoryOnly), ZipResult::Ok);
    written[1].DataOffset = bogus;
    t.AdoptWritten(written);
    EXPECT_EQ(t.Entries()[1].DataOffset, 0u) << bogus;
    EXPECT_EQ(t.Extract(t.Entries()[1], "pw", out), ZipResult::Damaged) << bogus;
  }
}

// Growing an entry: every step reads back whole; a growable entry keeps its
// compressed bytes (seen without a password, where they are stored as they
// are); an entry written otherwise (Deflate ended plainly, or stored) is
// grown too and growable from then on.
TEST(ZipArchive, GrowAppendsToAnEntryKeepingItsCompressedBytes) {
  RandomSource rng(5);
  std::string start;
  while (start.size() < 100000) start += "R" + std::to_string(rng.Below(1000000)) + ".STT\r\n";
  for (const char* how : {"growable", "plain deflate", "stored"}) {
    for (std::string_view password : {std::string_view(""), std::string_view("GreyOtterMoss")}) {
      SCOPED_TRACE(std::string(how) + " / " + std::string(password));
      TempDir dir;
      const auto path = dir / "s.dat";
      {
        ZipWriter w;
        ASSERT_EQ(w.Begin(path), ZipResult::Ok);
        ASSERT_EQ(w.Add("REC", "record", password, 6), ZipResult::Ok);
        const std::string_view kind(how);
        const ZipResult added = kind == "growable" ? w.AddGrowable("index.dat", start, password, 6)
                                : kind == "stored" ? w.Add("index.dat", start, password, 0)
                                                   : w.Add("index.dat", start, password, 6);
        ASSERT_EQ(added, ZipResult::Ok);
        ASSERT_EQ(w.Commit("store"), ZipResult::Ok);
      }
      std::string expected = start;
      std::string lastRaw;
      for (int i = 0; i < 6; ++i) {
        ZipAppender app;
        ASSERT_EQ(app.Open(path), ZipResult::Ok);
        std::string seen;
        ASSERT_EQ(app.Grow("index.dat", password, 6,
                           [&](std::string_view content) {
                             seen = content;
                             return "N" + std::to_string(i) + ".STT\r\n";
                           }),
                  ZipResult::Ok);
        EXPECT_EQ(seen, expected);
        expected += "N" + std::to_string(i) + ".STT\r\n";
        ASSERT_EQ(app.Add("REC" + std::to_string(i), "more", password, 6), ZipResult::Ok);
        ASSERT_EQ(app.Commit("store"), ZipResult::Ok);
        ZipReader r;
        ASSERT_EQ(r.Open(path), ZipResult::Ok);
        EXPECT_EQ(r.Entries().size(), static_cast<std::size_t>(i + 3));
        EXPECT_EQ(r.Comment(), "store");
        std::string out;
        ASSERT_EQ(r.Extract(*r.Find("index.dat"), password, out), ZipResult::Ok);
        EXPECT_EQ(out, expected);
        ASSERT_EQ(r.Extract(*r.Find("REC"), password, out), ZipResult::Ok);
        EXPECT_EQ(out, "record");
        std::string raw;
        ASSERT_EQ(r.ReadRaw(*r.Find("index.dat"), raw), ZipResult::Ok);
        EXPECT_EQ(r.Find("index.dat")->Method, kMethodDeflated);
        if (password.empty() && !lastRaw.empty()) {
          // All but the final block of the step before, unchanged.
          EXPECT_EQ(raw.substr(0, lastRaw.size() - 2), lastRaw.substr(0, lastRaw.size() - 2));
          EXPECT_LT(raw.size(), lastRaw.size() + 64);
        }
        lastRaw = raw;
      }
    }
  }
}

// A store that appends again and again keeps the reader an appender hands
// back and the state of the entry it grows. After every step both must be
// what a fresh open reads: entries, names, directory, end. The steps
// replace entries at the end of the directory (changed in place), at its
// start (built anew) and add enough entries for the name table to grow.
TEST(ZipArchive, KeptReaderAndGrowthFollowEveryAppend) {
  TempDir dir;
  const auto path = dir / "s.dat";
  const std::string_view password = "GreyOtterMoss";
  std::string index;
  {
    ZipWriter w;
    ASSERT_EQ(w.Begin(path), ZipResult::Ok);
    for (int i = 0; i < 300; ++i) {
      const std::string name = "OLD" + std::to_string(i);
      ASSERT_EQ(w.Add(name, "record " + name, password, 6), ZipResult::Ok);
      index += name + "\r\n";
    }
    ASSERT_EQ(w.AddGrowable("index.dat", index, password, 6), ZipResult::Ok);
    ASSERT_EQ(w.Commit("store"), ZipResult::Ok);
  }
  struct Step {
    const char* what;
    int adds;  // entries added besides the grown index
    std::vector<std::string> remove;
  };
  std::vector<std::string> many;
  for (int i = 0; i < 180; ++i) many.push_back("NEW2-" + std::to_string(i));
  const Step steps[] = {
      {"grow the index, add one", 1, {}},
      {"again, from the kept state", 1, {}},
      {"fill half of the name table", 200, {"NEW1-0"}},
      {"remove most of the records added last", 1, many},
      {"remove the first entry of the directory", 2, {"OLD0"}},
      {"remove scattered entries, named out of order", 1, {"OLD150", "OLD5", "NEW2-190", "OLD77"}},
      {"add past the name table's room", 600, {}},
      {"grow only", 0, {}},
  };
  ZipReader kept;
  ASSERT_EQ(kept.Open(path, kOrvSignatures, ZipOpenMode::DirectoryOnly), ZipResult::Ok);
  ZipGrowth growth;
  for (std::size_t n = 0; n < std::size(steps); ++n) {
    const Step& step = steps[n];
    SCOPED_TRACE(step.what);
    ZipAppender app;
    ASSERT_EQ(app.Open(std::move(kept)), ZipResult::Ok);
    for (const std::string& name : step.remove) ASSERT_TRUE(app.Remove(name));
    const std::string line = "STEP" + std::to_string(n) + "\r\n";
    if (growth.Known()) {
      ASSERT_EQ(app.GrowKnown("index.dat", password, 6, growth, line), ZipResult::Ok);
    } else {
      ASSERT_EQ(app.Grow(
                    "index.dat", password, 6, [&](std::string_view) { return line; }, &growth),
                ZipResult::Ok);
    }
    index += line;
    for (int i = 0; i < step.adds; ++i) {
      const std::string name = "NEW" + std::to_string(n) + "-" + std::to_string(i);
      ASSERT_EQ(app.Add(name, "record " + name, password, 6), ZipResult::Ok);
    }
    ASSERT_EQ(app.Commit("store"), ZipResult::Ok);
    kept = app.TakeReader();
    ASSERT_TRUE(kept.IsOpen());

    ZipReader fresh;
    ASSERT_EQ(fresh.Open(path, kOrvSignatures, ZipOpenMode::DirectoryOnly), ZipResult::Ok);
    EXPECT_EQ(kept.DirectoryBytes(), fresh.DirectoryBytes());
    EXPECT_EQ(kept.DirectoryOffset(), fresh.DirectoryOffset());
    EXPECT_EQ(kept.ValidEnd(), fresh.ValidEnd());
    EXPECT_EQ(kept.FileSize(), fresh.FileSize());
    EXPECT_EQ(kept.Comment(), fresh.Comment());
    ASSERT_EQ(kept.Entries().size(), fresh.Entries().size());
    for (std::size_t i = 0; i < fresh.Entries().size(); ++i) {
      const ZipEntryInfo& f = fresh.Entries()[i];
      EXPECT_EQ(kept.Entries()[i].Name, f.Name);
      EXPECT_EQ(kept.Entries()[i].LocalHeaderOffset, f.LocalHeaderOffset);
      EXPECT_EQ(kept.Entries()[i].Crc32, f.Crc32);
      // The next append finds the records it drops by these.
      EXPECT_EQ(kept.Entries()[i].RecordOffset, f.RecordOffset) << f.Name;
      const ZipEntryInfo* found = kept.Find(f.Name);
      ASSERT_NE(found, nullptr) << f.Name;
      EXPECT_EQ(found->Name, f.Name);
    }
    for (const std::string& name : step.remove) EXPECT_EQ(kept.Find(name), nullptr);
    std::string out;
    ASSERT_EQ(kept.Extract(*kept.Find("index.dat"), password, out), ZipResult::Ok);
    EXPECT_EQ(out, index);
    ASSERT_EQ(kept.Extract(*kept.Find("OLD299"), password, out), ZipResult::Ok);
    EXPECT_EQ(out, "record OLD299");
  }

  // Another appender grew the index meanwhile: the kept state describes an
  // entry that is no longer there and is refused, the file left alone.
  {
    ZipAppender other;
    ASSERT_EQ(other.Open(path), ZipResult::Ok);
    ASSERT_EQ(other.Grow("index.dat", password, 6, [](std::string_view) { return "X\r\n"; }),
              ZipResult::Ok);
    ASSERT_EQ(other.Commit("store"), ZipResult::Ok);
  }
  const std::string before = ReadFileBytes(path);
  ZipAppender app;
  ASSERT_EQ(app.Open(path), ZipResult::Ok);
  EXPECT_EQ(app.GrowKnown("index.dat", password, 6, growth, "Y\r\n"), ZipResult::NotFound);
  EXPECT_EQ(ReadFileBytes(path), before);
}

TEST(ZipArchive, GrowRefusesWhatItCannotReadAndChangesNothing) {
  TempDir dir;
  const auto path = dir / "s.dat";
  {
    ZipWriter w;
    ASSERT_EQ(w.Begin(path), ZipResult::Ok);
    ASSERT_EQ(w.AddGrowable("index.dat", SampleData(5000, 1), "pw", 6), ZipResult::Ok);
    ASSERT_EQ(w.Commit(""), ZipResult::Ok);
  }
  const std::string before = ReadFileBytes(path);
  const auto more = [](std::string_view) { return std::string("x"); };
  ZipAppender app;
  ASSERT_EQ(app.Open(path), ZipResult::Ok);
  EXPECT_EQ(app.Grow("missing", "pw", 6, more), ZipResult::NotFound);
  EXPECT_EQ(app.Grow("index.dat", "wrong", 6, more), ZipResult::WrongPassword);
  // A broken byte inside the stream: the CRC (or Deflate) refuses it.
  std::string broken = before;
  broken[60] ^= 0x20;
  WriteFileBytes(path, broken);
  ASSERT_EQ(app.Open(path), ZipResult::Ok);
  EXPECT_NE(app.Grow("index.dat", "pw", 6, more), ZipResult::Ok);
  EXPECT_EQ(ReadFileBytes(path), broken);
}

// --- Interoperability with Info-ZIP ---

bool HaveInfoZip() {
  return std::system("command -v zip >/dev/null && command -v unzip >/dev/null") == 0;
}

TEST(ZipArchive, OpensAnInfoZipArchiveWithSwappedSignatures) {
  if (!HaveInfoZip()) GTEST_SKIP() << "Info-ZIP zip/unzip not installed";
  TempDir dir;
  const std::string data = SampleData(70000, 7);
  WriteFileBytes(dir / "BIG.BMP", data);
  WriteFileBytes(dir / "INDEX.SYS", "QAAAAAAA.QST\r\n");
  const std::string cmd =
      "cd '" + dir.path().string() + "' && zip -q -j -P PlumGardenpw info.zip BIG.BMP INDEX.SYS";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::string bytes = ReadFileBytes(dir / "info.zip");
  ZipReader r;
  ASSERT_EQ(r.OpenMemory(bytes), ZipResult::NotArchive);  // a plain ZIP is not ours
  ASSERT_EQ(SwapSignatures(bytes, kStandardZipSignatures, kOrvSignatures), ZipResult::Ok);
  WriteFileBytes(dir / "info.ts2", bytes);
  ASSERT_EQ(r.Open(dir / "info.ts2"), ZipResult::Ok);
  std::string out;
  ASSERT_EQ(r.Extract(*r.Find("BIG.BMP"), "PlumGardenpw", out), ZipResult::Ok);
  EXPECT_EQ(out, data);
  ASSERT_EQ(r.Extract(*r.Find("INDEX.SYS"), "PlumGardenpw", out), ZipResult::Ok);
  EXPECT_EQ(out, "QAAAAAAA.QST\r\n");
  // zip draws its encryption header: a wrong password passes the check byte
  // once in 256 runs, and then the CRC refuses the data.
  const ZipResult check = r.CheckPassword(*r.Find("INDEX.SYS"), "PlumGarden");
  EXPECT_EQ(r.Extract(*r.Find("INDEX.SYS"), "PlumGarden", out),
            check == ZipResult::WrongPassword ? ZipResult::WrongPassword : ZipResult::Damaged);
  EXPECT_TRUE(out.empty());
  // Its entries (with data descriptors) copy raw and still extract.
  ZipWriter w;
  ASSERT_EQ(w.Begin(dir / "copy.ts2"), ZipResult::Ok);
  for (const ZipEntryInfo& e : r.Entries()) ASSERT_EQ(w.CopyRaw(r, e), ZipResult::Ok);
  ASSERT_EQ(w.Commit(""), ZipResult::Ok);
  ZipReader c;
  ASSERT_EQ(c.Open(dir / "copy.ts2"), ZipResult::Ok);
  ASSERT_EQ(c.Extract(*c.Find("BIG.BMP"), "PlumGardenpw", out), ZipResult::Ok);
  EXPECT_EQ(out, data);
}

TEST(ZipArchive, InfoZipTestsOurArchiveWithStandardSignatures) {
  if (!HaveInfoZip()) GTEST_SKIP() << "Info-ZIP zip/unzip not installed";
  TempDir dir;
  WriteFileBytes(dir / "disk.bin", SampleData(500000, 8));
  for (int level : {0, 1, 6, 9}) {
    ZipWriter w;
    ASSERT_EQ(w.Begin(dir / "ours.ts2"), ZipResult::Ok);
    ASSERT_EQ(w.Add("INDEX.SYS", "", "PlumGardenpw", level), ZipResult::Ok);
    ASSERT_EQ(w.Add("Q1234567.QST", SampleData(3000, 9), "PlumGardenpw", level), ZipResult::Ok);
    ASSERT_EQ(w.AddFile("ABCDEFGH.BMP", dir / "disk.bin", "PlumGardenpw", level), ZipResult::Ok);
    ASSERT_EQ(w.Commit("Тест"), ZipResult::Ok);
    std::string bytes = ReadFileBytes(dir / "ours.ts2");
    ASSERT_EQ(SwapSignatures(bytes, kOrvSignatures, kStandardZipSignatures), ZipResult::Ok);
    WriteFileBytes(dir / "ours.zip", bytes);
    const std::string quiet = " >/dev/null 2>&1";
    EXPECT_EQ(
        std::system(
            ("unzip -t -P PlumGardenpw '" + (dir / "ours.zip").string() + "'" + quiet).c_str()),
        0)
        << level;
    EXPECT_NE(
        std::system(("unzip -t -P wrong '" + (dir / "ours.zip").string() + "'" + quiet).c_str()), 0)
        << level;
  }
}

// A grown entry is plain Deflate to other tools too.
TEST(ZipArchive, InfoZipTestsAGrownEntry) {
  if (!HaveInfoZip()) GTEST_SKIP() << "Info-ZIP zip/unzip not installed";
  TempDir dir;
  const auto path = dir / "grown.zip";
  ZipWriter w(kStandardZipSignatures);
  ASSERT_EQ(w.Begin(path), ZipResult::Ok);
  ASSERT_EQ(w.AddGrowable("index.dat", SampleData(30000, 2), "pw", 6), ZipResult::Ok);
  ASSERT_EQ(w.Commit(""), ZipResult::Ok);
  for (int i = 0; i < 3; ++i) {
    ZipAppender app(kStandardZipSignatures);
    ASSERT_EQ(app.Open(path), ZipResult::Ok);
    ASSERT_EQ(app.Grow("index.dat", "pw", 6, [](std::string_view) { return SampleData(700, 4); }),
              ZipResult::Ok);
    ASSERT_EQ(app.Commit(""), ZipResult::Ok);
  }
  EXPECT_EQ(std::system(("unzip -t -P pw '" + path.string() + "' >/dev/null 2>&1").c_str()), 0);
  const std::string printed = dir.path().string() + "/printed";
  ASSERT_EQ(std::system(("unzip -p -P pw '" + path.string() + "' >'" + printed + "'").c_str()), 0);
  EXPECT_EQ(ReadFileBytes(printed),
            SampleData(30000, 2) + SampleData(700, 4) + SampleData(700, 4) + SampleData(700, 4));
}

}  // namespace
}  // namespace orv
