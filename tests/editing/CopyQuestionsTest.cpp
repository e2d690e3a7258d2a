// Questions copied from another test: the chosen range in order with its
// attachments and the progress of each question, all or nothing when a
// question of the source cannot be read, and ranges the source does not hold.

#include <gtest/gtest.h>

#include <filesystem>

#include "editing/CopyQuestions.h"
#include "model/Cp1251.h"
#include "model/TestToolsUnit.h"
#include "model/TestUnit.h"
#include "model/ZipArchive.h"
#include "support/TempDir.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

// Flips one byte in the middle of an entry's stored data.
void DamageEntry(const std::string& archive, const std::string& name) {
  ZipReader reader;
  ASSERT_EQ(reader.Open(archive), ZipResult::Ok);
  const ZipEntryInfo* entry = reader.Find(name);
  ASSERT_NE(entry, nullptr) << name;
  std::string bytes = ReadFileBytes(archive);
  bytes[entry->DataOffset + entry->DataSize / 2] ^= 0x20;
  reader.Close();
  WriteFileBytes(archive, bytes);
}

class CopyQuestionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Ten questions "Q1" to "Q10"; Q7 has a picture and an answer with a
    // sound, Q8 is switched off.
    WriteFileBytes(dir_ / "pic.jpg", std::string(3000, 'j'));
    WriteFileBytes(dir_ / "snd.wav", "RIFF sound bytes");
    TZipTest maker;
    maker.SetTempBase((dir_ / "maker").string());
    ASSERT_TRUE(maker.CreateNew(source_, "pw"));
    for (int i = 1; i <= 10; ++i) {
      TTestQuestion q;
      q.QuestType = static_cast<std::uint8_t>(i % 4);
      q.Priority = static_cast<std::uint8_t>(i);
      q.TimeLimit = static_cast<std::uint16_t>(10 * i);
      q.Text = "Q" + std::to_string(i);
      TTestAnswer a;
      a.Prior = 5;
      a.Text = "A" + std::to_string(i);
      q.Answers.push_back(a);
      if (i == 7) {
        q.AttachFile = (dir_ / "pic.jpg").string();
        q.Attach.ShownType = 2;
        q.Attach.ShowInPopup = true;
        q.Answers[0].AttachFile = (dir_ / "snd.wav").string();
        q.Answers[0].Attach.LoopSound = true;
      }
      maker.AddQuestion(q);
      ASSERT_EQ(maker.LastError(), zeNone);
    }
    maker.ShowDisabled = true;
    ASSERT_TRUE(maker.Open(source_, "pw"));
    maker.SetQuestionEnabled(7, false);
    ASSERT_EQ(maker.LastError(), zeNone);

    source.SetTempBase((dir_ / "from").string());
    source.ShowDisabled = true;
    source.CleanTempOnRead = true;
    ASSERT_TRUE(source.Open(source_, "pw"));
    target.SetTempBase((dir_ / "to").string());
    target.ShowDisabled = true;
    ASSERT_TRUE(target.CreateNew(target_, ""));
    ASSERT_TRUE(target.Open(target_, ""));
    TTestQuestion own;
    own.Text = "own";
    target.AddQuestion(own);
    ASSERT_EQ(target.LastError(), zeNone);
  }

  std::string EntryOf(int question) { return source.QuestionNames()[question]; }

  TempDir dir_;
  std::string source_ = (dir_ / "source.ts2").string();
  std::string target_ = (dir_ / "target.ts2").string();
  TZipTest source;
  TZipTest target;
};

TEST_F(CopyQuestionsTest, RowsSixToEightArriveInOrderWithTheirAttachments) {
  std::vector<int> percents;
  const TCopyResult r =
      CopyQuestions(source, 5, 7, target, [&](int percent) { percents.push_back(percent); });
  ASSERT_TRUE(r.Ok()) << int(r.Code) << " " << r.Detail;
  EXPECT_EQ(r.Appended, 3);
  EXPECT_EQ(CopyResultText(r), "");
  EXPECT_EQ(percents, (std::vector<int>{33, 66, 100}));

  // Read back through a fresh object: what the file holds.
  TZipTest back;
  back.SetTempBase((dir_ / "back").string());
  back.ShowDisabled = true;
  back.ExtractAttaches = true;
  ASSERT_TRUE(back.Open(target_, ""));
  ASSERT_EQ(back.QuestCount(), 4);
  for (int k = 0; k < 3; ++k) {
    const int i = 6 + k;  // Q6, Q7, Q8
    TTestQuestion q;
    back.ReadQuestion(1 + k, q);
    ASSERT_EQ(back.LastError(), zeNone);
    EXPECT_EQ(q.Text, "Q" + std::to_string(i));
    EXPECT_EQ(q.QuestType, i % 4);
    EXPECT_EQ(q.Priority, i);
    EXPECT_EQ(q.TimeLimit, 10 * i);
    ASSERT_EQ(q.Answers.size(), 1u);
    EXPECT_EQ(q.Answers[0].Text, "A" + std::to_string(i));
    EXPECT_EQ(q.Answers[0].Prior, 5);
    // Q8 was off in the source: a copied question is on.
    EXPECT_TRUE(back.IsQuestionEnabled(1 + k)) << i;
    if (i == 7) {
      EXPECT_EQ(ReadFileBytes(q.AttachFile), std::string(3000, 'j'));
      EXPECT_EQ(ReadFileBytes(q.Answers[0].AttachFile), "RIFF sound bytes");
      EXPECT_EQ(fs::path(q.AttachFile).extension(), ".jpg");
      EXPECT_EQ(q.Attach.ShownType, 2);
      EXPECT_TRUE(q.Attach.ShowInPopup);
      EXPECT_TRUE(q.Answers[0].Attach.LoopSound);
    } else {
      EXPECT_EQ(q.AttachFile, kNoAttachFile);
    }
  }
  // The source is as it was, its flags too, and nothing stays extracted.
  EXPECT_FALSE(source.ExtractAttaches);
  EXPECT_TRUE(source.CleanTempOnRead);
  EXPECT_TRUE(target.ProgressEnabled);
  EXPECT_TRUE(fs::is_empty(source.WorkFolder()));
  EXPECT_FALSE(source.IsQuestionEnabled(7));
}

TEST_F(CopyQuestionsTest, AQuestionThatCannotBeReadStopsTheCopyAndNothingIsAppended) {
  const struct {
    const char* what;
    int damaged;  // the source question whose entry is damaged
    bool attachment;
    std::uint8_t code;
  } cases[] = {
      {"question file", 6, false, zeBadQuestion},
      {"its picture", 6, true, zeAttachFailed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();  // a sound source and target for each case
    if (c.attachment) {
      TTestQuestion q;
      ASSERT_TRUE(source.Open(source_, "pw"));
      source.ReadQuestion(c.damaged, q);
      DamageEntry(source_, q.AttachFile);
    } else {
      DamageEntry(source_, EntryOf(c.damaged));
    }
    ASSERT_TRUE(source.Open(source_, "pw"));
    const std::string targetBefore = ReadFileBytes(target_);
    std::vector<int> percents;
    const TCopyResult r =
        CopyQuestions(source, 5, 7, target, [&](int percent) { percents.push_back(percent); });
    EXPECT_EQ(r.Code, c.code) << r.Detail;
    EXPECT_EQ(r.FailedQuestion, c.damaged);
    EXPECT_EQ(r.Appended, 0);
    // It stopped at the damaged question: the one after it was never read.
    EXPECT_EQ(percents, (std::vector<int>{33, 66}));
    EXPECT_EQ(ReadFileBytes(target_), targetBefore);
    EXPECT_EQ(target.QuestCount(), 1);
    EXPECT_EQ(CopyResultText(r),
              Utf8ToCp1251("Не удается прочитать вопрос № 7. Произошла ошибка \"") +
                  std::string(ZipErrorText(c.code)) + Utf8ToCp1251("\". Вопросы не добавлены."));
    EXPECT_TRUE(fs::is_empty(source.WorkFolder()));
  }
}

TEST_F(CopyQuestionsTest, ARangeTheSourceDoesNotHoldIsRefused) {
  const std::string before = ReadFileBytes(target_);
  const struct { int first, last; } cases[] = {{-1, 2}, {3, 2}, {0, 10}, {10, 10}};
  for (const auto& c : cases) {
    bool called = false;
    const TCopyResult r =
        CopyQuestions(source, c.first, c.last, target, [&](int) { called = true; });
    EXPECT_EQ(r.Code, zeIndexRange) << c.first << ".." << c.last;
    EXPECT_EQ(r.FailedQuestion, -1);
    EXPECT_FALSE(called);
  }
  EXPECT_EQ(ReadFileBytes(target_), before);
}

// Two test objects on one base share their working folder: the copy leaves
// what the target extracted there for display.
TEST_F(CopyQuestionsTest, AFolderSharedWithTheTargetIsNotEmptied) {
  source.SetTempBase((dir_ / "to").string());
  ASSERT_TRUE(source.Open(source_, "pw"));
  ASSERT_EQ(source.WorkFolder(), target.WorkFolder());
  WriteFileBytes(fs::path(target.WorkFolder()) / "SHOWN000.jpg", "on screen");
  const TCopyResult r = CopyQuestions(source, 6, 6, target);
  ASSERT_TRUE(r.Ok()) << r.Detail;
  EXPECT_EQ(ReadFileBytes(fs::path(target.WorkFolder()) / "SHOWN000.jpg"), "on screen");
  TTestQuestion q;
  target.ExtractAttaches = true;
  target.ReadQuestion(1, q);
  EXPECT_EQ(ReadFileBytes(q.AttachFile), std::string(3000, 'j'));
}

}  // namespace
}  // namespace orv
