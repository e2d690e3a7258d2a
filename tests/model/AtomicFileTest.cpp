// Atomic replacement of kept files: what the replaced file was (its mode, a
// link pointing at it) survives the replacement.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "model/AtomicFile.h"
#include "model/FileLock.h"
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

// The private folder's new files are the user's alone, however the folder is
// named; its subfolders and every other folder follow the umask.
TEST(PrivateFolder, NewFilesDirectlyInItAreTheUsersAlone) {
  TempDir dir;
  fs::create_directories(dir / "private" / "sub");
  fs::create_directories(dir / "public");
  fs::create_symlink(dir / "private", dir / "link");
  const mode_t old = ::umask(022);
  SetPrivateFolder(dir / "link" / "." / "");
  struct Case {
    fs::path file;
    mode_t mode;
  } cases[] = {
      {dir / "private" / "ORVNet.cin", 0600},
      {dir / "link" / "kptank.bin", 0600},
      {dir / "private" / "sub" / "test.ts2", 0644},
      {dir / "public" / "Statistic.dat", 0644},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file.string());
    ASSERT_TRUE(WriteFileAtomic(c.file, "x"));
    EXPECT_EQ(ModeOf(c.file), c.mode);
    // The lock companion beside it is as private as the file.
    { FileLock lock(c.file, FileLock::Exclusive); }
    EXPECT_EQ(ModeOf(FileLock::LockFileOf(c.file)), c.mode);
  }
  // Replacing keeps the mode the file has, private folder or not.
  ASSERT_EQ(::chmod((dir / "private" / "ORVNet.cin").c_str(), 0644), 0);
  ASSERT_TRUE(WriteFileAtomic(dir / "private" / "ORVNet.cin", "y"));
  EXPECT_EQ(ModeOf(dir / "private" / "ORVNet.cin"), 0644u);
  // No private folder: everything follows the umask.
  SetPrivateFolder("");
  ASSERT_TRUE(WriteFileAtomic(dir / "private" / "Wren.ini", "x"));
  ::umask(old);
  EXPECT_EQ(ModeOf(dir / "private" / "Wren.ini"), 0644u);
}

}  // namespace
}  // namespace orv
