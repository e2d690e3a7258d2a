/*
 * Checks how FindSuiteProgram locates another program of the suite and how OwnProgramFolder names
 * the running executable's folder. The first test builds fake programs in a temporary tree: an
 * installed bin folder, a build tree with one folder per program, and a folder on PATH. It then
 * expects the lookup to try the given folder first, then a sibling folder of the build tree named
 * after the program, then PATH. Files without execute permission and names that hold a path are
 * not found.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "editing/SuitePrograms.h"
#include "support/EnvVar.h"
#include "support/TempDir.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

// Writes a two-byte-line shell script. With executable false only owner read is set, so a lookup
// that requires execute permission must pass the file over.
void MakeProgram(const fs::path& file, bool executable = true) {
  fs::create_directories(file.parent_path());
  test::WriteFileBytes(file, "#!/bin/sh\n");
  fs::permissions(file, executable ? fs::perms::owner_all : fs::perms::owner_read);
}

TEST(SuiteProgramsTest, FindsBesideThenInTheBuildTreeThenOnThePath) {
  test::TempDir dir;
  const fs::path installed = dir.path() / "bin";
  const fs::path build = dir.path() / "build" / "src";
  const fs::path onPath = dir.path() / "path";
  MakeProgram(installed / "kestrel");
  MakeProgram(build / "editor" / "orvnet-editor");
  MakeProgram(build / "kestrel" / "kestrel");
  MakeProgram(onPath / "halyard");
  MakeProgram(onPath / "wren", false);  // not executable: not a program
  // PATH has a relative entry before onPath; halyard and wren exist only under onPath, so they can
  // be reached only through PATH.
  const test::EnvVar path("PATH", "relative/dir:" + onPath.string());

  const std::string bin = installed.string() + "/";
  const std::string editorFolder = (build / "editor").string() + "/";
  EXPECT_EQ(FindSuiteProgram(kKestrelProgram, bin), (installed / "kestrel").string());
  // From the Editor's build folder, Kestrel is in its own folder beside it.
  EXPECT_EQ(FindSuiteProgram(kKestrelProgram, editorFolder),
            (build / "kestrel" / "kestrel").string());
  // Works the other way round as well: from the Kestrel build folder the Editor is found in its
  // sibling "editor" folder.
  EXPECT_EQ(FindSuiteProgram(kEditorProgram, (build / "kestrel").string() + "/"),
            (build / "editor" / "orvnet-editor").string());
  EXPECT_EQ(FindSuiteProgram(kHalyardProgram, bin), (onPath / "halyard").string());
  // wren sits on PATH but is only readable, so the result is empty rather than its path.
  EXPECT_EQ(FindSuiteProgram(kWrenProgram, bin), "");
  // With an empty folder and no such program anywhere in the tree or on PATH, the result is empty.
  EXPECT_EQ(FindSuiteProgram(kStatisticProgram, ""), "");
  // A name is never a path.
  EXPECT_EQ(FindSuiteProgram("../bin/kestrel", editorFolder), "");
}

// The folder must end with '/' and hold this test's own binary, so the expectation depends on the
// build naming the executable editing_SuiteProgramsTest.
TEST(SuiteProgramsTest, OwnFolderIsTheRunningExecutables) {
  const std::string folder = OwnProgramFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), '/');
  EXPECT_TRUE(fs::exists(folder + "editing_SuiteProgramsTest"));
}

}  // namespace
}  // namespace orv
