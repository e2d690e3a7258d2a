// orvnet --help, COMMAND --help and --version.

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <sstream>

#include "orvnet/RunOrvnet.h"
#include "support/TempDir.h"

namespace orv {
namespace {

using test::RunOrvnet;

// The command names as the tool's own usage lists them.
std::set<std::string> ListedCommands() {
  // The names start after a line that is exactly "commands:" and end at the first empty line after
  // it. The first word of each line is taken, and lines starting with '(' are notes, not commands.
  const auto r = RunOrvnet({"--help"});
  std::set<std::string> names;
  std::istringstream lines(r.out);
  bool inCommands = false;
  for (std::string line; std::getline(lines, line);) {
    if (line == "commands:") {
      inCommands = true;
      continue;
    }
    if (!inCommands || line.empty()) {
      if (inCommands) break;
      continue;
    }
    std::istringstream words(line);
    std::string name;
    words >> name;
    if (name.front() != '(') names.insert(name);  // not a note under a command
  }
  return names;
}

TEST(Usage, EveryCommandExplainsItselfAndDoesNothingElse) {
  const auto names = ListedCommands();
  for (const char* expected : {"keeper", "options", "progid", "question", "stat", "take", "test"})
    EXPECT_TRUE(names.contains(expected)) << expected;
  test::TempDir dir;
  for (const std::string& name : names) {
    // Given with the command's other arguments, --help still only explains.
    const auto r = RunOrvnet({name, "new", (dir / "made.ts2").string(), "--title", "T", "--home",
                              (dir / "home").string(), "--help"});
    EXPECT_EQ(r.exitCode, 0) << name << "\n" << r.err;
    // rfind at position 0 tests for a prefix: the output must begin with that command's usage
    // line.
    EXPECT_EQ(r.out.rfind("usage: orvnet " + name + " ", 0), 0u) << r.out;
    EXPECT_TRUE(r.err.empty()) << r.err;
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "made.ts2"));
  EXPECT_FALSE(std::filesystem::exists(dir / "home"));

  const auto all = RunOrvnet({"--help"});
  EXPECT_EQ(all.exitCode, 0);
  EXPECT_NE(all.out.find("--password-stdin"), std::string::npos) << all.out;
  // Running with no arguments is a usage error and exits with 2.
  EXPECT_EQ(RunOrvnet({}).exitCode, 2);
}

TEST(Usage, VersionIsTheProjectVersion) {
  const auto r = RunOrvnet({"--version"});
  EXPECT_EQ(r.exitCode, 0);
  // The output must be exactly one line of three dotted numbers.
  EXPECT_TRUE(std::regex_match(r.out, std::regex("orvnet [0-9]+\\.[0-9]+\\.[0-9]+\n"))) << r.out;
}

}  // namespace
}  // namespace orv
