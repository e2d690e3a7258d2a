#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>

#include "editing/QuestionEditor.h"
#include "editing/TestProperties.h"
#include "model/ConstantsUnit.h"
#include "model/Cp1251.h"
#include "model/TestToolsUnit.h"
#include "model/TestUnit.h"
#include "model/ZipArchive.h"
#include "settings/GlobalOptionsUnit.h"
#include "support/TempDir.h"
#include "support/WritesFailing.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
namespace qt = qedit_texts;
using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

TTestQuestion Question(std::string text, std::uint8_t kind = qtSingle,
                       std::vector<int> priors = {10, 0}) {
  TTestQuestion q;
  q.QuestType = kind;
  q.Text = std::move(text);
  for (std::size_t i = 0; i < priors.size(); ++i) {
    TTestAnswer a;
    a.Prior = static_cast<std::int8_t>(priors[i]);
    a.Text = "answer " + std::to_string(i + 1);
    q.Answers.push_back(a);
  }
  return q;
}

using test::WithWritesFailing;

class QuestionEditorTest : public ::testing::Test {
 protected:
  void SetUp() override { test_.SetTempBase((dir_ / "tmp").string()); }

  // A test holding the questions with these texts (kind 0, valued 10 and 0).
  std::string MakeTest(const std::vector<std::string>& texts, const std::string& password = "") {
    const std::string file = (dir_ / "physics.ts2").string();
    TZipTest zt;
    zt.SetTempBase((dir_ / "tmp2").string());
    EXPECT_TRUE(zt.CreateNew(file, password));
    EXPECT_TRUE(zt.SetCaption(Utf8ToCp1251("Физика")));
    for (const std::string& t : texts) zt.AddQuestion(Question(t));
    return file;
  }

  // The rows as a fresh object reads the file: text (or "#damaged") and state.
  static std::vector<std::pair<std::string, bool>> RowsOf(const std::string& file,
                                                          const std::string& password = "") {
    TZipTest zt;
    zt.ShowDisabled = true;
    std::vector<std::pair<std::string, bool>> rows;
    if (!zt.Open(file, password)) return rows;
    for (int i = 0; i < zt.QuestCount(); ++i) {
      TTestQuestion q;
      zt.ReadQuestion(i, q);
      rows.emplace_back(zt.LastError() == zeNone ? q.Text : "#damaged", zt.IsQuestionEnabled(i));
    }
    return rows;
  }

  static std::vector<std::pair<std::string, bool>> RowsOf(const TQuestionEditor& editor) {
    std::vector<std::pair<std::string, bool>> rows;
    for (const TQuestionRow& r : editor.Rows())
      rows.emplace_back(r.Damaged ? "#damaged" : r.Text, r.Enabled);
    return rows;
  }

  TempDir dir_;
  TZipTest test_;
  TGlobalOptions options_;
};

// Each kind made, edited as the window hands it over, saved, closed with OK
// and read back from the test file by the core.
TEST_F(QuestionEditorTest, EachKindIsEditedEndToEnd) {
  struct Case {
    std::uint8_t kind;
    std::vector<int> priors;
  };
  const Case cases[] = {{qtSingle, {0, 10, 5}},
                        {qtInput, {10, -10}},
                        {qtMultiple, {10, 5, -5, -10}},
                        {qtSequence, {2, 0, 1}}};
  const std::string file = MakeTest({});
  TQuestionEditor editor(test_, options_);
  ASSERT_TRUE(editor.Begin(file, "").Ok());
  EXPECT_EQ(editor.Count(), 0);
  std::vector<TTestQuestion> expected;
  for (const Case& c : cases) {
    const int at = editor.Count();
    ASSERT_TRUE(editor.Add(NewQuestion("new", options_), at).Ok());
    TTestQuestion q;
    ASSERT_TRUE(editor.Load(at, q).Ok());
    EXPECT_EQ(q.Text, "new");
    q = Question("kind " + std::to_string(c.kind) + "\r\nsecond line", c.kind, c.priors);
    q.Priority = static_cast<std::uint8_t>(3 + c.kind);
    q.TimeLimit = static_cast<std::uint16_t>(15 * c.kind);
    if (c.kind == qtInput) q.Answers[0].Text = JoinSynonyms({"cat", "", "kitten"});
    const TEditOutcome saved = editor.Save(at, q);
    ASSERT_TRUE(saved.Ok()) << saved.Message;
    EXPECT_TRUE(editor.ApplyEnabled());
    // The next new question starts like this one.
    EXPECT_EQ(options_.DefQuestType, c.kind);
    EXPECT_EQ(options_.DefQuestPriority, q.Priority);
    EXPECT_EQ(options_.DefQuestTime, q.TimeLimit);
    EXPECT_EQ(options_.DefAnswersCount, q.Answers.size());
    expected.push_back(q);
  }
  // The test file is untouched until OK.
  EXPECT_TRUE(RowsOf(file).empty());
  ASSERT_TRUE(editor.Finish().Ok());
  EXPECT_FALSE(fs::exists(file + ".BUZY"));

  TZipTest back;
  ASSERT_TRUE(back.Open(file, ""));
  ASSERT_EQ(back.QuestCount(), 4);
  for (int i = 0; i < 4; ++i) {
    TTestQuestion q;
    back.ReadQuestion(i, q);
    ASSERT_EQ(back.LastError(), zeNone);
    EXPECT_EQ(q, expected[static_cast<std::size_t>(i)]) << "question " << i;
  }
  TTestQuestion typed;
  back.ReadQuestion(1, typed);
  EXPECT_EQ(typed.Answers[0].Text, "cat\xA6kitten");
  EXPECT_TRUE(MatchesSynonyms("KITTEN", typed.Answers[0].Text));
}

TEST_F(QuestionEditorTest, ChecksComeInTheirOrder) {
  struct Case {
    const char* what;
    TTestQuestion q;
    std::string_view fault;  // empty: accepted
  };
  TTestQuestion noAnswers = Question("x", qtSingle, {});
  const Case cases[] = {
      {"spaces only, no answers", Question("   ", qtSingle, {}), qt::kNoText},
      {"no answers", noAnswers, qt::kNoAnswers},
      {"one answer of value 0", Question("x", qtSingle, {0}), qt::kNoPositive},
      {"several, all negative", Question("x", qtMultiple, {-1, -5}), qt::kNoPositive},
      {"typed, one answer of 0", Question("x", qtInput, {0}), qt::kNoPositive},
      {"typed, one answer of 1", Question("x", qtInput, {1}), {}},
      {"typed, all equal", Question("x", qtInput, {5, 5}), {}},
      {"one choice, one answer", Question("x", qtSingle, {3}), qt::kOneAnswer},
      {"order, one answer", Question("x", qtSequence, {0}), qt::kOneAnswer},
      {"one choice, all equal", Question("x", qtSingle, {4, 4}), qt::kSamePriority},
      {"several, all equal", Question("x", qtMultiple, {2, 2, 2}), qt::kSamePriority},
      {"order 1, 1, 1", Question("x", qtSequence, {1, 1, 1}), qt::kSameOrder},
      {"order 0, 0 (no value above 0 needed)", Question("x", qtSequence, {0, 0}), qt::kSameOrder},
      {"order 0, 1, 1", Question("x", qtSequence, {0, 1, 1}), {}},
      {"one choice 10, 0", Question("x", qtSingle, {10, 0}), {}},
  };
  for (const Case& c : cases) EXPECT_EQ(CheckQuestion(c.q), c.fault) << c.what;

  // Save refuses with the check's text only while CheckErrors is on.
  const std::string file = MakeTest({"one"});
  TQuestionEditor editor(test_, options_);
  ASSERT_TRUE(editor.Begin(file, "").Ok());
  const TEditOutcome refused = editor.Save(0, Question("", qtSingle, {}));
  EXPECT_EQ(refused.Message, qt::kNoText);
  EXPECT_EQ(refused.Caption, qt::kCaptionError);
  EXPECT_FALSE(editor.ApplyEnabled());
  options_.CheckErrors = false;
  ASSERT_TRUE(editor.Save(0, Question("", qtSingle, {})).Ok());
  ASSERT_TRUE(editor.Finish().Ok());
  EXPECT_EQ(RowsOf(file), (std::vector<std::pair<std::string, bool>>{{"", true}}));
}

TEST_F(QuestionEditorTest, KindRulesAndNewQuestions) {
  struct Case {
    int kind, count, min, max;
    std::string_view heading;
    bool synonyms, attaches;
  };
  const Case cases[] = {{qtSingle, 3, 0, 10, qt::kHeadingPriority, false, true},
                        {qtInput, 3, -10, 10, qt::kHeadingPriority, true, false},
                        {qtMultiple, 3, -10, 10, qt::kHeadingPriority, false, true},
                        {qtSequence, 3, 0, 2, qt::kHeadingOrder, false, true},
                        {qtSequence, 7, 0, 6, qt::kHeadingOrder, false, true},
                        {qtSequence, 0, 0, 0, qt::kHeadingOrder, false, true}};
  for (const Case& c : cases) {
    const TKindRule r = KindRule(c.kind, c.count);
    EXPECT_EQ(r.Min, c.min) << c.kind << "/" << c.count;
    EXPECT_EQ(r.Max, c.max) << c.kind << "/" << c.count;
    EXPECT_EQ(r.Heading, c.heading);
    EXPECT_EQ(r.Synonyms, c.synonyms);
    EXPECT_EQ(r.AnswerAttaches, c.attaches);
  }

  options_.DefQuestType = qtInput;
  options_.DefQuestPriority = 7;
  options_.DefQuestTime = 40;
  options_.DefAnswersCount = 3;
  TTestQuestion q = NewQuestion("typed", options_);
  EXPECT_EQ(q.QuestType, qtInput);
  EXPECT_EQ(q.Priority, 7);
  EXPECT_EQ(q.TimeLimit, 40);
  ASSERT_EQ(q.Answers.size(), 3u);
  EXPECT_EQ(q.Answers[0].Prior, 1);
  EXPECT_EQ(q.Answers[1].Prior, 0);
  EXPECT_EQ(q.Answers[2].Text, "");
  options_.DefAnswersCount = 0;  // a typed answer has at least one
  EXPECT_EQ(NewQuestion("typed", options_).Answers.size(), 1u);
  options_.DefQuestType = qtMultiple;
  options_.DefAnswersCount = 5;  // other kinds start with two, and so does the option
  EXPECT_EQ(NewQuestion("several", options_).Answers.size(), 2u);
  EXPECT_EQ(options_.DefAnswersCount, 2);

  // Synonym rows: empty rows vanish, and the join opens as the rows it was.
  EXPECT_EQ(JoinSynonyms({"a b", "", "c"}),
            "a b\xA6"
            "c");
  EXPECT_EQ(SplitSynonyms("a b\xA6"
                          "c"),
            (std::vector<std::string>{"a b", "c"}));
  EXPECT_EQ(SplitSynonyms(""), (std::vector<std::string>{""}));
}

// Every change of the list leaves the rows as the working copy has them,
// also when the change fails.
TEST_F(QuestionEditorTest, RowsFollowTheTestThroughEveryChange) {
  const std::string file = MakeTest({"A", "B", "C"});
  TQuestionEditor editor(test_, options_);
  ASSERT_TRUE(editor.Begin(file, "").Ok());
  const std::string copy = editor.WorkingCopy();
  EXPECT_EQ(copy, file + ".BUZY");
  auto same = [&] { EXPECT_EQ(RowsOf(editor), RowsOf(copy)); };
  same();
  ASSERT_TRUE(editor.Add(Question("first"), 0).Ok());
  same();
  ASSERT_TRUE(editor.Add(Question("last"), 4).Ok());
  same();
  ASSERT_TRUE(editor.Move(0, 2).Ok());  // first, A, B -> A, B, first
  same();
  EXPECT_EQ(editor.Rows()[2].Text, "first");
  ASSERT_TRUE(editor.SetEnabled(1, false).Ok());
  same();
  EXPECT_FALSE(editor.Rows()[1].Enabled);
  ASSERT_TRUE(editor.Delete(0).Ok());
  same();
  EXPECT_EQ(RowsOf(editor), (std::vector<std::pair<std::string, bool>>{
                                {"B", false}, {"first", true}, {"C", true}, {"last", true}}));
  // Search in capitals, Windows-1251 rules.
  ASSERT_TRUE(editor.Save(2, Question(Utf8ToCp1251("Столица России"))).Ok());
  EXPECT_EQ(editor.Search(Utf8ToCp1251("сТОЛИЦА")), std::vector<int>{2});
  EXPECT_EQ(editor.Search("LAS"), std::vector<int>{3});

  // A full disk: each change fails with its message and the rows stay as
  // the test has them.
  const TEditOutcome add = WithWritesFailing([&] { return editor.Add(Question("x"), 1); });
  EXPECT_FALSE(add.Ok());
  EXPECT_EQ(add.Caption, qt::kCaptionError);
  EXPECT_NE(add.Message.find(std::string(ZipErrorText(zeUnknown))), std::string::npos)
      << add.Message;
  same();
  EXPECT_FALSE(WithWritesFailing([&] { return editor.Move(3, 0); }).Ok());
  same();
  EXPECT_FALSE(WithWritesFailing([&] { return editor.SetEnabled(0, true); }).Ok());
  same();
  EXPECT_FALSE(WithWritesFailing([&] { return editor.Delete(1); }).Ok());
  same();
  EXPECT_EQ(editor.Count(), 4);

  // The working copy replaced behind the editor's back by another test:
  // deleting a question it no longer holds finds it gone, and the rows
  // become the new content rather than drift.
  {
    TZipTest other;
    other.SetTempBase((dir_ / "tmp3").string());
    const std::string elsewhere = (dir_ / "other.ts2").string();
    ASSERT_TRUE(other.CreateNew(elsewhere, ""));
    other.AddQuestion(Question("X"));
    other.AddQuestion(Question("Y"));
    fs::rename(elsewhere, copy);
  }
  editor.Delete(0);
  same();
  EXPECT_EQ(RowsOf(editor), (std::vector<std::pair<std::string, bool>>{{"X", true}, {"Y", true}}));
  // Another program adds a question meanwhile: the next change (refused or
  // not, as the archive decides) brings it into the rows.
  {
    TZipTest other;
    other.SetTempBase((dir_ / "tmp3").string());
    ASSERT_TRUE(other.Open(copy, ""));
    other.InsertQuestion(Question("Z"), 0);
    ASSERT_EQ(other.LastError(), zeNone);
  }
  editor.Move(0, 1);
  same();
  EXPECT_EQ(editor.Count(), 3);
  ASSERT_TRUE(editor.Add(Question("W"), 1).Ok());
  same();
  EXPECT_EQ(editor.Count(), 4);
  editor.Cancel();
  EXPECT_EQ(RowsOf(file),
            (std::vector<std::pair<std::string, bool>>{{"A", true}, {"B", true}, {"C", true}}));
}

TEST_F(QuestionEditorTest, OkApplyAndCancelNeverLoseWork) {
  using Rows = std::vector<std::pair<std::string, bool>>;
  // Cancel after Apply keeps what was applied, and nothing else.
  {
    const std::string file = MakeTest({"A"});
    TQuestionEditor editor(test_, options_);
    ASSERT_TRUE(editor.Begin(file, "").Ok());
    ASSERT_TRUE(editor.Add(Question("applied"), 1).Ok());
    EXPECT_TRUE(editor.ApplyEnabled());
    ASSERT_TRUE(editor.Apply().Ok());
    EXPECT_FALSE(editor.ApplyEnabled());
    EXPECT_EQ(RowsOf(file), (Rows{{"A", true}, {"applied", true}}));
    ASSERT_TRUE(editor.Add(Question("dropped"), 2).Ok());  // still editing after Apply
    editor.Cancel();
    EXPECT_EQ(RowsOf(file), (Rows{{"A", true}, {"applied", true}}));
    EXPECT_FALSE(fs::exists(file + ".BUZY"));
    EXPECT_FALSE(fs::exists(dir_ / ".physics.ts2.BUZY.lock"));
  }
  // Apply on a full disk: the test stays as it was, the run goes on, and
  // OK later brings everything.
  {
    const std::string file = MakeTest({"A"});
    const std::string before = ReadFileBytes(file);
    TQuestionEditor editor(test_, options_);
    ASSERT_TRUE(editor.Begin(file, "").Ok());
    ASSERT_TRUE(editor.Add(Question("B"), 1).Ok());
    const TEditOutcome applied = WithWritesFailing([&] { return editor.Apply(); });
    EXPECT_EQ(applied.Message, FormatMessage(qt::kCannotReplace, editor.WorkingCopy()));
    EXPECT_EQ(ReadFileBytes(file), before);
    EXPECT_TRUE(editor.ApplyEnabled());
    for (const auto& e : fs::directory_iterator(dir_.path()))  // no half copy left
      EXPECT_TRUE(e.path().filename().string().rfind("physics.ts2", 0) != 0 ||
                  e.path().filename() == "physics.ts2" || e.path().filename() == "physics.ts2.BUZY")
          << e.path();
    ASSERT_TRUE(editor.Finish().Ok());
    EXPECT_EQ(RowsOf(file), (Rows{{"A", true}, {"B", true}}));
  }
  // OK when the test cannot be replaced (its name taken by a folder): the
  // working copy stays with every change, and the message says where.
  {
    const std::string file = MakeTest({"A"});
    TQuestionEditor editor(test_, options_);
    ASSERT_TRUE(editor.Begin(file, "").Ok());
    ASSERT_TRUE(editor.Add(Question("B"), 1).Ok());
    fs::remove(file);
    fs::create_directory(file);
    WriteFileBytes(fs::path(file) / "x", "x");
    const TEditOutcome ok = editor.Finish();
    EXPECT_FALSE(ok.Ok());
    EXPECT_NE(ok.Message.find(file + ".BUZY"), std::string::npos) << ok.Message;
    EXPECT_FALSE(editor.Running());
    EXPECT_EQ(RowsOf(file + ".BUZY"), (Rows{{"A", true}, {"B", true}}));
    // The next run keeps that copy aside instead of overwriting it.
    fs::remove_all(file);
    fs::copy_file(file + ".BUZY", file);
    ASSERT_TRUE(editor.Begin(file, "").Ok());
    EXPECT_EQ(RowsOf(file + ".BUZY.1"), (Rows{{"A", true}, {"B", true}}));
    editor.Cancel();
    fs::remove(file + ".BUZY.1");
  }
  // No room for the working copy: the run is refused and leaves nothing.
  {
    const std::string file = MakeTest({"A", "B"});
    TQuestionEditor editor(test_, options_);
    const TEditOutcome begun = WithWritesFailing([&] { return editor.Begin(file, ""); });
    EXPECT_EQ(begun.Message, qt::kNoBackup);
    EXPECT_FALSE(editor.Running());
    EXPECT_FALSE(fs::exists(file + ".BUZY"));
  }
  // A wrong password: the archive's text, and no working copy left.
  {
    const std::string file = MakeTest({"A"}, "secret");
    TQuestionEditor editor(test_, options_);
    const TEditOutcome begun = editor.Begin(file, "wrong");
    EXPECT_EQ(begun.Message,
              FormatMessage(qt::kCannotOpen, std::string(ZipErrorText(zeNoPassword))));
    EXPECT_FALSE(fs::exists(file + ".BUZY"));
    ASSERT_TRUE(editor.Begin(file, "secret").Ok());
    EXPECT_EQ(editor.WindowCaption(),
              Utf8ToCp1251("Редактирование теста \"Физика\" из файла \"physics.ts2\""));
  }
}

// A question whose entry cannot be read is a row that says so, never the
// content of its neighbour, and cannot be opened for editing.
TEST_F(QuestionEditorTest, DamagedQuestionIsARowOfItsOwn) {
  const std::string file = MakeTest({"A", "B", "C"});
  {
    TZipTest zt;
    ASSERT_TRUE(zt.Open(file, ""));
    const std::string name = zt.QuestionNames()[1];
    ZipAppender app;
    ASSERT_EQ(app.Open(file), ZipResult::Ok);
    ASSERT_TRUE(app.Remove(name));
    ASSERT_EQ(app.Add(name, "not a question", kTestPasswordPrefix, 6), ZipResult::Ok);
    ASSERT_EQ(app.Commit(app.Reader().Comment()), ZipResult::Ok);
  }
  TQuestionEditor editor(test_, options_);
  ASSERT_TRUE(editor.Begin(file, "").Ok());
  ASSERT_EQ(editor.Count(), 3);
  EXPECT_EQ(editor.Rows()[0].Text, "A");
  EXPECT_TRUE(editor.Rows()[1].Damaged);
  EXPECT_EQ(editor.Rows()[1].Error, zeBadQuestion);
  EXPECT_NE(editor.Rows()[1].Text.find(std::string(ZipErrorText(zeBadQuestion))),
            std::string::npos);
  EXPECT_EQ(editor.Rows()[2].Text, "C");
  EXPECT_EQ(editor.Search("B"), std::vector<int>{});

  TTestQuestion q = Question("untouched");
  ASSERT_TRUE(editor.Load(0, q).Ok());
  const TEditOutcome refused = editor.Load(1, q);
  EXPECT_EQ(refused.Message,
            FormatMessage(qt::kCannotRead, std::string(ZipErrorText(zeBadQuestion))));
  EXPECT_EQ(q.Text, "A");  // what was loaded before stays; nothing of another question
  // A damaged question may still be replaced or deleted.
  ASSERT_TRUE(editor.Save(1, Question("B again")).Ok());
  EXPECT_FALSE(editor.Rows()[1].Damaged);
  EXPECT_EQ(RowsOf(editor), RowsOf(editor.WorkingCopy()));
}

// An attachment that cannot be read fails the save as a whole: the question
// stays as it was, with its own attachment.
TEST_F(QuestionEditorTest, AttachmentThatCannotBeWrittenFailsTheSave) {
  const std::string file = MakeTest({"A"});
  WriteFileBytes(dir_ / "picture.bmp", "BM picture");
  TQuestionEditor editor(test_, options_);
  ASSERT_TRUE(editor.Begin(file, "").Ok());
  TTestQuestion q;
  ASSERT_TRUE(editor.Load(0, q).Ok());
  q.AttachFile = (dir_ / "picture.bmp").string();
  ASSERT_TRUE(editor.Save(0, q).Ok());

  ASSERT_TRUE(editor.Load(0, q).Ok());
  ASSERT_EQ(ReadFileBytes(q.AttachFile), "BM picture");
  q.Text = "changed";
  // A file that is there and readable by name, but fails when read.
  q.AttachFile = "/proc/self/mem";
  q.Answers[0].AttachFile = (dir_ / "picture.bmp").string();
  const TEditOutcome saved = editor.Save(0, q);
  EXPECT_EQ(saved.Message, FormatMessage(qt::kNotSaved, std::string(ZipErrorText(zeAttachFailed))));
  TZipTest back;
  back.ExtractAttaches = true;
  back.SetTempBase((dir_ / "tmp4").string());
  ASSERT_TRUE(back.Open(editor.WorkingCopy(), ""));
  TTestQuestion stored;
  back.ReadQuestion(0, stored);
  ASSERT_EQ(back.LastError(), zeNone);
  EXPECT_EQ(stored.Text, "A");
  EXPECT_EQ(ReadFileBytes(stored.AttachFile), "BM picture");
  EXPECT_EQ(stored.Answers[0].AttachFile, kNoAttachFile);
  EXPECT_EQ(editor.Rows()[0].Text, "A");
}

}  // namespace
}  // namespace orv
