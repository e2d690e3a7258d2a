// The server reading a real test archive, the client receiving its questions.

#include <gtest/gtest.h>

#include <filesystem>

#include "NetLoop.h"
#include "model/Cp1251.h"
#include "model/TestUnit.h"
#include "net/ClientTransferer.h"
#include "net/ServerTransferer.h"
#include "support/TempDir.h"

namespace orv {
namespace {

using namespace orv::literals;
namespace fs = std::filesystem;

// The first question carries a picture attachment and its second answer a sound attachment; the
// second question has none. The client must receive both files byte for byte.
TEST(ArchiveDialogue, QuestionsTravelWithTheirAttachmentFiles) {
  test::TempDir dir;
  const std::string archive = (dir / "t.ts2").string();
  {
    TZipTest zt;
    // The zip test is given the temp directory as its temp base.
    zt.SetTempBase(dir.path().string());
    ASSERT_TRUE(zt.CreateNew(archive, "secret"));
    ASSERT_TRUE(zt.SetCaption("Физика"_w));
    TTestQuestion q;
    q.Text = "Что на рисунке?"_w;
    q.Answers.resize(2);
    q.Answers[0].Text = "Маятник"_w;
    q.Answers[0].Prior = 1;
    q.Answers[1].Text = "Пружина"_w;
    test::WriteFileBytes(dir / "picture.jpg", test::Pattern(2500));
    test::WriteFileBytes(dir / "sound.wav", test::Pattern(10, 3));
    q.AttachFile = (dir / "picture.jpg").string();
    q.Answers[1].AttachFile = (dir / "sound.wav").string();
    zt.AddQuestion(q);
    ASSERT_EQ(zt.LastError(), zeNone);
    TTestQuestion plain;
    plain.Text = "Второй"_w;
    zt.AddQuestion(plain);
    ASSERT_EQ(zt.LastError(), zeNone);
  }

  test::NetLoop loop;
  TServerTransferer server(nullptr);
  // The server offers one test: this archive, opened with the password it was created with.
  server.NetSettings.Tests.push_back({std::string("Физика"_w), "", archive, "secret"});
  // It asks for 5 questions, but the archive holds 2, so both the client's count and the one
  // OnTestChosen reports come out as 2.
  server.DefaultSettings.QuestsCount = 5;
  server.DefaultSettings.QuestsByOrder = true;
  fs::create_directories(dir / "server");
  server.SetWorkDir((dir / "server").string());
  std::vector<std::string> chosen;
  server.OnTestChosen = [&](TConnection, const std::string& file, const std::string& title,
                            const std::string&, int count) {
    chosen.push_back(file + "|" + title + "|" + std::to_string(count));
  };
  TClientTransferer client(nullptr, loop);
  client.SetWorkDir(dir.path().string());
  test::Wire wire(server, client);
  // Each read takes 700 bytes, so the 2500-byte picture crosses several reads.
  wire.readSize = [] { return std::size_t{700}; };  // packets split and merged
  loop.wire = &wire;

  ASSERT_TRUE(client.RequestTestList());
  ASSERT_TRUE(client.SendLogin("Петров"_w, ""));
  ASSERT_TRUE(client.ChooseTest(0));
  EXPECT_EQ(client.Settings.QuestsCount, 2);
  ASSERT_EQ(chosen.size(), 1u);
  EXPECT_EQ(chosen[0], archive + "|" + std::string("Физика"_w) + "|2");

  ASSERT_TRUE(client.RequestQuestion());
  const TTestQuestion& q = client.Question;
  EXPECT_EQ(q.Text, "Что на рисунке?"_w);
  ASSERT_EQ(q.Answers.size(), 2u);
  EXPECT_EQ(q.AttachType, atPicture);
  // Attachments are saved in the client's work directory, which carries a trailing slash.
  EXPECT_EQ(fs::path(q.AttachFile).parent_path().string() + "/", client.WorkDir);
  EXPECT_EQ(test::ReadFileBytes(q.AttachFile), test::Pattern(2500));
  EXPECT_EQ(q.Answers[1].AttachType, atSound);
  EXPECT_EQ(test::ReadFileBytes(q.Answers[1].AttachFile), test::Pattern(10, 3));
  // An answer without an attachment keeps kNoAttachFile.
  EXPECT_EQ(q.Answers[0].AttachFile, kNoAttachFile);
  // The server's extracted copies are gone.
  for (const auto& e : fs::recursive_directory_iterator(dir / "server"))
    EXPECT_TRUE(e.is_directory()) << e.path();

  // After the second answer the archive has no third question, so the last request fails.
  ASSERT_TRUE(client.SendAnswer(1, "[Маятник]"_w, 100));
  ASSERT_TRUE(client.RequestQuestion());
  EXPECT_EQ(client.Question.Text, "Второй"_w);
  ASSERT_TRUE(client.SendAnswer(1, "", 100));
  EXPECT_FALSE(client.RequestQuestion());
}

// The server opens the archive with a password other than "secret", the one it was created with.
TEST(ArchiveDialogue, AWrongPasswordGivesAnAttemptWithoutQuestions) {
  test::TempDir dir;
  const std::string archive = (dir / "t.ts2").string();
  {
    TZipTest zt;
    zt.SetTempBase(dir.path().string());
    ASSERT_TRUE(zt.CreateNew(archive, "secret"));
    TTestQuestion q;
    q.Text = "Q";
    zt.AddQuestion(q);
  }
  test::NetLoop loop;
  TServerTransferer server(nullptr);
  server.NetSettings.Tests.push_back({"T", "", archive, "wrong"});
  server.SetWorkDir(dir.path().string());
  TClientTransferer client(nullptr, loop);
  client.SetWorkDir(dir.path().string());
  test::Wire wire(server, client);
  loop.wire = &wire;
  ASSERT_TRUE(client.SendLogin("a", "b"));
  ASSERT_TRUE(client.ChooseTest(0));
  // Login and the choice of test still succeed, but the attempt has zero questions and asking for
  // one fails.
  EXPECT_EQ(client.Settings.QuestsCount, 0);
  EXPECT_FALSE(client.RequestQuestion());
}

}  // namespace
}  // namespace orv
