// orvnet options, progid and stat, run as a user runs them.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <nlohmann/json.hpp>

#include "model/Cp1251.h"
#include "model/Random.h"
#include "model/ZipArchive.h"
#include "orvnet/RunOrvnet.h"
#include "settings/GlobalOptionsUnit.h"
#include "statistics/StatisticUnit.h"
#include "support/TempDir.h"

namespace orv {
namespace {

using test::RunOrvnet;

// Each test gets a fresh temporary suite folder. Every command run through Run is pointed at it,
// so nothing touches a real installation and the tests cannot see one another's files.
class SettingsCommands : public ::testing::Test {
 protected:
  // The arguments are taken by value so that --home can be appended after the subcommand's own
  // arguments without changing the caller's list. No standard input is given, so RunOrvnet feeds
  // an empty one.
  test::CliResult Run(std::vector<std::string> args) {
    args.push_back("--home");
    args.push_back(home_.path().string());
    return RunOrvnet(args);
  }
  // The options archive in the suite folder. The tests read it back with LoadOptions and
  // ReadProgID to check what a command really saved, not just what it printed.
  std::string Archive() const { return (home_ / "ORVNet.cin").string(); }
  test::TempDir home_;
};

TEST_F(SettingsCommands, OptionsSetAndShow) {
  // Three spellings of a key: section-qualified, bare and lower-case. The checks below expect all
  // three to reach their fields.
  const auto set = Run({"options", "set", "Editor.DefQuestTime=600", "showpremark=false",
                        "TestSettings.QuestsCount=25"});
  ASSERT_EQ(set.exitCode, 0) << set.err;
  TGlobalOptions o;
  LoadOptions(o, Archive());
  EXPECT_EQ(o.DefQuestTime, 600);
  EXPECT_FALSE(o.ShowPreMark);
  EXPECT_EQ(o.TestSettings.QuestsCount, 25);

  const auto js = Run({"options", "show", "--json"});
  ASSERT_EQ(js.exitCode, 0) << js.err;
  const auto j = nlohmann::json::parse(js.out);
  // No administrator password has been set in this folder, so Unlock shows as empty rather than
  // masked.
  EXPECT_EQ(j["Common"]["Unlock"], "");
  EXPECT_EQ(j["Editor"]["DefQuestTime"], 600);
  EXPECT_EQ(j["Kestrel"]["ShowPreMark"], false);
  EXPECT_EQ(j["Kestrel"]["LogoAdditionField"], "Дополнительно (группа, филиал и др)");
  EXPECT_EQ(j["TestSettings"]["QuestsCount"], 25);
  // Sums the keys over every section. Matching the count against OptionFields means a field added
  // to the model but left out of the JSON, or an extra key in the JSON, fails here.
  std::size_t keys = 0;
  for (const auto& section : j) keys += section.size();
  EXPECT_EQ(keys, OptionFields().size());

  const auto text = Run({"options", "show"});
  // The plain-text form is laid out as sections with headers followed by KEY=VALUE lines.
  EXPECT_NE(text.out.find("[Common]\n"), std::string::npos);
  EXPECT_NE(text.out.find("Unlock=\n"), std::string::npos);
}

// The administrator password is read from standard input only and never
// printed: show tells only that one is set, set refuses it.
TEST_F(SettingsCommands, TheAdministratorPasswordIsNeverShownNorSetOnTheCommandLine) {
  // The password arrives on standard input with a trailing newline. The stored value must be
  // exactly the UTF-8 text converted to Windows-1251, so the newline has to be stripped before
  // storing.
  const auto init =
      RunOrvnet({"init", "--admin-password-stdin", "--no-desktop", "--home", home_.path().string()},
                "пароль\n");
  ASSERT_EQ(init.exitCode, 0) << init.err;
  TGlobalOptions o;
  LoadOptions(o, Archive());
  ASSERT_EQ(o.Unlock, Utf8ToCp1251("пароль"));
  const auto text = Run({"options", "show"});
  ASSERT_EQ(text.exitCode, 0) << text.err;
  EXPECT_NE(text.out.find("Unlock=***\n"), std::string::npos) << text.out;
  const auto js = Run({"options", "show", "--json"});
  ASSERT_EQ(js.exitCode, 0) << js.err;
  EXPECT_EQ(nlohmann::json::parse(js.out)["Common"]["Unlock"], "***");
  // None of the three runs may echo the password in any form that appears as UTF-8 on either
  // stream.
  for (const auto* r : {&init, &text, &js})
    EXPECT_EQ((r->out + r->err).find("пароль"), std::string::npos) << r->out << r->err;

  // A bare key, a section-qualified key with an empty value and a lower-case key are all refused.
  // BonusSystem=7 rides along to show that the whole command is rejected.
  for (const char* assignment : {"Unlock=другой", "Common.Unlock=", "unlock=x"}) {
    const auto r = Run({"options", "set", "BonusSystem=7", assignment});
    EXPECT_EQ(r.exitCode, 1) << assignment;
    EXPECT_NE(r.err.find("orvnet init --admin-password-stdin"), std::string::npos) << r.err;
  }
  LoadOptions(o, Archive());
  EXPECT_EQ(o.Unlock, Utf8ToCp1251("пароль"));
  // Still 500 after the refusals, so the BonusSystem=7 given alongside them was never saved.
  EXPECT_EQ(o.BonusSystem, 500);
}

// A byte flipped inside the encrypted options entry is damage, not another
// password: show and set keep the damaged archive aside, say so, and work
// from defaults; the damaged copy is never written over.
TEST(SettingsCommandsDamage, DamagedOptionsAreKeptAsideByShowAndSet) {
  namespace fs = std::filesystem;
  // Runs the same damage once for show and once for set, each in its own fresh folder. That way
  // exactly one damaged copy can be expected each time.
  for (const bool set : {false, true}) {
    SCOPED_TRACE(set ? "set" : "show");
    test::TempDir home;
    const std::string archive = (home / "ORVNet.cin").string();
    auto run = [&](std::vector<std::string> args) {
      args.insert(args.end(), {"--home", home.path().string()});
      return RunOrvnet(args);
    };
    // Writes non-default values first, so that falling back to defaults after the damage is
    // visible in the loaded options.
    ASSERT_EQ(run({"options", "set", "BonusSystem=100", "DefPackLevel=3"}).exitCode, 0);
    std::string bytes = test::ReadFileBytes(archive);
    {
      // The reader lives in its own block so it is closed before the archive file is rewritten
      // below.
      ZipReader reader;
      ASSERT_EQ(reader.Open(archive), ZipResult::Ok);
      const ZipEntryInfo* entry = reader.Find("_opts.tmp1");
      ASSERT_NE(entry, nullptr);
      // Flips the lowest bit of the middle byte of the entry's stored data. For example, a 40-byte
      // entry has offset+20 flipped. The archive structure stays readable and only the encrypted
      // content is damaged.
      bytes[entry->DataOffset + entry->DataSize / 2] ^= 0x01;
    }
    test::WriteFileBytes(archive, bytes);

    const auto r = set ? run({"options", "set", "DefPackLevel=9"}) : run({"options", "show"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::vector<fs::path> copies;
    // Collects every file named ORVNet.cin.damaged-* in the folder. Exactly one must exist,
    // holding the damaged bytes unchanged.
    for (const auto& f : fs::directory_iterator(home.path()))
      if (f.path().filename().string().starts_with("ORVNet.cin.damaged-"))
        copies.push_back(f.path());
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(test::ReadFileBytes(copies[0]), bytes);
    EXPECT_NE(r.err.find("ORVNet.cin is damaged"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(copies[0].string()), std::string::npos) << r.err;
    TGlobalOptions o;
    LoadOptions(o, archive);
    // BonusSystem is back at the default 500. DefPackLevel is 9 after set and the default 6 after
    // show: the 3 written earlier is lost with the damaged copy.
    EXPECT_EQ(o.BonusSystem, 500);
    EXPECT_EQ(o.DefPackLevel, set ? 9 : 6);
  }
}

// Each bad assignment is paired with a valid one. Since the folder starts empty, the archive must
// still not exist at the end: no partial save happened.
TEST_F(SettingsCommands, OptionsSetRefusesBadInputAndSavesNothing) {
  struct Case {
    std::string assignment, message;
  } cases[] = {
      {"Bogus=1", "no option 'Bogus'"},           {"QuestsCount=many", "is not a number"},
      {"DefQuestTime=70000", "out of range"},     {"Unlock", "expected KEY=VALUE"},
      {"LogoAdditionField=日本", "Windows-1251"},
  };
  for (const auto& c : cases) {
    const auto r = Run({"options", "set", "BonusSystem=7", c.assignment});
    EXPECT_EQ(r.exitCode, 1) << c.assignment;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  std::error_code ec;
  EXPECT_FALSE(std::filesystem::exists(Archive(), ec));
}

TEST_F(SettingsCommands, ProgId) {
  // With no program id stored yet, progid prints just a newline.
  const auto none = Run({"progid"});
  EXPECT_EQ(none.exitCode, 0);
  EXPECT_EQ(none.out, "\n");
  const auto made = Run({"progid", "--new"});
  ASSERT_EQ(made.exitCode, 0) << made.err;
  // The new id starts with a dot and is at least six characters plus the newline. The next plain
  // progid and the archive both return the same text.
  ASSERT_GE(made.out.size(), 7u);
  EXPECT_EQ(made.out[0], '.');
  EXPECT_EQ(made.out, Run({"progid"}).out);
  EXPECT_EQ(ReadProgID(Archive()) + "\n", made.out);
}

// Every byte a field can hold: control characters, quote, backslash and
// the whole upper half of the code page (0x98 included).
std::string EveryByte() {
  // Byte values from 1 to 255; zero is left out.
  std::string bytes;
  for (int b = 1; b < 256; ++b) bytes += static_cast<char>(b);
  return bytes;
}

TEST_F(SettingsCommands, StatListShowDeleteClear) {
  // With no store file, list prints an empty JSON array.
  EXPECT_EQ(Run({"stat", "list", "--json"}).out, "[]\n");
  // Without a store yet: refused in words, never a crash.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"stat", "delete", "0"},
                                               std::vector<std::string>{"stat", "show", "0"}}) {
    SCOPED_TRACE(args[1]);
    const auto refused = Run(args);
    EXPECT_EQ(refused.exitCode, 1) << refused.err;
    EXPECT_NE(refused.err.find("no record 0"), std::string::npos) << refused.err;
  }
  {
    Rng().Seed(3);
    TStatistic s((home_ / "Statistic.dat").string());
    for (const char* fio : {"Иванов", "Петров", "Сидоров"}) {
      TStatItem item;
      item.FIO = Utf8ToCp1251(fio);
      item.OtherInf = EveryByte();
      item.Mark = "100";
      item.LogOfTest = Utf8ToCp1251("10:00:00 Начало\r\n");
      // Only Петров's record is written under a different program id than the folder's (which has
      // none). Record 1 is therefore the only one flagged as taken on another computer.
      s.ProgID = std::string(fio) == "Петров" ? ".other" : "";
      ASSERT_TRUE(s.AddRecord(item));
    }
  }
  const auto list = Run({"stat", "list", "--json"});
  ASSERT_EQ(list.exitCode, 0) << list.err;
  const auto j = nlohmann::json::parse(list.out);
  // Printed record by record, laid out as the whole array prints.
  EXPECT_EQ(list.out, nlohmann::ordered_json::parse(list.out).dump(2) + "\n");
  ASSERT_EQ(j.size(), 3u);
  EXPECT_EQ(j[0]["FIO"], "Иванов");
  // The every-byte field must come out as its exact Windows-1251 to UTF-8 conversion, control
  // characters included.
  EXPECT_EQ(j[2]["OtherInf"], Cp1251ToUtf8(EveryByte()));
  EXPECT_EQ(j[0]["OtherComputer"], false);
  EXPECT_EQ(j[1]["OtherComputer"], true);
  EXPECT_EQ(j[0].size(), 11u);
  EXPECT_EQ(j[2]["LogOfTest"], "10:00:00 Начало\r\n");

  const auto show = Run({"stat", "show", "1"});
  ASSERT_EQ(show.exitCode, 0) << show.err;
  EXPECT_NE(show.out.find("FIO: Петров\n"), std::string::npos) << show.out;
  EXPECT_NE(show.out.find("ВНИМАНИЕ! Тест проводился не на этом компьютере.\n"), std::string::npos);
  // With three records, index 3 is past the end; "x" is not a number. Both fail.
  EXPECT_EQ(Run({"stat", "show", "3"}).exitCode, 1);
  EXPECT_EQ(Run({"stat", "show", "x"}).exitCode, 1);

  // Index 0 exists and 9 does not. The whole delete is refused, as the single survivor of the next
  // delete proves.
  EXPECT_EQ(Run({"stat", "delete", "0", "9"}).exitCode, 1);  // nothing deleted
  // Indices may be given in any order; deleting 2 and 0 leaves only Петров.
  const auto del = Run({"stat", "delete", "2", "0"});
  ASSERT_EQ(del.exitCode, 0) << del.err;
  const auto left = nlohmann::json::parse(Run({"stat", "list", "--json"}).out);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0]["FIO"], "Петров");

  ASSERT_EQ(Run({"stat", "clear"}).exitCode, 0);
  EXPECT_EQ(Run({"stat", "list", "--json"}).out, "[]\n");
}

// A store past one volume: the commands see the sealed volumes' records
// before the store file's, in the order they were added, and delete and
// export across them.
TEST_F(SettingsCommands, StatCommandsSeeEveryVolume) {
  {
    Rng().Seed(5);
    // With two records per volume, five records trace to R0–R1 and R2–R3 in two sealed volumes,
    // with R4 left in the store file.
    SetStatisticVolumeLimits(2, 0);
    TStatistic s((home_ / "Statistic.dat").string());
    for (int i = 0; i < 5; ++i) {
      TStatItem item;
      item.FIO = "R" + std::to_string(i);
      item.Mark = std::to_string(100 * i);
      ASSERT_TRUE(s.AddRecord(item)) << s.LastErrorDetail();
    }
    // Puts the limits back to 0, 0 before leaving the block, so the rest of this process starts
    // from those values.
    SetStatisticVolumeLimits(0, 0);
    ASSERT_EQ(s.SealedVolumes().size(), 2u);
  }
  // FIO of every record, in the order stat list prints them.
  const auto fios = [&] {
    std::vector<std::string> out;
    const auto list = Run({"stat", "list", "--json"});
    EXPECT_EQ(list.exitCode, 0) << list.err;
    for (const auto& item : nlohmann::json::parse(list.out)) out.push_back(item["FIO"]);
    return out;
  };
  EXPECT_EQ(fios(), (std::vector<std::string>{"R0", "R1", "R2", "R3", "R4"}));
  const auto show = Run({"stat", "show", "3"});
  EXPECT_NE(show.out.find("FIO: R3\n"), std::string::npos) << show.out;
  // One of the first volume, one of the second, the store file's.
  const auto del = Run({"stat", "delete", "0", "3", "4"});
  ASSERT_EQ(del.exitCode, 0) << del.err;
  EXPECT_EQ(fios(), (std::vector<std::string>{"R1", "R2"}));
  const std::string out = (home_ / "out.txt").string();
  ASSERT_EQ(Run({"stat", "export", "--txt", out}).exitCode, 0);
  const std::string text = test::ReadFileBytes(out);
  EXPECT_NE(text.find("R1"), std::string::npos);
  EXPECT_NE(text.find("R2"), std::string::npos);
  ASSERT_EQ(Run({"stat", "clear"}).exitCode, 0);
  EXPECT_EQ(Run({"stat", "list", "--json"}).out, "[]\n");
  // clear also removes the sealed volumes' folder, not only the store file.
  EXPECT_FALSE(std::filesystem::exists(home_ / "Statistic.dat.volumes"));
}

// Options the model gives no meaning to are refused one by one, and a
// refused assignment saves none of the others given with it.
TEST_F(SettingsCommands, OptionsSetRefusesValuesOutsideTheModel) {
  // A known saved value, against which the refusals below must change nothing.
  ASSERT_EQ(Run({"options", "set", "BonusSystem=100"}).exitCode, 0);
  const struct {
    std::string assignment, message;
  } cases[] = {
      {"BonusSystem=0", "BonusSystem: 0 is out of range (1 or more"},
      {"BonusSystem=-500", "BonusSystem: -500 is out of range"},
      {"StatisticFile=", "StatisticFile: the statistics store needs a file name"},
      {"ShowPreMark=5", "ShowPreMark: expected true, false, 1 or 0, got '5'"},
      {"ShowPreMark=yes", "ShowPreMark: expected true, false, 1 or 0, got 'yes'"},
      {"TestSettings.QuestsCount=0", "QuestsCount: 0 is out of range"},
      {"GlobalTimeLimit=-2", "GlobalTimeLimit: -2 is out of range"},
      {"DefQuestPriority=11", "DefQuestPriority: 11 is out of range (1 to 10"},
      {"DefPackLevel=10", "DefPackLevel: 10 is out of range (0 stored to 9"},
      {"DefQuestType=4", "DefQuestType: 4 is out of range"},
      {"AnimateSpeed=256", "AnimateSpeed: 256 is out of range (0 to 255)"},
  };
  for (const auto& c : cases) {
    // Each bad value is paired with a valid LogoAdditionField change. That change must never reach
    // the archive.
    const auto r = Run({"options", "set", "LogoAdditionField=changed", c.assignment});
    EXPECT_EQ(r.exitCode, 1) << c.assignment;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  TGlobalOptions o;
  LoadOptions(o, Archive());
  EXPECT_EQ(o.BonusSystem, 100);
  EXPECT_EQ(o.LogoAdditionField, TGlobalOptions().LogoAdditionField);
  EXPECT_EQ(o.StatisticFile, "Statistic.dat");

  // The lowest accepted values: 1 for the counts, and 0 as a spelling of false.
  ASSERT_EQ(Run({"options", "set", "BonusSystem=1", "QuestsCount=1", "ShowPreMark=0"}).exitCode, 0);
  LoadOptions(o, Archive());
  EXPECT_EQ(o.BonusSystem, 1);
  EXPECT_EQ(o.TestSettings.QuestsCount, 1);
  EXPECT_FALSE(o.ShowPreMark);
}

// A suite folder that is a file is an error, whether it comes from --home
// or from ORVNET_HOME, for every command that uses the folder.
TEST(SuiteFolder, AFileInItsPlaceIsAnError) {
  test::TempDir dir;
  // An ordinary file stands where the suite folder should be.
  const std::string file = (dir / "home").string();
  test::WriteFileBytes(file, "not a folder");
  // One command per area that uses the folder. take and test check get the file as their own
  // arguments too, only so that they have something to open.
  const std::vector<std::vector<std::string>> commands = {{"options", "show"},
                                                          {"stat", "list"},
                                                          {"progid"},
                                                          {"keeper", "list"},
                                                          {"take", file, "--answers", file},
                                                          {"test", "check", file}};
  for (const auto& command : commands) {
    auto args = command;
    args.insert(args.end(), {"--home", file});
    auto r = RunOrvnet(args);
    EXPECT_EQ(r.exitCode, 1) << command[0];
    EXPECT_NE(r.err.find("--home " + file + " is a file, not a folder"), std::string::npos)
        << r.err;
    // A refused folder leaves standard output empty.
    EXPECT_TRUE(r.out.empty()) << r.out;

    ::setenv("ORVNET_HOME", file.c_str(), 1);
    // The variable set with setenv is inherited by the shell that std::system starts. It is unset
    // right after, so later runs do not see it. The message then names the suite folder instead of
    // --home.
    r = RunOrvnet(command);
    ::unsetenv("ORVNET_HOME");
    EXPECT_EQ(r.exitCode, 1) << command[0];
    EXPECT_NE(r.err.find("the suite folder " + file + " is a file, not a folder"),
              std::string::npos)
        << r.err;
  }
  // No command may have written over the file standing in the folder's place.
  EXPECT_EQ(test::ReadFileBytes(file), "not a folder");
}

}  // namespace
}  // namespace orv
