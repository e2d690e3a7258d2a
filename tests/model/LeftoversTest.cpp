// What killed processes and damaged files leave beside kept files: the
// temporaries of a process that no longer runs go the next time the folder
// is written, those of a running process never; copies of a damaged file
// are kept to the newest few.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "model/AtomicFile.h"
#include "model/FileLock.h"
#include "model/Leftovers.h"
#include "support/FixedClock.h"
#include "support/TempDir.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

std::set<std::string> Names(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// A child that starts to replace `target` (its temporary written, not yet
// renamed in) and then waits to be killed. Returns once the temporary is
// there.
pid_t HalfWayWriter(const fs::path& target) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    AtomicFile file;
    if (!file.Begin(target) || !file.Write(std::string(100000, 'x')) || !file.WriteAt(0, "y"))
      _exit(3);
    // The lock a change of the temporary would take, as an import's does.
    FileLock lock;
    lock.Lock(OwnedTemporaryBeside(target, "import"), FileLock::Exclusive);
    if (write(fds[1], "w", 1) != 1) _exit(4);
    for (;;) pause();
  }
  close(fds[1]);
  char c;
  const bool started = pid > 0 && read(fds[0], &c, 1) == 1;
  close(fds[0]);
  return started ? pid : -1;
}

TEST(Leftovers, AKilledWritersTemporariesGoWhenTheFolderIsNextWritten) {
  const struct {
    const char* name;
    int signal;
  } cases[] = {{"SIGKILL", SIGKILL}, {"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}};
  for (const auto& c : cases) {
    TempDir dir;
    WriteFileBytes(dir / "kept.dat", "old");
    WriteFileBytes(dir / ".kept.dat.lock", "");
    WriteFileBytes(dir / ".profile", "someone's own hidden file");
    const std::set<std::string> before = Names(dir.path());

    const pid_t killed = HalfWayWriter(dir / "kept.dat");
    ASSERT_GT(killed, 0) << c.name;
    ASSERT_EQ(kill(killed, c.signal), 0);
    int status = 0;
    ASSERT_EQ(waitpid(killed, &status, 0), killed);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << c.name;
    const std::set<std::string> left = Names(dir.path());
    ASSERT_GT(left.size(), before.size()) << c.name << ": the writer left nothing to clean up";

    // A writer still at work in the same folder.
    const pid_t running = HalfWayWriter(dir / "other.dat");
    ASSERT_GT(running, 0);
    std::set<std::string> runningFiles = Names(dir.path());
    for (const std::string& name : left) runningFiles.erase(name);
    ASSERT_FALSE(runningFiles.empty());

    ASSERT_TRUE(WriteFileAtomic(dir / "kept.dat", "new")) << c.name;
    std::set<std::string> expected = before;
    expected.insert(runningFiles.begin(), runningFiles.end());
    EXPECT_EQ(Names(dir.path()), expected) << c.name;
    EXPECT_EQ(ReadFileBytes(dir / "kept.dat"), "new");

    kill(running, SIGKILL);
    waitpid(running, &status, 0);
  }
}

TEST(Leftovers, AnOwnerIsTheProcessAndWhenItStarted) {
  TempDir dir;
  const fs::path mine = OwnedTemporaryBeside(dir / "a.ts2", "tmp");
  pid_t pid = 0;
  std::uint64_t start = 0;
  ASSERT_TRUE(OwnerOfTemporary(mine.filename().string(), pid, start));
  ASSERT_EQ(pid, getpid());
  if (start == 0) GTEST_SKIP() << "no /proc here: process start times are unknown";
  EXPECT_TRUE(ProcessRunning(pid, start));

  // A child killed but not yet waited for, then waited for: gone either way.
  const pid_t child = fork();
  if (child == 0)
    for (;;) pause();
  ASSERT_GT(child, 0);
  EXPECT_TRUE(ProcessRunning(child, 0));
  kill(child, SIGKILL);
  siginfo_t info{};
  ASSERT_EQ(waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT), 0);
  EXPECT_FALSE(ProcessRunning(child, 0)) << "a killed child not yet waited for";
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_FALSE(ProcessRunning(child, 0));

  struct Case {
    std::string name;
    bool removed;
  };
  const std::string self = std::to_string(getpid());
  const std::string dead = std::to_string(child);
  const Case cases[] = {
      {".orvtmp-" + self + "-" + std::to_string(start) + "-7-tmp.a.ts2", false},
      {".orvtmp-" + self + "-" + std::to_string(start + 1) + "-7-tmp.a.ts2", true},  // pid reused
      {".orvtmp-" + dead + "-" + std::to_string(start) + "-1-import.a.ts2", true},
      {"..orvtmp-" + dead + "-" + std::to_string(start) + "-1-import.a.ts2.lock", true},
      {"..orvtmp-" + self + "-" + std::to_string(start) + "-1-import.a.ts2.lock", false},
      {".orvtmp-" + dead + "-x-1-import.a.ts2", false},  // not a name this suite makes
      {"orvtmp-" + dead + "-1-1-import.a.ts2", false},
      {".a.ts2.lock", false},
      {"a.ts2", false},
  };
  for (const Case& c : cases) WriteFileBytes(dir / c.name, "x");
  fs::create_directory(dir / (".orvtmp-" + dead + "-1-1-tmp.folder"));
  EXPECT_EQ(RemoveDeadTemporaries(dir.path()), 3);
  for (const Case& c : cases) EXPECT_EQ(fs::exists(dir / c.name), !c.removed) << c.name;
  EXPECT_TRUE(fs::is_directory(dir / (".orvtmp-" + dead + "-1-1-tmp.folder")));
}

TEST(Leftovers, DamagedCopiesAreKeptToTheNewestThree) {
  TempDir dir;
  const fs::path file = dir / "Statistic.dat";
  test::FixedClock clock({2026, 12, 13, 10, 0, 0, 0});
  std::vector<std::string> made;
  for (int n = 0; n < 6; ++n) {
    WriteFileBytes(file, "state " + std::to_string(n));
    // Two copies in one second, then a minute later.
    clock.now.Minute = n / 2;
    const std::string copy = n % 3 == 2 ? MoveAside(file) : CopyAside(file);
    ASSERT_FALSE(copy.empty()) << n;
    made.push_back(copy);
  }
  WriteFileBytes(dir / "Statistic.dat.damaged-notastamp", "not a copy");
  WriteFileBytes(dir / "Other.dat.damaged-20261213-100000", "another file's copy");

  const std::vector<fs::path> copies = DamagedCopiesOf(file);
  ASSERT_EQ(copies.size(), kKeptDamagedCopies);
  // Newest first: the last three made.
  for (std::size_t i = 0; i < copies.size(); ++i) {
    EXPECT_EQ(copies[i].string(), made[made.size() - 1 - i]) << i;
    EXPECT_EQ(ReadFileBytes(copies[i]), "state " + std::to_string(made.size() - 1 - i));
  }
  EXPECT_EQ(made[5], file.string() + ".damaged-20261213-100200-2");
  EXPECT_TRUE(fs::exists(dir / "Statistic.dat.damaged-notastamp"));
  EXPECT_TRUE(fs::exists(dir / "Other.dat.damaged-20261213-100000"));

  // A copy made while the clock stands earlier than the kept ones still
  // stays: the oldest of the others goes instead.
  clock.now.Minute = 0;
  WriteFileBytes(file, "state 6");
  const std::string early = CopyAside(file);
  ASSERT_FALSE(early.empty());
  EXPECT_TRUE(fs::exists(early));
  EXPECT_EQ(DamagedCopiesOf(file).size(), kKeptDamagedCopies);
  EXPECT_FALSE(fs::exists(made[3]));
}

}  // namespace
}  // namespace orv
