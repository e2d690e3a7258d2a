// Readers beside a writer: while another process keeps switching questions
// off and on (each change appended, and now and then the whole file
// rewritten and renamed over the old one), a reader that opened the test
// reads every question, every attachment, the settings and the title of the
// test it opened, with no error.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "model/Random.h"
#include "model/TestUnit.h"
#include "support/TempDir.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

constexpr int kQuestions = 10;

TTestQuestion QuestionNumber(int n, const fs::path& scratch) {
  TTestQuestion q;
  q.Text = "Q" + std::to_string(n);
  q.Priority = 2;
  for (int i = 0; i < 2; ++i) {
    TTestAnswer a;
    a.Text = q.Text + "/" + std::to_string(i);
    a.Prior = static_cast<std::int8_t>(i);
    q.Answers.push_back(a);
  }
  if (n % 2 == 0) {
    const fs::path file = scratch / ("a" + std::to_string(n) + ".bmp");
    WriteFileBytes(file, std::string(2000 + n, static_cast<char>('a' + n)));
    q.AttachFile = file.string();
  }
  return q;
}

// The writer: switches the questions off and on in turn until it is killed.
// Its first change is told through `started`.
[[noreturn]] void FlipForEver(const std::string& path, const fs::path& scratch, int started) {
  TZipTest zt;
  zt.ShowDisabled = true;
  zt.SetTempBase(scratch.string());
  if (!zt.Open(path, "pw")) _exit(3);
  for (long n = 0;; ++n) {
    const int i = static_cast<int>(n % kQuestions);
    zt.SetQuestionEnabled(i, !zt.IsQuestionEnabled(i));
    if (zt.LastError() != zeNone) _exit(4);
    if (n == 0 && write(started, "s", 1) != 1) _exit(5);
  }
}

// Kills the writer however the test ends, and says whether it was still
// running when it was killed (it never failed by itself).
class Writer {
 public:
  explicit Writer(pid_t pid) : pid_(pid) {}
  ~Writer() { Stop(); }
  bool Stop() {
    if (pid_ <= 0) return ranToTheEnd_;
    kill(pid_, SIGKILL);
    int status = 0;
    ranToTheEnd_ =
        waitpid(pid_, &status, 0) == pid_ && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    pid_ = -1;
    return ranToTheEnd_;
  }

 private:
  pid_t pid_;
  bool ranToTheEnd_ = false;
};

struct FileStamp {
  ino_t ino = 0;
  off_t size = 0;
  timespec mtime{};
};

FileStamp StampOf(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return {st.st_ino, st.st_size, st.st_mtim};
}

bool Differ(const FileStamp& a, const FileStamp& b) {
  return a.ino != b.ino || a.size != b.size || a.mtime.tv_sec != b.mtime.tv_sec ||
         a.mtime.tv_nsec != b.mtime.tv_nsec;
}

TEST(TZipTestReaders, AReaderSeesTheTestItOpenedWhileAWriterSwitchesQuestions) {
  TempDir dir;
  const std::string path = (dir / "busy.ts2").string();
  const fs::path scratch = dir.path() / "scratch";
  fs::create_directories(scratch);
  {
    TZipTest zt;
    zt.SetTempBase(scratch.string());
    ASSERT_TRUE(zt.CreateNew(path, "pw"));
    ASSERT_TRUE(zt.Open(path, "pw"));
    ASSERT_TRUE(zt.SetCaption("Busy"));
    for (int n = 0; n < kQuestions; ++n) zt.AddQuestion(QuestionNumber(n, scratch));
    ASSERT_EQ(zt.LastError(), zeNone);
  }
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(pipeFds[0]);
    FlipForEver(path, scratch, pipeFds[1]);
  }
  Writer writer(child);
  close(pipeFds[1]);
  char c;
  ASSERT_EQ(read(pipeFds[0], &c, 1), 1) << "the writer made no change";
  close(pipeFds[0]);

  const fs::path exported = dir.path() / "exported";
  fs::create_directories(exported);
  // Each round opens the test, waits until the writer has changed the file
  // since, and then reads all of it: the list it opened must still hold.
  constexpr int kRounds = 40;
  for (int round = 0; round < kRounds; ++round) {
    TZipTest reader;
    reader.ShowDisabled = round % 2 == 0;  // the editor's and exports' list, then the testers'
    reader.ExtractAttaches = true;
    reader.CleanTempOnRead = true;
    reader.SetTempBase((dir.path() / "readtmp").string());
    ASSERT_TRUE(reader.Open(path, "pw")) << "round " << round;
    const FileStamp opened = StampOf(path);
    bool changed = false;
    for (int wait = 0; wait < 100000 && !changed; ++wait) {
      changed = Differ(StampOf(path), opened);
      if (!changed) sched_yield();
    }
    ASSERT_TRUE(changed) << "the writer stopped changing the test";

    const int count = reader.QuestCount();
    if (reader.ShowDisabled) {
      ASSERT_EQ(count, kQuestions);
    }
    for (int i = 0; i < count; ++i) {
      TTestQuestion q;
      reader.ReadQuestion(i, q);
      ASSERT_EQ(reader.LastError(), zeNone)
          << "round " << round << " question " << i << ": " << reader.LastErrorDetail();
      const int n = std::stoi(q.Text.substr(1));
      if (n % 2 == 0) {
        EXPECT_EQ(ReadFileBytes(q.AttachFile), std::string(2000 + n, static_cast<char>('a' + n)));
      }
    }
    // Read in pairs, as exports and "test show" read.
    int seen = 0;
    reader.ReadQuestions(0, count, [&](int index, TTestQuestion& q) {
      EXPECT_EQ(reader.LastError(), zeNone)
          << "round " << round << " question " << index << ": " << reader.LastErrorDetail();
      EXPECT_EQ(q.Answers.size(), 2u);
      ++seen;
      return true;
    });
    EXPECT_EQ(seen, count);
    reader.ExtractAttachmentsTo(exported.string());
    EXPECT_EQ(reader.LastError(), zeNone) << "round " << round << ": " << reader.LastErrorDetail();
    EXPECT_EQ(reader.GetCaption(), "Busy");
    EXPECT_TRUE(reader.VerifyEntries().empty()) << "round " << round;
  }

  EXPECT_TRUE(writer.Stop()) << "the writer failed by itself";
}

}  // namespace
}  // namespace orv
