// The suite written onto the user's desktop: the entries start the programs
// where they are (paths double-quoted as desktop files require), the
// type, icons and entries are the installed files, and a folder that cannot
// be written is reported.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "editing/DesktopEntries.h"
#include "support/EnvVar.h"
#include "support/TempDir.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

// Sets or clears an environment variable for one scope.
using test::EnvVar;

bool HasTool(const char* name) {
  return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// The value of `key` in an entry's text.
std::string Value(const std::string& entry, const std::string& key) {
  const std::string prefix = "\n" + key + "=";
  const std::size_t at = ("\n" + entry).find(prefix);
  if (at == std::string::npos) return "<none>";
  const std::size_t from = at + prefix.size() - 1;
  return entry.substr(from, entry.find('\n', from) - from);
}

TEST(DesktopExecArgument, QuotesAsTheSpecificationAsks) {
  struct Case {
    const char* argument;
    const char* written;
  } cases[] = {
      {"/usr/bin/kestrel", "/usr/bin/kestrel"},
      {"/opt/Программы/kestrel", "/opt/Программы/kestrel"},  // UTF-8 needs no quotes
      {"/home/ann/my tests/kestrel", "\"/home/ann/my tests/kestrel\""},
      {"/a/it's/kestrel", "\"/a/it's/kestrel\""},
      {"/a/$HOME/k", "\"/a/\\\\$HOME/k\""},                // \$ inside quotes, then \ escaped
      {"/a/say\"hi\"/k", "\"/a/say\\\\\"hi\\\\\"/k\""},    // \" likewise
      {"/a/back\\slash/k", "\"/a/back\\\\\\\\slash/k\""},  // four backslashes
      {"/a/`x`/k", "\"/a/\\\\`x\\\\`/k\""},
      {"/a/100%/k", "/a/100%%/k"},  // not a field code
      {"/a/50% off/k", "\"/a/50%% off/k\""},
      {"/a/x=y;z/k", "\"/a/x=y;z/k\""},
      // Cannot be written into an entry at all.
      {"/a/line\nbreak/k", ""},
      {"/a/tab\tk", ""},
      {"/a/\xC0\xC1/k", ""},  // not UTF-8
      {"/a/\xD0", ""},        // cut short
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(DesktopExecArgument(c.argument), c.written) << c.argument;
}

TEST(DesktopEntryFor, ReplacesTheProgramAndKeepsItsArguments) {
  const std::string entry = DesktopEntryFor(
      "[Desktop Entry]\nName=K\nTryExec=kestrel\nExec=kestrel %f\nIcon=orvnet-kestrel\n",
      "/my tests/bin/kestrel");
  EXPECT_EQ(entry,
            "[Desktop Entry]\nName=K\nTryExec=/my tests/bin/kestrel\n"
            "Exec=\"/my tests/bin/kestrel\" %f\nIcon=orvnet-kestrel\n");
  EXPECT_EQ(DesktopEntryFor("Exec=kestrel\n", "/bad\npath"), "");
}

// The compiled-in files are the repository's, byte for byte: nothing to keep
// in step by hand.
TEST(DesktopFiles, AreTheInstalledFiles) {
  std::size_t entries = 0;
  for (const TEmbeddedFile& file : DesktopFiles()) {
    SCOPED_TRACE(std::string(file.Name));
    EXPECT_EQ(ReadFileBytes(fs::path(ORV_DESKTOP_SHARE) / file.Name), file.Bytes);
    if (file.Name.substr(0, 13) == "applications/") ++entries;
  }
  std::size_t files = 0;
  for (const auto& f : fs::recursive_directory_iterator(ORV_DESKTOP_SHARE))
    if (f.is_regular_file()) ++files;
  EXPECT_EQ(files, DesktopFiles().size());
  EXPECT_EQ(entries, 5u);
}

class UserDesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(programs_);
    // Only two of the suite's programs are there, and nothing on the PATH.
    for (const char* name : {"kestrel", "halyard"}) {
      WriteFileBytes(programs_ / name, "#!/bin/sh\n");
      fs::permissions(programs_ / name, fs::perms(0755));
    }
  }
  std::string Entry(const char* name) { return ReadFileBytes(data_ / "applications" / name); }

  TempDir dir_;
  fs::path programs_ = dir_ / "Мои программы" / "orv net";
  fs::path data_ = dir_ / "data";
  EnvVar path_{"PATH", (dir_ / "empty").string() + ":/usr/bin:/bin"};
};

TEST_F(UserDesktop, WritesEntriesOfTheProgramsFoundWithTheTypeAndIcons) {
  EnvVar xdg("XDG_DATA_HOME", data_.string());
  EXPECT_EQ(UserDataFolder(), data_.string() + "/");
  TDesktopEntriesReport report;
  ASSERT_TRUE(WriteUserDesktopEntries(programs_.string(), report)) << report.Error;
  EXPECT_EQ(report.Error, "");

  const std::string kestrel = (programs_ / "kestrel").string();
  const std::string k = Entry("orvnet-kestrel.desktop");
  EXPECT_EQ(Value(k, "Exec"), "\"" + kestrel + "\" %f");
  EXPECT_EQ(Value(k, "TryExec"), kestrel);
  EXPECT_EQ(Value(k, "MimeType"), "application/x-orvnet-test;");
  EXPECT_EQ(Value(Entry("orvnet-halyard.desktop"), "Exec"),
            "\"" + (programs_ / "halyard").string() + "\"");
  for (const char* missing :
       {"orvnet-editor.desktop", "orvnet-wren.desktop", "orvnet-statistic.desktop"})
    EXPECT_FALSE(fs::exists(data_ / "applications" / missing)) << missing;
  EXPECT_EQ(report.LeftOut, (std::vector<std::string>{"orvnet-editor", "statistic", "wren"}));

  // The type and the icons as installed.
  for (const TEmbeddedFile& file : DesktopFiles()) {
    if (file.Name.substr(0, 13) == "applications/") continue;
    EXPECT_EQ(ReadFileBytes(data_ / file.Name), file.Bytes) << file.Name;
  }
  EXPECT_TRUE(fs::exists(data_ / "icons/hicolor/scalable/mimetypes/application-x-orvnet-test.svg"));

  if (HasTool("desktop-file-validate")) {
    for (const char* name : {"orvnet-kestrel.desktop", "orvnet-halyard.desktop"}) {
      const std::string command =
          "desktop-file-validate '" + (data_ / "applications" / name).string() + "' 2>&1";
      EXPECT_EQ(std::system(command.c_str()), 0) << name;
    }
  }
  // The databases were refreshed: the desktop knows the type and its program.
  if (HasTool("update-mime-database")) {
    EXPECT_NE(ReadFileBytes(data_ / "mime/globs2").find("application/x-orvnet-test:*.ts2"),
              std::string::npos);
  }
  if (HasTool("update-desktop-database")) {
    EXPECT_NE(ReadFileBytes(data_ / "applications/mimeinfo.cache")
                  .find("application/x-orvnet-test=orvnet-kestrel.desktop;"),
              std::string::npos);
  }
  EXPECT_TRUE(report.Warnings.empty());

  // Written again (the suite moved): the entries follow, nothing else changes.
  const fs::path moved = dir_ / "moved";  // no space: no quotes
  fs::rename(programs_, moved);
  ASSERT_TRUE(WriteUserDesktopEntries(moved.string(), report, data_.string()));
  EXPECT_EQ(Value(Entry("orvnet-kestrel.desktop"), "Exec"), (moved / "kestrel").string() + " %f");
  // A program gone since: its entry goes too, the others stay.
  fs::remove(moved / "halyard");
  ASSERT_TRUE(WriteUserDesktopEntries(moved.string(), report, data_.string()));
  EXPECT_FALSE(fs::exists(data_ / "applications/orvnet-halyard.desktop"));
  EXPECT_TRUE(fs::exists(data_ / "applications/orvnet-kestrel.desktop"));
}

TEST_F(UserDesktop, AProgramPathThatAnEntryCannotHoldIsLeftOut) {
  const fs::path odd = dir_ / "bad\nname";
  fs::create_directories(odd);
  fs::copy_file(programs_ / "kestrel", odd / "kestrel");
  TDesktopEntriesReport report;
  ASSERT_TRUE(WriteUserDesktopEntries(odd.string(), report, data_.string())) << report.Error;
  EXPECT_FALSE(fs::exists(data_ / "applications/orvnet-kestrel.desktop"));
  EXPECT_EQ(report.LeftOut.size(), 5u);
}

TEST_F(UserDesktop, AFolderThatCannotBeWrittenIsReported) {
  // A file where a folder must go: refused even to the superuser.
  fs::create_directories(data_);
  WriteFileBytes(data_ / "icons", "not a folder");
  TDesktopEntriesReport report;
  EXPECT_FALSE(WriteUserDesktopEntries(programs_.string(), report, data_.string()));
  EXPECT_NE(report.Error.find("icons"), std::string::npos) << report.Error;
  EXPECT_FALSE(fs::exists(data_ / "applications"));  // no entry names a missing icon
  // The text for a message.
  EnvVar xdg("XDG_DATA_HOME", data_.string());
  std::string error;
  EXPECT_FALSE(WriteUserDesktopEntries(programs_.string(), error));
  EXPECT_EQ(error, report.Error);
}

TEST_F(UserDesktop, AReadOnlyFolderIsReported) {
  if (::geteuid() == 0) GTEST_SKIP() << "the superuser writes into read-only folders";
  const fs::path locked = dir_ / "locked";
  fs::create_directories(locked);
  fs::permissions(locked, fs::perms(0555));
  TDesktopEntriesReport report;
  EXPECT_FALSE(WriteUserDesktopEntries(programs_.string(), report, locked.string()));
  EXPECT_NE(report.Error.find(locked.string()), std::string::npos) << report.Error;
  fs::permissions(locked, fs::perms(0755));
}

}  // namespace
}  // namespace orv
