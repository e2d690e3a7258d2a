// The suite folder, encrypted INI entries, the global options and the
// password keeper.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>

#include "model/AtomicFile.h"
#include "model/Random.h"
#include "model/UtilsUnit.h"
#include "model/ZipArchive.h"
#include "settings/CryptoIniFiles.h"
#include "settings/GlobalOptionsUnit.h"
#include "settings/PassKeeperUnit.h"
#include "settings/SettingsTexts.h"
#include "settings/SuiteFolder.h"
#include "statistics/StatisticUnit.h"
#include "support/EnvVar.h"
#include "support/TempDir.h"

namespace orv {
namespace {

using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;
namespace fs = std::filesystem;

using test::EnvVar;

// Each row sets ORVNET_HOME, XDG_DATA_HOME and HOME, and the expected folder shows the order of
// preference. A non-empty ORVNET_HOME wins. An empty or absent one falls to XDG_DATA_HOME plus
// "orvnet", but only when that path is absolute; "relative/xdg" is passed over. Otherwise the
// folder is HOME plus ".local/share/orvnet". Every result ends in exactly one '/', so "/own" and
// "/own/" both give "/own/".
TEST(SuiteFolder, FollowsEnvironmentAndOverride) {
  TempDir dir;
  const std::string d = dir.path().string();
  struct Case {
    std::optional<std::string> home, xdg, user;
    std::string expected;
  } cases[] = {
      {d + "/own", d + "/xdg", d + "/user", d + "/own/"},
      {d + "/own/", std::nullopt, d + "/user", d + "/own/"},
      {"", d + "/xdg", d + "/user", d + "/xdg/orvnet/"},
      {std::nullopt, d + "/xdg", d + "/user", d + "/xdg/orvnet/"},
      {std::nullopt, "relative/xdg", d + "/user", d + "/user/.local/share/orvnet/"},
      {std::nullopt, std::nullopt, d + "/user", d + "/user/.local/share/orvnet/"},
  };
  for (const auto& c : cases) {
    // A nullopt value stands for the variable being absent; the rows with nullopt for ORVNET_HOME
    // rely on that.
    EnvVar home("ORVNET_HOME", c.home), xdg("XDG_DATA_HOME", c.xdg), user("HOME", c.user);
    EXPECT_EQ(SuiteFolder(), c.expected);
    // SuiteFolder is expected to create the folder it names, not just compute the path.
    EXPECT_TRUE(fs::is_directory(c.expected)) << c.expected;
  }
  EnvVar home("ORVNET_HOME", d + "/own");
  // The override is set while ORVNET_HOME is also set, so the "/cli/" result shows that the
  // override beats the environment, and that SuiteFile joins the options file name onto that
  // folder.
  SetSuiteFolderOverride(d + "/cli");
  EXPECT_EQ(SuiteFile(kOptionsFileName), d + "/cli/ORVNet.cin");
  // An empty override clears it, and the environment (here "/own/") applies again.
  SetSuiteFolderOverride("");
  EXPECT_EQ(SuiteFolder(), d + "/own/");
}

// Returns the decrypted text of one entry, or a marker that names the step that failed. The marker
// never contains the keys the callers search for, so a failure shows up as a failed find() and the
// printed text says where it stopped.
std::string EntryBytes(const fs::path& archive, std::string_view name) {
  ZipReader reader;
  if (reader.Open(archive) != ZipResult::Ok) return "<no archive>";
  const ZipEntryInfo* entry = reader.Find(name);
  if (!entry) return "<no entry>";
  std::string text;
  if (reader.Extract(*entry, kCryptoIniPassword, text) != ZipResult::Ok) return "<bad>";
  return text;
}

// Save with nothing written returns true but makes no file. After writes, the archive holds
// exactly one entry, named after the entry number given to the constructor (1 gives "_opts.tmp1").
// That entry is stored uncompressed and encrypted, so the value is absent from the raw bytes but
// present, with CRLF line ends, in the decrypted text.
TEST(CryptoIniFiles, NoArchiveGivesDefaultsAndSaveCreatesOneStoredEncryptedEntry) {
  TempDir dir;
  const std::string archive = (dir / "ORVNet.cin").string();
  TCryptoIniFiles ini(archive, 1);
  ini.Load();
  EXPECT_EQ(ini.ReadString("Common", "Unlock", "def"), "def");
  EXPECT_EQ(ini.ReadInteger("Common", "BonusSystem", 500), 500);
  EXPECT_TRUE(ini.Save());  // nothing written: no archive made
  EXPECT_FALSE(fs::exists(archive));

  ini.WriteString("Common", "Unlock", "secret");
  ini.WriteInteger("Editor", "DefPackLevel", 9);
  ASSERT_TRUE(ini.Save());
  ZipReader reader;
  ASSERT_EQ(reader.Open(archive), ZipResult::Ok);
  ASSERT_EQ(reader.Entries().size(), 1u);
  const ZipEntryInfo& e = reader.Entries()[0];
  EXPECT_EQ(e.Name, "_opts.tmp1");
  EXPECT_EQ(e.Method, kMethodStored);
  EXPECT_TRUE(e.Encrypted());
  // Searching the raw file proves the encryption; searching the extracted entry proves the value
  // was written.
  EXPECT_EQ(ReadFileBytes(archive).find("secret"), std::string::npos);
  EXPECT_NE(EntryBytes(archive, "_opts.tmp1").find("Unlock=secret\r\n"), std::string::npos);
  // Only the archive and its lock file; no working copy.
  for (const auto& f : fs::directory_iterator(dir.path()))
    EXPECT_TRUE(f.path().filename() == "ORVNet.cin" || f.path().filename() == ".ORVNet.cin.lock")
        << f.path();
}

// Section and key names match without regard to case ("main"/"TWO"). ReadBool treats any non-zero
// number as true ("2" and "-7") and "0" as false, and gives the default for text that is not a
// number: "Letters" reads true with default true and false with default false. ReadInteger gives
// the default 42 for text, for a missing key and for a missing section.
TEST(CryptoIniFiles, ReadsLikeAnIniFile) {
  TempDir dir;
  const std::string archive = (dir / "ORVNet.cin").string();
  {
    TCryptoIniFiles ini(archive, 1);
    ini.Load();
    ini.WriteString("Main", "Two", "2");
    ini.WriteString("Main", "Letters", "abc");
    ini.WriteString("Main", "Zero", "0");
    ini.WriteString("Main", "Negative", "-7");
    ASSERT_TRUE(ini.Save());
  }
  TCryptoIniFiles ini(archive, 1);
  ini.Load();
  struct Case {
    const char* section;
    const char* key;
    bool boolDefault;
    bool expectedBool;
    int expectedInt;  // with default 42
  } cases[] = {
      {"Main", "Two", false, true, 2},     {"main", "TWO", false, true, 2},
      {"Main", "Letters", true, true, 42}, {"Main", "Letters", false, false, 42},
      {"Main", "Zero", true, false, 0},    {"Main", "Negative", false, true, -7},
      {"Main", "Missing", true, true, 42}, {"Other", "Two", false, false, 42},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.section) + "." + c.key);
    EXPECT_EQ(ini.ReadBool(c.section, c.key, c.boolDefault), c.expectedBool);
    EXPECT_EQ(ini.ReadInteger(c.section, c.key, 42), c.expectedInt);
  }
}

// Entries 1 and 2 live in one archive. The second Save must merge into the archive as it is on
// disk, not rewrite it from what it loaded earlier, or entry 1 written by the first Save would be
// lost.
TEST(CryptoIniFiles, SavingOneEntryKeepsTheOther) {
  TempDir dir;
  const std::string archive = (dir / "ORVNet.cin").string();
  // Both objects load before either saves: the second save must still keep
  // the entry the first one wrote.
  TCryptoIniFiles first(archive, 1), second(archive, 2);
  first.Load();
  second.Load();
  first.WriteString("Common", "TmpDir", "/tmp/x/");
  second.WriteString("Common", "ProgID", ".abcde");
  ASSERT_TRUE(first.Save());
  ASSERT_TRUE(second.Save());
  EXPECT_NE(EntryBytes(archive, "_opts.tmp1").find("TmpDir=/tmp/x/"), std::string::npos);
  EXPECT_NE(EntryBytes(archive, "_opts.tmp2").find("ProgID=.abcde"), std::string::npos);
}

// A forked child saves entry 2 forty times while the parent saves entry 1. Each round uses a fresh
// object, so every load and save pair races the other process. Both entries must end at the last
// round (39); a lost update shows as an earlier round or -1.
TEST(CryptoIniFiles, ConcurrentSaversOfDifferentEntriesKeepBoth) {
  TempDir dir;
  const std::string archive = (dir / "ORVNet.cin").string();
  constexpr int kRounds = 40;
  auto saver = [&](int entry) {
    for (int i = 0; i < kRounds; ++i) {
      TCryptoIniFiles ini(archive, entry);
      ini.Load();
      ini.WriteInteger("S", "Round", i);
      if (!ini.Save()) return false;
    }
    return true;
  };
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  // _exit skips atexit handlers and static destructors, so the child does not run the test
  // framework's shutdown a second time.
  if (child == 0) _exit(saver(2) ? 0 : 1);
  EXPECT_TRUE(saver(1));
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  for (int entry : {1, 2}) {
    TCryptoIniFiles ini(archive, entry);
    ini.Load();
    EXPECT_EQ(ini.ReadInteger("S", "Round", -1), kRounds - 1) << entry;
  }
}

// Garbage in place of the archive loads as defaults. On save, the garbage is moved to a single
// copy whose name starts with "ORVNet.cin.damaged-", with its bytes unchanged. The new archive
// holds only what this object wrote.
TEST(CryptoIniFiles, DamagedArchiveIsKeptAsideWhenSaving) {
  TempDir dir;
  const std::string archive = (dir / "ORVNet.cin").string();
  WriteFileBytes(archive, "not an archive at all");
  TCryptoIniFiles ini(archive, 1);
  ini.Load();
  EXPECT_EQ(ini.ReadString("Common", "Unlock", "d"), "d");
  ini.WriteString("Common", "Unlock", "x");
  ASSERT_TRUE(ini.Save());
  int aside = 0;
  for (const auto& f : fs::directory_iterator(dir.path()))
    if (f.path().filename().string().starts_with("ORVNet.cin.damaged-")) {
      ++aside;
      EXPECT_EQ(ReadFileBytes(f.path()), "not an archive at all");
    }
  EXPECT_EQ(aside, 1);
  EXPECT_EQ(EntryBytes(archive, "_opts.tmp1"), "[Common]\r\nUnlock=x\r\n");
}

// A save that fails part way must leave the earlier archive byte for byte, and must leave no
// temporary file behind.
TEST(CryptoIniFiles, FailedSaveLeavesThePreviousArchive) {
  TempDir dir;
  const std::string archive = (dir / "ORVNet.cin").string();
  {
    TCryptoIniFiles ini(archive, 1);
    ini.WriteString("Common", "Unlock", "old");
    ASSERT_TRUE(ini.Save());
  }
  const std::string before = ReadFileBytes(archive);
  TCryptoIniFiles ini(archive, 1);
  ini.Load();
  // The 5000-character value makes the save write well past the point where the injected failure
  // is set to trigger.
  ini.WriteString("Common", "Unlock", std::string(5000, 'n'));
  SetWriteFailureAfter(100);
  EXPECT_FALSE(ini.Save());
  // The failure setting is process-wide; resetting it keeps later saves in this process working.
  SetWriteFailureAfter(std::nullopt);
  EXPECT_EQ(ReadFileBytes(archive), before);
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& f : fs::directory_iterator(dir.path())) ++files;
  EXPECT_EQ(files, 2u);  // the archive and its lock file: no temporary left over
}

// A child saves options 200 times with a marker value. The parent reads every file that appears in
// the folder meanwhile, temporaries included, and the marker must never be found in plain text.
// scans > 0 guards against a loop that checked nothing. The final load proves the marker was
// saved, encrypted.
TEST(CryptoIniFiles, NoPlainTextEverLiesInTheFolderWhileSaving) {
  TempDir dir;
  const std::string archive = (dir / "ORVNet.cin").string();
  const std::string marker = "PlainMarker-Unlock-7d1f";
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    TGlobalOptions options;
    options.Unlock = marker;
    for (int i = 0; i < 200; ++i) {
      options.BonusSystem = i;
      if (!SaveOptions(options, archive)) _exit(1);
    }
    _exit(0);
  }
  // Scan every file that appears in the folder while the child saves.
  int scans = 0, found = 0;
  int status = 0;
  // waitpid with WNOHANG returns 0 while the child still runs, so the folder is scanned repeatedly
  // until the child exits.
  while (waitpid(child, &status, WNOHANG) == 0) {
    std::error_code ec;
    // The error_code overload keeps a race with the child's renames from throwing out of the loop.
    for (const auto& f : fs::directory_iterator(dir.path(), ec)) {
      std::string bytes;
      try {
        bytes = ReadFileBytes(f.path());
      } catch (...) {
        continue;  // renamed away meanwhile
      }
      ++scans;
      if (bytes.find(marker) != std::string::npos) ++found;
    }
  }
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_GT(scans, 0);
  EXPECT_EQ(found, 0);
  TGlobalOptions loaded;
  LoadOptions(loaded, archive);
  EXPECT_EQ(loaded.Unlock, marker);
}

// With no archive, LoadOptions fills in defaults. TmpDir is TempFolder() and ends in '/', and
// TestDir is "Tests/" beside the archive.
TEST(GlobalOptions, DefaultsWithoutArchive) {
  TempDir dir;
  const std::string archive = (dir / "ORVNet.cin").string();
  TGlobalOptions o;
  // Set to false before loading so the later check shows that LoadOptions resets this field too,
  // even though it is never read from the archive.
  o.EditNow = false;
  LoadOptions(o, archive);
  EXPECT_EQ(o.TmpDir, TempFolder());
  EXPECT_EQ(o.TmpDir.back(), '/');
  EXPECT_EQ(o.TestDir, (dir / "Tests/").string());
  EXPECT_EQ(o.DefPackLevel, 6);
  EXPECT_TRUE(o.SortByIncrease);
  EXPECT_EQ(o.DefAnswersCount, 2);
  EXPECT_EQ(o.DefQuestPriority, 1);
  EXPECT_EQ(o.QuestFontSize, 14);
  EXPECT_EQ(o.AnimateSpeed, 20);
  EXPECT_EQ(o.BonusSystem, 500);
  EXPECT_EQ(o.StatisticFile, "Statistic.dat");
  EXPECT_EQ(o.LogoAdditionField, texts::kDefLogoAdditionField);
  EXPECT_EQ(o.TestSettings, TTestSettings{});
  EXPECT_TRUE(o.EditNow);
  EXPECT_FALSE(fs::exists(archive));  // loading alone creates nothing
}

// Walks the field table and gives each stored field a value that differs from its default. "1" and
// "0" are swapped. The two folders get "/data/<n>/" with a trailing slash, because loading appends
// one and a value without it would not match after a round trip. A numeric default gets n+2, so
// the fifth field gets "7". Any other field gets Cyrillic text, which checks that non-ASCII text
// survives.
TEST(GlobalOptions, EveryFieldSurvivesSaveAndLoad) {
  TempDir dir;
  const std::string archive = (dir / "ORVNet.cin").string();
  // Give every stored field a value other than its default, through the table.
  TGlobalOptions saved;
  int n = 0;
  for (const auto& field : OptionFields()) {
    ++n;
    const std::string before = OptionText(saved, field);
    // The empty() check sends an empty default to the text branch.
    std::string value;
    if (before == "1")
      value = "0";
    else if (before == "0")
      value = "1";
    else if (field.Key == "TmpDir" || field.Key == "TestDir")
      value = "/data/" + std::to_string(n) + "/";
    else if (std::isdigit(static_cast<unsigned char>(before.empty() ? 'x' : before[0])) ||
             before[0] == '-')
      value = std::to_string(n + 2);
    else
      value = "Текст " + std::to_string(n);
    // The assertions stop at the first field the table cannot set, or whose new value happens to
    // equal its default.
    ASSERT_TRUE(SetOptionText(saved, field, value)) << field.Key;
    ASSERT_NE(OptionText(saved, field), before) << field.Key;
  }
  // SortByIncrease is set and checked directly, outside the table walk.
  saved.SortByIncrease = false;
  ASSERT_TRUE(SaveOptions(saved, archive));
  TGlobalOptions loaded;
  LoadOptions(loaded, archive);
  for (const auto& field : OptionFields())
    EXPECT_EQ(OptionText(loaded, field), OptionText(saved, field)) << field.Key;
  EXPECT_FALSE(loaded.SortByIncrease);
}

// The viewer saves only its own section on exit: what another program saved
// meanwhile (the Editor's sort order, the test folder) stays, keys of the
// section change, and keys nobody owns are kept.
TEST(GlobalOptions, SavingOneSectionKeepsWhatOthersSavedMeanwhile) {
  // The viewer loads before anything else happens. A first-run mark is then written, and the
  // Editor saves all options, including an old PrintMark. Last, the viewer saves only its
  // statistics section. Keys in that section are the viewer's, every other key is the Editor's,
  // and the first-run mark, which belongs to no option field, survives.
  TempDir dir;
  const std::string archive = (dir / "ORVNet.cin").string();
  TGlobalOptions viewer;
  LoadOptions(viewer, archive);
  ASSERT_TRUE(WriteFirstRunMark(archive, "KestrelDemoTest"));

  TGlobalOptions editor;
  LoadOptions(editor, archive);
  editor.SortColumnIndex = 3;
  editor.TestDir = "/srv/tests/";
  editor.PrintMark = false;  // the Editor's stale copy of a viewer option
  ASSERT_TRUE(SaveOptions(editor, archive));

  viewer.SortColIndexSt = 7;
  viewer.PrintMark = true;
  viewer.PrintHostName = false;
  viewer.PrintTableDefault = false;
  // SortColumnIndex is outside StatisticSection, so the value 3 saved by the Editor must remain.
  viewer.SortColumnIndex = 1;  // not the viewer's: must not be written
  ASSERT_TRUE(SaveOptionsSection(viewer, archive, StatisticSection()));

  TGlobalOptions now;
  LoadOptions(now, archive);
  EXPECT_EQ(now.SortColumnIndex, 3);
  EXPECT_EQ(now.TestDir, "/srv/tests/");
  EXPECT_EQ(now.SortColIndexSt, 7);
  EXPECT_TRUE(now.PrintMark);
  EXPECT_FALSE(now.PrintHostName);
  EXPECT_FALSE(now.PrintTableDefault);
  EXPECT_TRUE(ReadFirstRunMark(archive, "KestrelDemoTest"));
  // Every option outside the section is the Editor's.
  for (const auto& field : OptionFields()) {
    // Fields in the saved section are skipped; all others must match the Editor's copy exactly.
    if (field.Section == StatisticSection()) continue;
    EXPECT_EQ(OptionText(now, field), OptionText(editor, field)) << field.Key;
  }
}

// Values are written straight into the archive with TCryptoIniFiles. 65537 and 258 read back as 1
// and 2, the values left after wrapping to 16 and 8 bits (65537 − 65536, 258 − 256). The
// non-numeric "many" gives the default 6. TmpDir gains a trailing '/', TestDir keeps its single
// one, and the TestSettings section fills the nested struct.
TEST(GlobalOptions, NarrowingAndTrailingSeparators) {
  TempDir dir;
  const std::string archive = (dir / "ORVNet.cin").string();
  TCryptoIniFiles ini(archive, 1);
  ini.WriteString("Editor", "DefQuestTime", "65537");
  ini.WriteString("Editor", "DefAnswersCount", "258");
  ini.WriteString("Editor", "DefPackLevel", "many");
  ini.WriteString("Common", "TmpDir", "/var/tmp/orv");
  ini.WriteString("Common", "TestDir", "/srv/tests/");
  ini.WriteString("TestSettings", "QuestsCount", "25");
  ASSERT_TRUE(ini.Save());
  TGlobalOptions o;
  LoadOptions(o, archive);
  EXPECT_EQ(o.DefQuestTime, 1);
  EXPECT_EQ(o.DefAnswersCount, 2);
  EXPECT_EQ(o.DefPackLevel, 6);
  EXPECT_EQ(o.TmpDir, "/var/tmp/orv/");
  EXPECT_EQ(o.TestDir, "/srv/tests/");
  EXPECT_EQ(o.TestSettings.QuestsCount, 25);
}

// With no archive, ReadProgID returns empty. Seeding Rng with the loop index makes the 200 draws
// repeatable. Each id is a '.' followed by 5 to 10 letters from the checked set, which has no 'e'.
// Each id is stored at once and read back.
TEST(GlobalOptions, ProgIDs) {
  TempDir dir;
  const std::string archive = (dir / "ORVNet.cin").string();
  EXPECT_EQ(ReadProgID(archive), "");
  TGlobalOptions o;
  o.Unlock = "pw";
  ASSERT_TRUE(SaveOptions(o, archive));
  // Keyed by letter count, which is the id length minus the leading dot.
  std::map<std::size_t, int> lengths;
  for (int i = 0; i < 200; ++i) {
    Rng().Seed(static_cast<std::uint64_t>(i));
    const std::string id = NewProgID(archive);
    ASSERT_GE(id.size(), 6u);
    ASSERT_LE(id.size(), 11u);
    EXPECT_EQ(id[0], '.');
    EXPECT_EQ(id.find_first_not_of("abcdfghijklmnopqrstuvwxyz", 1), std::string::npos) << id;
    EXPECT_EQ(ReadProgID(archive), id);
    ++lengths[id.size() - 1];
  }
  // Five letters whenever the draw is 1 to 5: about half of the time.
  EXPECT_GT(lengths[5], 70);
  // About half of 200 draws is 100; the 70–130 window allows for the spread of the seeded draws.
  EXPECT_LT(lengths[5], 130);
  TGlobalOptions loaded;
  LoadOptions(loaded, archive);
  // NewProgID writes entry 2; the Unlock value saved in entry 1 must stay.
  EXPECT_EQ(loaded.Unlock, "pw");  // entry 1 untouched by writing entry 2
}

TEST(GlobalOptions, FindsFieldsByKey) {
  // An empty section name matches any section, and matching ignores case. A named but wrong
  // section ("Editor") gives null, and EditNow has no entry in the table at all.
  EXPECT_NE(FindOptionField("", "BonusSystem"), nullptr);
  EXPECT_NE(FindOptionField("common", "bonussystem"), nullptr);
  EXPECT_EQ(FindOptionField("Editor", "BonusSystem"), nullptr);
  EXPECT_EQ(FindOptionField("", "EditNow"), nullptr);
  const TOptionField* f = FindOptionField("TestSettings", "QuestsCount");
  ASSERT_NE(f, nullptr);
  TGlobalOptions o;
  // A value that is not a number is refused and leaves the field at its default of 10.
  EXPECT_FALSE(SetOptionText(o, *f, "ten"));
  EXPECT_EQ(o.TestSettings.QuestsCount, 10);
  EXPECT_TRUE(SetOptionText(o, *f, "12"));
  EXPECT_EQ(o.TestSettings.QuestsCount, 12);
}

// Flips one byte in the middle of an entry's stored (encrypted) data.
void FlipEntryByte(const fs::path& archive, std::string_view name) {
  // An ASSERT failing here returns from this helper only, not from the calling test.
  ZipReader reader;
  ASSERT_EQ(reader.Open(archive), ZipResult::Ok);
  const ZipEntryInfo* entry = reader.Find(name);
  ASSERT_NE(entry, nullptr);
  std::string bytes = ReadFileBytes(archive);
  // XOR 0x20 changes one bit in the middle of the entry's encrypted data. The archive structure
  // still parses, but that entry's contents no longer check out.
  bytes[entry->DataOffset + entry->DataSize / 2] ^= 0x20;
  // The reader is closed before the whole file is rewritten.
  reader.Close();
  WriteFileBytes(archive, bytes);
}

// Lists copies whose names start with "<name>.damaged-".
std::vector<fs::path> DamagedCopies(const fs::path& folder, const std::string& name) {
  std::vector<fs::path> found;
  for (const auto& f : fs::directory_iterator(folder))
    if (f.path().filename().string().starts_with(name + ".damaged-")) found.push_back(f.path());
  return found;
}

// The options archive, the password keeper and the statistics store are
// encrypted under fixed passwords, so an entry that does not open is damage:
// the file is kept aside under its dated name, standard error says so, and
// the program goes on from defaults without ever writing over the copy.
TEST(DamagedKeptFiles, AreKeptAsideSaidSoAndStartedAnew) {
  // Each row pairs a file and the one entry to corrupt with a function that creates the file and a
  // function that opens it as a program does.
  struct Case {
    const char* file;
    const char* entry;
    std::function<void(const std::string& folder)> write;
    // Opens the damaged file as a program does and checks what it reads.
    std::function<void(const std::string& folder)> open;
  } cases[] = {
      {"ORVNet.cin", "_opts.tmp1",
       [](const std::string& folder) {
         TGlobalOptions o;
         o.BonusSystem = 100;
         ASSERT_TRUE(SaveOptions(o, folder + "ORVNet.cin"));
         // NewProgID adds entry 2, so the options archive also holds an entry that is not damaged;
         // only "_opts.tmp1" is flipped.
         NewProgID(folder + "ORVNet.cin");
       },
       [](const std::string& folder) {
         const std::string id = ReadProgID(folder + "ORVNet.cin");
         TGlobalOptions o;
         LoadOptions(o, folder + "ORVNet.cin");
         // 500 is the default, so the saved 100 was lost along with the damaged entry.
         EXPECT_EQ(o.BonusSystem, 500);
         // The entry that still reads is carried over into the new archive.
         EXPECT_EQ(ReadProgID(folder + "ORVNet.cin"), id);
         // Guards against the carried-over check passing only because both reads came back empty.
         EXPECT_FALSE(id.empty());
         o.BonusSystem = 7;
         ASSERT_TRUE(SaveOptions(o, folder + "ORVNet.cin"));
       }},
      {"kptank.bin", "pD",
       [](const std::string& folder) {
         TPassesKeeper k(folder + "kptank.bin", TPassesKeeper::Writable);
         k.SetPassword("a.ts2", "secret", true);
       },
       [](const std::string& folder) {
         TPassesKeeper k(folder + "kptank.bin", TPassesKeeper::Writable);
         EXPECT_TRUE(k.Pairs().empty());
         k.SetPassword("b.ts2", "new", true);
       }},
      {"Statistic.dat", "index.dat",
       [](const std::string& folder) {
         TStatistic s(folder + "Statistic.dat");
         TStatItem item;
         item.FIO = "A";
         ASSERT_TRUE(s.AddRecord(item));
       },
       [](const std::string& folder) {
         TStatistic s(folder + "Statistic.dat");
         EXPECT_EQ(s.Count(), 0);
         ASSERT_TRUE(s.AddRecord(TStatItem{}));
       }},
  };
  // Each row runs in its own temporary folder. Standard error is captured around the open step, so
  // the message about the damaged file can be checked against the name of the copy actually made.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    TempDir dir;
    const std::string folder = dir.path().string() + "/";
    c.write(folder);
    FlipEntryByte(dir / c.file, c.entry);
    const std::string damaged = ReadFileBytes(dir / c.file);

    ::testing::internal::CaptureStderr();
    c.open(folder);
    const std::string said = ::testing::internal::GetCapturedStderr();

    const auto copies = DamagedCopies(dir.path(), c.file);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(ReadFileBytes(copies[0]), damaged);
    // The message names both the damaged file and its dated copy.
    EXPECT_NE(said.find(std::string(c.file) + " is damaged"), std::string::npos) << said;
    EXPECT_NE(said.find(copies[0].filename().string()), std::string::npos) << said;
    // A new file took the damaged one's place.
    EXPECT_NE(ReadFileBytes(dir / c.file), damaged);
    // The replacement must be a readable archive, not just different bytes.
    ZipReader fresh;
    EXPECT_EQ(fresh.Open(dir / c.file), ZipResult::Ok);
  }
}

// SetUp stores ProgID ".abcdef" in entry 2 of an options archive in the same folder. The keeper
// ties its file to that id: it is the first line of the format, and a different id makes the file
// read as empty.
class PassKeeperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TCryptoIniFiles ini(options_, 2);
    ini.WriteString("Common", "ProgID", ".abcdef");
    ASSERT_TRUE(ini.Save());
  }
  // Declared before keeper_ and options_, which are built from it; members are initialised in
  // declaration order.
  TempDir dir_;
  std::string keeper_ = (dir_ / "kptank.bin").string();
  std::string options_ = (dir_ / "ORVNet.cin").string();
};

// Names are reduced to the bare file name after either '/' or '\\', so a full path and the bare
// name share one pair and the last set wins. Lookup is case-sensitive.
TEST_F(PassKeeperTest, LookupsByBareNameWithCase) {
  TPassesKeeper k(keeper_, TPassesKeeper::Writable);
  k.SetPassword("/home/a/tests/Physics.ts2", "p1", true);
  k.SetPassword("Physics.ts2", "p2", true);
  EXPECT_EQ(k.Pairs().size(), 1u);
  EXPECT_EQ(k.GetPassword("/other/folder/Physics.ts2"), "p2");
  EXPECT_EQ(k.GetPassword("C:\\Tests\\Physics.ts2"), "p2");
  EXPECT_EQ(k.GetPassword("physics.ts2"), "");
  EXPECT_EQ(k.GetPassword("Missing.ts2"), "");
}

// Only pairs set with kept = true reach the file. A session pair answers lookups in its own keeper
// but is gone in the next one. IsKept, like every lookup, is case-sensitive.
TEST_F(PassKeeperTest, SavedFileKeepsOnlyKeptPairsOfThisInstallation) {
  {
    TPassesKeeper k(keeper_, TPassesKeeper::Writable);
    k.SetPassword("Kept.ts2", "k", true);
    k.SetPassword("Session.ts2", "s", false);
    EXPECT_FALSE(k.IsKept("SESSION.ts2"));
    EXPECT_EQ(k.GetPassword("Session.ts2"), "s");
  }  // a writable keeper saves when destroyed
  {
    TPassesKeeper k(keeper_, TPassesKeeper::ReadOnly);
    EXPECT_EQ(k.GetPassword("Kept.ts2"), "k");
    EXPECT_EQ(k.GetPassword("Session.ts2"), "");
  }
  // Another installation's identifier: the file reads as empty.
  TCryptoIniFiles ini(options_, 2);
  // Load first, so that changing ProgID does not drop the other keys in entry 2.
  ini.Load();
  ini.WriteString("Common", "ProgID", ".zzzzz");
  ASSERT_TRUE(ini.Save());
  TPassesKeeper k(keeper_, TPassesKeeper::ReadOnly);
  EXPECT_TRUE(k.Pairs().empty());
}

// A read-only keeper reads the file once. Its Save returns false, and destroying it writes
// nothing, so the Editor's "B.ts2" saved meanwhile survives and "C.ts2" is never stored.
TEST_F(PassKeeperTest, ReadOnlyKeeperNeverWrites) {
  {
    TPassesKeeper editor(keeper_, TPassesKeeper::Writable);
    editor.SetPassword("A.ts2", "a", true);
    ASSERT_TRUE(editor.Save());
  }
  const std::string before = ReadFileBytes(keeper_);
  {
    TPassesKeeper tester(keeper_, TPassesKeeper::ReadOnly);
    // The editor saves a new password while the tester runs.
    {
      TPassesKeeper editor(keeper_, TPassesKeeper::Writable);
      editor.SetPassword("B.ts2", "b", true);
    }
    tester.SetPassword("C.ts2", "c", true);
    EXPECT_FALSE(tester.Save());
  }  // the tester ends: nothing written
  TPassesKeeper k(keeper_, TPassesKeeper::ReadOnly);
  EXPECT_EQ(k.GetPassword("A.ts2"), "a");
  EXPECT_EQ(k.GetPassword("B.ts2"), "b");
  EXPECT_EQ(k.GetPassword("C.ts2"), "");
  // The file did change, and only through the Editor's keeper.
  EXPECT_NE(ReadFileBytes(keeper_), before);
}

// One stored, encrypted entry "pD" holds the ProgID line, then a name line and a password line for
// each pair, with CRLF ends. An empty password is an empty line, so "B.ts2" ends in "\r\n\r\n".
TEST_F(PassKeeperTest, FileFormat) {
  {
    TPassesKeeper k(keeper_, TPassesKeeper::Writable);
    k.SetPassword("A.ts2", "pa", true);
    k.SetPassword("B.ts2", "", true);
  }
  ZipReader reader;
  ASSERT_EQ(reader.Open(keeper_), ZipResult::Ok);
  ASSERT_EQ(reader.Entries().size(), 1u);
  EXPECT_EQ(reader.Entries()[0].Name, "pD");
  EXPECT_EQ(reader.Entries()[0].Method, kMethodStored);
  std::string text;
  ASSERT_EQ(reader.Extract(reader.Entries()[0], "Fox_Ran_Up_A_Elm?", text), ZipResult::Ok);
  EXPECT_EQ(text, ".abcdef\r\nA.ts2\r\npa\r\nB.ts2\r\n\r\n");
}

// A file built by hand ends on a name with no password line; that name still becomes a pair, with
// an empty password.
TEST_F(PassKeeperTest, OddLineCountLeavesLastPasswordEmpty) {
  ZipWriter writer;
  ASSERT_EQ(writer.Begin(keeper_), ZipResult::Ok);
  ASSERT_EQ(writer.Add("pD", ".abcdef\r\nA.ts2\r\npa\r\nB.ts2", "Fox_Ran_Up_A_Elm?", 0),
            ZipResult::Ok);
  ASSERT_EQ(writer.Commit(""), ZipResult::Ok);
  TPassesKeeper k(keeper_, TPassesKeeper::ReadOnly);
  ASSERT_EQ(k.Pairs().size(), 2u);
  EXPECT_EQ(k.Pairs()[1], (TPassPair{"B.ts2", ""}));
}

// The Editor keeps its keeper for its whole run while "orvnet keeper set"
// saves passwords meanwhile: each save writes only the names its keeper
// changed, over the file as it is then.
TEST_F(PassKeeperTest, SaveMergesOnlyTheNamesThisKeeperChanged) {
  {
    // The editor keeper loads before the tool saves. Its save writes only the names it changed:
    // Mine is added, Gone is removed by being set empty and not kept, and Session never reaches
    // the file. Old keeps the tool's "o2", because the editor never touched it. After each save,
    // the editor also sees what others wrote.
    TPassesKeeper seed(keeper_, TPassesKeeper::Writable);
    seed.SetPassword("Old.ts2", "o", true);
    seed.SetPassword("Gone.ts2", "g", true);
  }
  TPassesKeeper editor(keeper_, TPassesKeeper::Writable);
  {
    TPassesKeeper tool(keeper_, TPassesKeeper::Writable);
    tool.SetPassword("Tool.ts2", "t", true);
    tool.SetPassword("Old.ts2", "o2", true);
    ASSERT_TRUE(tool.Save());
  }
  editor.SetPassword("Mine.ts2", "m", true);
  editor.SetPassword("Gone.ts2", "", false);  // forgotten
  editor.SetPassword("Session.ts2", "s", false);
  ASSERT_TRUE(editor.Save());
  // The editor now also sees what the tool saved.
  EXPECT_EQ(editor.GetPassword("Tool.ts2"), "t");
  EXPECT_EQ(editor.GetPassword("Session.ts2"), "s");

  {
    TPassesKeeper tool(keeper_, TPassesKeeper::Writable);
    tool.SetPassword("Late.ts2", "l", true);
    ASSERT_TRUE(tool.Save());
  }
  editor.SetPassword("Tool.ts2", "t2", true);
  ASSERT_TRUE(editor.Save());

  TPassesKeeper k(keeper_, TPassesKeeper::ReadOnly);
  EXPECT_EQ(k.GetPassword("Old.ts2"), "o2");
  EXPECT_EQ(k.GetPassword("Tool.ts2"), "t2");
  EXPECT_EQ(k.GetPassword("Late.ts2"), "l");
  EXPECT_EQ(k.GetPassword("Mine.ts2"), "m");
  EXPECT_EQ(k.GetPassword("Gone.ts2"), "");
  EXPECT_EQ(k.GetPassword("Session.ts2"), "");
  // Four pairs remain: Old, Tool, Late and Mine. CountKeeperPairs reads the file itself and must
  // agree.
  EXPECT_EQ(k.Pairs().size(), 4u);
  EXPECT_EQ(CountKeeperPairs(keeper_), 4);
}

}  // namespace
}  // namespace orv
