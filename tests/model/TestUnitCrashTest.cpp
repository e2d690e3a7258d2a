// A writer killed at any moment leaves a whole test: a child process keeps
// changing a test, the parent kills it (SIGKILL) after a random number of
// completed changes, then opens the test and reads every question back.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "model/FileLock.h"
#include "model/Random.h"
#include "model/TestUnit.h"
#include "support/TempDir.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

// A question's attachment content follows from its text, so a reader can
// tell a whole attachment from a broken or mixed-up one.
std::string AttachmentFor(const std::string& text, std::size_t size) {
  std::string s;
  while (s.size() < size) s += text + ";";
  s.resize(size);
  return s;
}

TTestQuestion QuestionNumber(long n, const fs::path& scratch, RandomSource& rng) {
  TTestQuestion q;
  q.Text = "Q" + std::to_string(n);
  q.Priority = 2;
  for (int i = 0; i < 3; ++i) {
    TTestAnswer a;
    a.Text = q.Text + "/" + std::to_string(i);
    a.Prior = static_cast<std::int8_t>(i);
    q.Answers.push_back(a);
  }
  if (rng.Below(3) != 0) {
    const fs::path file = scratch / ("a" + std::to_string(n) + ".bmp");
    WriteFileBytes(file, AttachmentFor(q.Text, 1000 + rng.Below(300000)));
    q.AttachFile = file.string();
  }
  return q;
}

// The child: changes the test forever, one byte on the pipe per change.
[[noreturn]] void Mutate(const std::string& path, const fs::path& scratch, int round, int out) {
  TZipTest zt;
  zt.ShowDisabled = true;
  zt.SetTempBase(scratch.string());
  RandomSource rng(static_cast<std::uint64_t>(round) * 7919 + 1);
  Rng().Seed(static_cast<std::uint64_t>(round));
  if (!zt.Open(path, "pw")) _exit(3);
  long next = static_cast<long>(round) * 100000;
  for (;;) {
    const int count = zt.QuestCount();
    const int pick = static_cast<int>(rng.Below(10));
    if (pick < 3 || count < 3) {
      zt.InsertQuestion(QuestionNumber(next++, scratch, rng),
                        static_cast<int>(rng.Below(count + 1)));
    } else if (pick < 5) {
      zt.WriteQuestion(static_cast<int>(rng.Below(count)), QuestionNumber(next++, scratch, rng));
    } else if (pick == 5 && count > 4) {
      zt.DeleteQuestion(static_cast<int>(rng.Below(count)));
    } else if (pick == 6) {
      zt.MoveQuestion(static_cast<int>(rng.Below(count)), static_cast<int>(rng.Below(count)));
    } else if (pick == 7) {
      const int i = static_cast<int>(rng.Below(count));
      zt.SetQuestionEnabled(i, !zt.IsQuestionEnabled(i));
    } else if (pick == 8) {
      TTestSettings s;
      s.QuestsCount = static_cast<std::int32_t>(rng.Below(100));
      zt.WriteSettings(s);
    } else if (!zt.Repack("pw", static_cast<int>(rng.Below(10)))) {
      _exit(4);
    }
    if (zt.LastError() != zeNone) _exit(5);
    const char done = '.';
    if (write(out, &done, 1) != 1) _exit(6);
  }
}

TEST(TZipTestCrash, AKilledWriterAlwaysLeavesAWholeTest) {
  TempDir dir;
  const std::string path = (dir / "crash.ts2").string();
  const fs::path scratch = dir.path() / "scratch";
  fs::create_directories(scratch);
  {
    TZipTest zt;
    zt.SetTempBase(scratch.string());
    ASSERT_TRUE(zt.CreateNew(path, "pw"));
    ASSERT_TRUE(zt.Open(path, "pw"));
    RandomSource rng(1);
    for (long n = 1; n <= 5; ++n) zt.AddQuestion(QuestionNumber(n, scratch, rng));
    ASSERT_EQ(zt.QuestCount(), 5);
  }
  RandomSource rng(2026);
  constexpr int kRounds = 40;
  int changesSeen = 0;
  for (int round = 1; round <= kRounds; ++round) {
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(pipeFds[0]);
      Mutate(path, scratch, round, pipeFds[1]);
    }
    close(pipeFds[1]);
    // Let it finish a random number of changes; it is then in the middle of
    // the next one (or just between two) when it dies.
    const unsigned wanted = rng.Below(6);
    unsigned seen = 0;
    char c;
    while (seen < wanted && read(pipeFds[0], &c, 1) == 1) ++seen;
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    close(pipeFds[0]);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "round " << round << ": the writer failed by itself, exit " << WEXITSTATUS(status);
    changesSeen += static_cast<int>(seen);

    TZipTest reader;
    reader.ShowDisabled = true;
    reader.ExtractAttaches = true;
    reader.CleanTempOnRead = true;
    reader.SetTempBase((dir.path() / "readtmp").string());
    ASSERT_TRUE(reader.Open(path, "pw"))
        << "round " << round << " code " << int(reader.LastError());
    ASSERT_GE(reader.QuestCount(), 3);
    for (int i = 0; i < reader.QuestCount(); ++i) {
      TTestQuestion q;
      reader.ReadQuestion(i, q);
      ASSERT_EQ(reader.LastError(), zeNone) << "round " << round << " question " << i;
      ASSERT_EQ(q.Answers.size(), 3u);
      EXPECT_EQ(q.Answers[2].Text, q.Text + "/2");
      if (q.AttachFile != kNoAttachFile) {
        const std::string bytes = ReadFileBytes(q.AttachFile);
        EXPECT_EQ(bytes, AttachmentFor(q.Text, bytes.size())) << "round " << round;
      }
    }
    TTestSettings s;
    reader.ReadSettings(s);
    EXPECT_EQ(reader.LastError(), zeNone);
    // At most the killed writer's own temporary file is left beside the test.
    int temporaries = 0;
    for (const auto& f : fs::directory_iterator(dir.path()))
      if (f.path().filename().string().rfind(".crash.ts2.", 0) == 0 &&
          f.path() != FileLock::LockFileOf(dir / "crash.ts2"))
        ++temporaries;
    EXPECT_LE(temporaries, 1) << "round " << round;
  }
  EXPECT_GT(changesSeen, kRounds);  // the children did get work done
}

}  // namespace
}  // namespace orv
