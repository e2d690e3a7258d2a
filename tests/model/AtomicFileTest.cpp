// Atomic replacement of kept files: what the replaced file was (its mode, a
// link pointing at it) survives the replacement.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "model/AtomicFile.h"
#include "model/ZipArchive.h"
#include "support/TempDir.h"

namespace orv {
namespace {

using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;
namespace fs = std::filesystem;

mode_t ModeOf(const fs::path& file) {
  struct stat st {};
  EXPECT_EQ(::stat(file.c_str(), &st), 0) << file;
  return st.st_mode & 07777;
}

struct ReplaceCase {
  const char* name;
  mode_t mode;
  bool throughLink;  // the program is given a symbolic link to the file
  bool relativeLink;
};

class AtomicReplace : public ::testing::TestWithParam<ReplaceCase> {};

// Both ways a kept file is replaced: a whole new content, and an archive
// rewritten by the container's writer.
TEST_P(AtomicReplace, KeepsTheModeAndReplacesWhatALinkPointsAt) {
  const ReplaceCase& c = GetParam();
  TempDir dir;
  fs::create_directory(dir / "real");
  const fs::path file = dir / "real" / "c.ts2";
  WriteFileBytes(file, "old");
  ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
  fs::path given = file;
  if (c.throughLink) {
    given = dir / "link.ts2";
    fs::create_symlink(c.relativeLink ? fs::path("real/c.ts2") : file, given);
  }

  ASSERT_TRUE(WriteFileAtomic(given, "new"));
  EXPECT_EQ(ReadFileBytes(file), "new");
  EXPECT_EQ(ModeOf(file), c.mode);

  ZipWriter writer;
  ASSERT_EQ(writer.Begin(given), ZipResult::Ok);
  ASSERT_EQ(writer.Add("a.txt", "text", "pw", 6), ZipResult::Ok);
  ASSERT_EQ(writer.Commit(""), ZipResult::Ok);
  ZipReader reader;
  EXPECT_EQ(reader.Open(file), ZipResult::Ok);
  EXPECT_EQ(ModeOf(file), c.mode);

  if (c.throughLink) {
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(given)));
    EXPECT_TRUE(fs::equivalent(given, file));
  }
  // No temporary file is left in either folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "real"), fs::directory_iterator()), 1);
}

INSTANTIATE_TEST_SUITE_P(Targets, AtomicReplace,
                         ::testing::Values(ReplaceCase{"shared0660", 0660, false, false},
                                           ReplaceCase{"private0640", 0640, false, false},
                                           ReplaceCase{"owner0600", 0600, false, false},
                                           ReplaceCase{"absoluteLink0640", 0640, true, false},
                                           ReplaceCase{"relativeLink0660", 0660, true, true}),
                         [](const ::testing::TestParamInfo<ReplaceCase>& param) {
                           return std::string(param.param.name);
                         });

TEST(AtomicReplace, ANewFileFollowsTheUmask) {
  TempDir dir;
  const mode_t old = ::umask(027);
  const bool written = WriteFileAtomic(dir / "n.bin", "x");
  ::umask(old);
  ASSERT_TRUE(written);
  EXPECT_EQ(ModeOf(dir / "n.bin"), 0640u);
}

TEST(AtomicReplace, ADanglingLinkGetsItsFileCreated) {
  TempDir dir;
  fs::create_symlink(dir / "absent.dat", dir / "link.dat");
  ASSERT_TRUE(WriteFileAtomic(dir / "link.dat", "first"));
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir / "link.dat")));
  EXPECT_EQ(ReadFileBytes(dir / "absent.dat"), "first");
}

}  // namespace
}  // namespace orv
