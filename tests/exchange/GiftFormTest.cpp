/*
 * Tests the GIFT and Aiken readers, the two format sniffers and the GIFT writer. A reader takes
 * text and fills a TExchangeTest whose texts are Windows-1251, and it adds notes, warnings and
 * errors to a TExchangeReport. A read returns false when the report holds an error. Expected
 * values are written in UTF-8, and the helpers convert the read texts back before comparing.
 * Priorities run from -10 to 10, and a GIFT percentage maps to tenths of a full mark. The writer
 * tests read their own output back with ReadGiftTest. The last test goes from GIFT text to a real
 * test file with WriteImportedTest, loads it with LoadForExport and writes it out again.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "exchange/GiftForm.h"
#include "model/Cp1251.h"
#include "model/TestUnit.h"
#include "support/TempDir.h"

namespace orv::exchange {
namespace {

namespace fs = std::filesystem;
using namespace orv::literals;
using test::TempDir;
using namespace std::string_literals;

// An answer as the tables write it: UTF-8 text (synonyms joined by "¦") and
// its priority.
struct TAnswerCase {
  std::string Text;
  int Prior;
};

// Reverses the UTF-8 to Windows-1251 conversion, so read texts compare with UTF-8 expectations.
std::string U(std::string_view cp1251) {
  return Cp1251ToUtf8(cp1251);
}

// Keeps only each answer's text and priority value and drops the line numbers, so the case tables
// compare content alone.
std::vector<TAnswerCase> AnswersOf(const TExchangeQuestion& q) {
  std::vector<TAnswerCase> out;
  for (const TExchangeAnswer& a : q.Answers)
    out.push_back({U(a.Text), static_cast<int>(a.Prior.Value)});
  return out;
}

// Equality and printing let EXPECT_EQ compare vectors of answers and show both sides when they
// differ.
bool operator==(const TAnswerCase& a, const TAnswerCase& b) {
  return a.Text == b.Text && a.Prior == b.Prior;
}

std::ostream& operator<<(std::ostream& os, const TAnswerCase& a) {
  return os << '{' << a.Text << ", " << a.Prior << '}';
}

// Whether the report has a line of that severity and line number whose text
// holds `part` (UTF-8).
bool Reports(const TExchangeReport& report, TReportLine::Kind kind, int line,
             std::string_view part) {
  // All three must match on the same line. The text match is on a substring, so a test pins only a
  // piece of the message.
  for (const TReportLine& l : report.Lines())
    if (l.Severity == kind && l.Line == line && U(l.Text).find(part) != std::string::npos)
      return true;
  return false;
}

// Each snippet must read as exactly one question, with the default priority 1 and no time limit.
// The worked weights: 50% gives 5. 33.33333% is 3.33 tenths, rounded to 3. -100% gives -10. 150%
// in a one-choice question is clamped to 10.
TEST(GiftReader, SnippetsGiveQuestions) {
  const struct {
    const char* gift;
    std::uint8_t kind;
    std::string text;
    std::vector<TAnswerCase> answers;
  } cases[] = {
      {"Столица Франции?{=Париж ~Лион ~Марсель}",
       qtSingle,
       "Столица Франции?",
       {{"Париж", 10}, {"Лион", 0}, {"Марсель", 0}}},
      // partial credit in one choice: 50% is half the mark of the right one
      {"::Q1:: 2+2? {\n=4\n~%50%5\n~3\n}", qtSingle, "2+2?", {{"4", 10}, {"5", 5}, {"3", 0}}},
      // several right, weights to the nearest tenth, negatives kept
      {"Простые числа?{~%50%2 ~%50%3 ~%-100%4 ~%0%6}",
       qtMultiple,
       "Простые числа?",
       {{"2", 5}, {"3", 5}, {"4", -10}, {"6", 0}}},
      {"Which?{~%33.33333%a ~%33.33333%b ~%33.33333%c ~%-50%d}",
       qtMultiple,
       "Which?",
       {{"a", 3}, {"b", 3}, {"c", 3}, {"d", -5}}},
      // short answer: equal weights are synonyms of one answer
      {"Кто написал \"Онегина\"?{=Пушкин =А. С. Пушкин =%50%Лермонтов}",
       qtInput,
       "Кто написал \"Онегина\"?",
       {{"Пушкин¦А. С. Пушкин", 10}, {"Лермонтов", 5}}},
      {"Negative typed{=yes =%-100%no}", qtInput, "Negative typed", {{"yes", 10}, {"no", -10}}},
      // missing word: the block stands in the text
      {"Москва - {=столица ~деревня} России.",
       qtSingle,
       "Москва - _____ России.",
       {{"столица", 10}, {"деревня", 0}}},
      {"Земля круглая.{T}", qtSingle, "Земля круглая.", {{"Верно", 10}, {"Неверно", 0}}},
      {"Земля плоская.{FALSE#Нет}", qtSingle, "Земля плоская.", {{"Верно", 0}, {"Неверно", 10}}},
      {"Truth {true}", qtSingle, "Truth", {{"Верно", 10}, {"Неверно", 0}}},
      // escapes, a line break, and feedback dropped
      {"a \\= b \\~ c \\# d \\{e\\} f\\: g \\\\ h\\nnext{=x\\=y#right ~z#wrong}",
       qtSingle,
       "a = b ~ c # d {e} f: g \\ h\r\nnext",
       {{"x=y", 10}, {"z", 0}}},
      // markers of the text's format go; the text spans lines
      {"[markdown]Two\nlines{=a ~b}", qtSingle, "Two lines", {{"a", 10}, {"b", 0}}},
      {"[html]<b>Bold</b>{=a ~b}", qtSingle, "<b>Bold</b>", {{"a", 10}, {"b", 0}}},
      // the title stands in for a missing text
      {"::Only a title::{=a ~b}", qtSingle, "Only a title", {{"a", 10}, {"b", 0}}},
      // one weighted right among plain wrongs is still one choice
      {"w{~%100%a ~b}", qtSingle, "w", {{"a", 10}, {"b", 0}}},
      // a weight above the range of one choice is clamped
      {"w{=a ~%150%b}", qtSingle, "w", {{"a", 10}, {"b", 10}}},
      {"g{=a ~b ####general feedback}", qtSingle, "g", {{"a", 10}, {"b", 0}}},
  };
  // Stops at the first snippet that fails or gives other than one question, since the checks below
  // index the first question.
  for (const auto& c : cases) {
    TExchangeTest t;
    TExchangeReport report;
    ASSERT_TRUE(ReadGiftTest(c.gift, t, report)) << c.gift << "\n" << U(report.Text());
    ASSERT_EQ(t.Questions.size(), 1u) << c.gift;
    const TExchangeQuestion& q = t.Questions[0];
    EXPECT_EQ(q.QuestType, c.kind) << c.gift;
    EXPECT_EQ(U(q.Text), c.text) << c.gift;
    EXPECT_EQ(AnswersOf(q), c.answers) << c.gift;
    EXPECT_EQ(q.Priority.Value, 1) << c.gift;
    EXPECT_EQ(q.TimeLimit.Value, 0) << c.gift;
  }
}

TEST(GiftReader, LinesOfQuestionsAndAnswers) {
  // Starts with the UTF-8 byte-order mark. Lines count from 1 at the file's start, so the mark and
  // the comment line do not shift the numbering.
  const std::string gift =
      "\xEF\xBB\xBF// bank\n"
      "$CATEGORY: $course$/Maths\n"
      "\n"
      "::A::First\n"
      "{\n"
      "=one\n"
      "~two\n"
      "}\n"
      "\n"
      "\n"
      "// between\n"
      "Second{T}\n";
  TExchangeTest t;
  TExchangeReport report;
  ASSERT_TRUE(ReadGiftTest(gift, t, report)) << U(report.Text());
  ASSERT_EQ(t.Questions.size(), 2u);
  EXPECT_EQ(t.Questions[0].Line, 4);
  EXPECT_EQ(t.Questions[0].TextLine, 4);
  EXPECT_EQ(t.Questions[0].Answers[0].Line, 6);
  EXPECT_EQ(t.Questions[0].Answers[1].Line, 7);
  EXPECT_EQ(t.Questions[1].Line, 12);
  // The category line and the title are told as notes at their own lines; neither fails the read.
  EXPECT_TRUE(Reports(report, TReportLine::Note, 2, "категория"));
  EXPECT_TRUE(Reports(report, TReportLine::Note, 4, "названия вопросов"));
}

// What each snippet reports: the kind of the line, its number, a piece of its
// text. A warning leaves the question out and the rest goes on; an error
// fails the import.
TEST(GiftReader, SnippetsGiveReportLines) {
  const struct {
    std::string gift;
    TReportLine::Kind kind;
    int line;
    const char* part;
    std::size_t questionsLeft;
  } cases[] = {
      {"ok{=a ~b}\n\nMatch{=cat -> кот =dog -> пёс}", TReportLine::Warning, 3,
       "вопрос пропущен: вопрос на соответствие", 1},
      {"ok{=a ~b}\n\nNum{#3.14:0.01}", TReportLine::Warning, 3, "числовой", 1},
      {"ok{=a ~b}\n\nEssay{}", TReportLine::Warning, 3, "эссе", 1},
      {"ok{=a ~b}\n\nEssay{\n}", TReportLine::Warning, 3, "эссе", 1},
      {"ok{=a ~b}\n\nJust a description", TReportLine::Warning, 3, "описание", 1},
      {"ok{=a ~b}\n\nTwo{=a ~b} blocks {=c ~d}", TReportLine::Warning, 3, "несколькими", 1},
      {"ok{=a ~b}\n\n=", TReportLine::Warning, 3, "описание", 1},
      {"ok{=a ~b}\n\nq{=a ~b\n#x}", TReportLine::Note, 3, "отзывы", 2},
      {"w{=a ~%33%b}", TReportLine::Note, 1, "вес 33% округлен: приоритет 3", 1},
      {"w{=a ~%-50%b}", TReportLine::Note, 1, "вне пределов", 1},
      {"s{=a =%50%b}", TReportLine::Note, 1, "меньше 100%", 1},
      {"[html]<i>x</i>{=a ~b}", TReportLine::Note, 1, "HTML", 1},
      // errors
      {"Unclosed\n{=a\n~b", TReportLine::Error, 2, "не закрыт", 0},
      {"Lone{=}", TReportLine::Error, 1, "ответ без текста", 0},
      {"Lone{=a ~}", TReportLine::Error, 1, "ответ без текста", 0},
      {"Nested\n{=a {~b}}", TReportLine::Error, 2, "внутри блока", 0},
      {"Stray } brace{=a ~b}", TReportLine::Error, 1, "без открывающей", 0},
      {"After{=a ~b} stray }", TReportLine::Error, 1, "без открывающей", 0},
      {"No marks{a ~b}", TReportLine::Error, 1, "\"=\" или \"~\"", 0},
      {"Bad weight{=a ~%abc%b}", TReportLine::Error, 1, "не число", 0},
      {"Open weight\n{=a\n~%50 b}", TReportLine::Error, 3, "не число", 0},
      {"::Title without end\n{=a ~b}", TReportLine::Error, 1, "название", 0},
      {"Outside the code page ✓{=a ~b}", TReportLine::Error, 1, "Windows-1251", 0},
      {"ok{=a ~b}\n\nq{=\xC3\x28 ~b}", TReportLine::Error, 3, "Windows-1251", 1},
      {"first{=a ~b}\n\nsecond\0{=a ~b}"s, TReportLine::Error, 3, "нулевые байты", 0},
      {"// only comments\n\n$CATEGORY: x\n", TReportLine::Error, 0, "нет ни одного вопроса", 0},
      {"", TReportLine::Error, 0, "нет ни одного вопроса", 0},
  };
  for (const auto& c : cases) {
    const std::string& gift = c.gift;
    TExchangeTest t;
    TExchangeReport report;
    const bool ok = ReadGiftTest(gift, t, report);
    // The read fails exactly for the error cases.
    EXPECT_EQ(ok, c.kind != TReportLine::Error) << c.gift << "\n" << U(report.Text());
    EXPECT_TRUE(Reports(report, c.kind, c.line, c.part)) << c.gift << "\n" << U(report.Text());
    EXPECT_EQ(t.Questions.size(), c.questionsLeft) << c.gift;
  }
}

// Input a hostile or careless hand may give: a clear report line, no hang,
// no crash, time in proportion to the size.
TEST(GiftReader, HostileInputIsReportedQuickly) {
  // Each input runs to about a megabyte: opening braces, 50000 unclosed blocks, colons, 300000
  // escaped braces before one valid question, 100000 weighted answers in one block, zero bytes,
  // line breaks and backslashes.
  const std::string mb(1 << 20, '{');
  std::string blocks;
  for (int i = 0; i < 50000; ++i) blocks += "{=\n\n";
  std::string colons(1 << 20, ':');
  std::string escapes;
  for (int i = 0; i < 300000; ++i) escapes += "\\{";
  escapes += "{=a ~b}";
  std::string weights = "q{";
  for (int i = 0; i < 100000; ++i) weights += "~%10%a ";
  weights += "}";
  const struct {
    std::string text;
    bool ok;
  } cases[] = {
      {mb, false},
      {blocks, false},
      {colons, false},
      {escapes, true},
      {weights, true},
      {std::string(1 << 20, '\0'), false},
      {std::string(1 << 20, '\n'), false},
      {std::string(1 << 20, '\\'), false},
  };
  for (const auto& c : cases) {
    const auto start = std::chrono::steady_clock::now();
    TExchangeTest t;
    TExchangeReport report;
    EXPECT_EQ(ReadGiftTest(c.text, t, report), c.ok) << c.text.substr(0, 20);
    // Every rejected input must leave at least one report line, so the failure is always
    // explained.
    EXPECT_FALSE(report.Lines().empty() && !c.ok);
    // Only the GIFT read is timed. The Aiken read and the two sniffers after it are checked only
    // to return.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5))
        << c.text.substr(0, 20);
    TExchangeTest a;
    TExchangeReport aikenReport;
    // None of these inputs is Aiken, so the Aiken reader must reject each one.
    EXPECT_FALSE(ReadAikenTest(c.text, a, aikenReport)) << c.text.substr(0, 20);
    LooksLikeGift(c.text);
    LooksLikeAiken(c.text);
  }
}

// The ANSWER letter gives the named option 10 and every other option 0. A byte-order mark, CR LF
// endings, lower case, dotted letters and no blank line between questions are all accepted. Text
// lines are joined with CR LF. A first line shaped like an option is still the question's text.
TEST(AikenReader, SnippetsGiveQuestions) {
  const struct {
    const char* aiken;
    std::vector<std::string> texts;
    std::vector<std::vector<TAnswerCase>> answers;
  } cases[] = {
      {"Столица Франции?\nA) Лион\nB) Париж\nC) Марсель\nANSWER: B\n",
       {"Столица Франции?"},
       {{{"Лион", 0}, {"Париж", 10}, {"Марсель", 0}}}},
      // two lines of text, dots, lower case key, CR LF, no blank line between
      {"\xEF\xBB\xBF"
       "First line\r\nsecond line\r\na. one\r\nb. two\r\nanswer: b\r\nNext?\r\nA) "
       "x\r\nB) y\r\nANSWER:A\r\n",
       {"First line\r\nsecond line", "Next?"},
       {{{"one", 0}, {"two", 10}}, {{"x", 10}, {"y", 0}}}},
      // a question text that looks like an option is still the text
      {"A. Pushkin wrote it?\nA) yes\nB) no\nANSWER: A\n\n\n",
       {"A. Pushkin wrote it?"},
       {{{"yes", 10}, {"no", 0}}}},
  };
  for (const auto& c : cases) {
    TExchangeTest t;
    TExchangeReport report;
    ASSERT_TRUE(ReadAikenTest(c.aiken, t, report)) << c.aiken << "\n" << U(report.Text());
    ASSERT_EQ(t.Questions.size(), c.texts.size()) << c.aiken;
    for (std::size_t i = 0; i < c.texts.size(); ++i) {
      EXPECT_EQ(t.Questions[i].QuestType, qtSingle);
      EXPECT_EQ(U(t.Questions[i].Text), c.texts[i]) << c.aiken;
      EXPECT_EQ(AnswersOf(t.Questions[i]), c.answers[i]) << c.aiken;
    }
  }
  EXPECT_TRUE(LooksLikeAiken(cases[0].aiken));
  EXPECT_FALSE(LooksLikeGift(cases[0].aiken));
}

TEST(AikenReader, SnippetsGiveErrors) {
  const struct {
    const char* aiken;
    int line;
    const char* part;
  } cases[] = {
      {"Q?\nA) a\nB) b\n\nNext?\nA) c\nANSWER: A\n", 1, "без строки \"ANSWER"},
      {"Q?\nA) a\nB) b\n", 1, "в конце файла"},
      {"Q?\nA) a\nB) b\nANSWER: C\n", 4, "не называет ни одного варианта"},
      {"Q?\nA) a\nB) b\nANSWER: AB\n", 4, "не называет"},
      {"Q?\nA) a\nB) b\nANSWER:\n", 4, "не называет"},
      {"Q?\nA) a\nA) b\nANSWER: A\n", 3, "повторяется"},
      {"Q?\nA)\nB) b\nANSWER: A\n", 2, "без текста"},
      {"ANSWER: A\n", 1, "без вопроса"},
      {"Q?\nANSWER: A\n", 2, "без вариантов"},
      {"Q ✓?\nA) a\nANSWER: A\n", 1, "Windows-1251"},
      {"\n\n", 0, "нет ни одного вопроса"},
  };
  for (const auto& c : cases) {
    TExchangeTest t;
    TExchangeReport report;
    EXPECT_FALSE(ReadAikenTest(c.aiken, t, report)) << c.aiken;
    EXPECT_TRUE(Reports(report, TReportLine::Error, c.line, c.part)) << c.aiken << "\n"
                                                                     << U(report.Text());
  }
}

// A comment, a title, a block on its own lines, a true/false block or a category line marks GIFT.
// Braces in plain text, or in a format with bracketed headings, mark neither. An ANSWER line that
// names no single letter is not Aiken.
TEST(Sniffing, TellsTheFormsApart) {
  const struct {
    const char* text;
    bool gift, aiken;
  } cases[] = {
      {"// c\n::T::Q{=a ~b}", true, false},
      {"Q {\n=a\n~b\n}", true, false},
      {"Q{T}", true, false},
      {"$CATEGORY: x\n", true, false},
      {"Q?\nA) a\nB) b\nANSWER: A", false, true},
      {"Заголовок теста: т\n[НОВЫЙ ВОПРОС]\nВопрос: a {b}\n", false, false},
      {"plain text {not a block}", false, false},
      {"A) a\nANSWER: several words", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LooksLikeGift(c.text), c.gift) << c.text;
    EXPECT_EQ(LooksLikeAiken(c.text), c.aiken) << c.text;
  }
}

// Builds a question of the model type the exporters read. Texts are converted to Windows-1251, and
// priorities are narrowed to int8.
TTestQuestion Question(std::uint8_t kind, std::string_view text,
                       std::vector<std::pair<std::string_view, int>> answers) {
  TTestQuestion q;
  q.QuestType = kind;
  q.Text = Utf8ToCp1251(text);
  for (const auto& [t, p] : answers) {
    TTestAnswer a;
    a.Text = Utf8ToCp1251(t);
    a.Prior = static_cast<std::int8_t>(p);
    q.Answers.push_back(a);
  }
  return q;
}

// The questions GIFT holds come back as they were: kind, text, every answer's
// text and priority.
TEST(GiftWriter, RoundTripKeepsWhatGiftHolds) {
  TExportSource test;
  test.Title = Utf8ToCp1251("Проверочный тест");
  // The "/n" in the comment splits it into two comment lines in the output, as the prefix check
  // below expects.
  test.Comment = Utf8ToCp1251("строка 1/nстрока 2");
  test.Questions = {
      Question(qtSingle, "Один: ~ = # { } : \\ конец\r\nвторая строка",
               {{"верно {1}", 10}, {"наполовину", 5}, {"нет", 0}}),
      Question(qtMultiple, "Несколько", {{"a", 5}, {"b", 5}, {"c", -10}, {"d", 0}}),
      Question(qtInput, "Ввод", {{"кот¦кошка", 10}, {"котенок", 3}, {"пёс", -5}}),
      Question(qtSequence, "Порядок", {{"1", 0}, {"2", 1}}),
      Question(qtSingle, "[html] not a marker", {{"=a", 10}, {"b", 0}}),
      Question(qtSingle, "Both right", {{"x", 10}, {"y", 10}}),
      Question(qtSingle, "Lonely", {{"x", 10}}),
  };
  // An attachment, a question priority and a time limit have no place in GIFT. Each is told as a
  // note, and the question is still written.
  test.Questions[1].AttachFile = "/tmp/pic.jpg";
  test.Questions[2].Priority = 3;
  test.Questions[2].TimeLimit = 60;

  TempDir dir;
  const fs::path file = dir / "out.gift";
  TExchangeReport written;
  ASSERT_TRUE(WriteGiftTest(file, test, written)) << U(written.Text());
  // The sequence question, the fourth, is skipped with a warning. Messages number questions from
  // 1.
  EXPECT_TRUE(Reports(written, TReportLine::Warning, 0, "вопрос 4 \"Порядок\" пропущен"));
  EXPECT_TRUE(Reports(written, TReportLine::Note, 0, "вопрос 2 \"Несколько\": вложения"));
  EXPECT_TRUE(Reports(written, TReportLine::Note, 0, "приоритет вопроса 3"));
  EXPECT_TRUE(Reports(written, TReportLine::Note, 0, "ограничение по времени 60"));

  const std::string gift = test::ReadFileBytes(file);
  // The title and each comment line become // comments, followed by one blank line and the first
  // question's title.
  EXPECT_EQ(gift.rfind("// Проверочный тест\n// строка 1\n// строка 2\n\n::Вопрос 1::", 0), 0u);
  // Each special character is escaped with a backslash, and the CR LF is written as \n, so no raw
  // CR reaches the file.
  EXPECT_NE(gift.find("::Вопрос 1::Один\\: \\~ \\= \\# \\{ \\} \\: \\\\ конец\\nвторая"),
            std::string::npos)
      << gift;
  EXPECT_EQ(gift.find('\r'), std::string::npos);
  EXPECT_TRUE(LooksLikeGift(gift));

  TExchangeTest back;
  TExchangeReport read;
  ASSERT_TRUE(ReadGiftTest(gift, back, read)) << U(read.Text()) << gift;
  // The read-back must match every question except the skipped sequence question, at index 3.
  std::vector<TTestQuestion> expected = test.Questions;
  expected.erase(expected.begin() + 3);  // the sequence question
  ASSERT_EQ(back.Questions.size(), expected.size()) << gift;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const TTestQuestion& e = expected[i];
    const TExchangeQuestion& q = back.Questions[i];
    EXPECT_EQ(q.QuestType, e.QuestType) << i;
    EXPECT_EQ(q.Text, e.Text) << i;
    ASSERT_EQ(q.Answers.size(), e.Answers.size()) << i;
    for (std::size_t k = 0; k < e.Answers.size(); ++k) {
      EXPECT_EQ(q.Answers[k].Text, e.Answers[k].Text) << i << ' ' << k;
      EXPECT_EQ(q.Answers[k].Prior.Value, e.Answers[k].Prior) << i << ' ' << k;
    }
  }
}

// One choice whose best answer is below 10: GIFT's percentages are measured
// from it, so every choice keeps the mark it gave.
TEST(GiftWriter, OneChoiceWeightsKeepTheMark) {
  // Percentages are taken from the best priority, so 6 becomes 100% and 3 becomes 3/6 = 50%. The
  // question whose answers are all 0 has no right answer and is told with a warning.
  TExportSource test;
  test.Questions = {Question(qtSingle, "q", {{"a", 6}, {"b", 3}, {"c", 0}}),
                    Question(qtSingle, "none", {{"a", 0}, {"b", 0}})};
  TExchangeReport report;
  const std::string gift = GiftText(test, report);
  EXPECT_NE(gift.find("{\n=a\n~%50%b\n~c\n}"), std::string::npos) << gift;
  EXPECT_TRUE(Reports(report, TReportLine::Note, 0, "наибольшего приоритета 6"));
  EXPECT_TRUE(Reports(report, TReportLine::Warning, 0, "вопрос 2 \"none\": нет ответа"));
}

// Answer texts GIFT would read as something else are written so that they
// read back as answers, and what had to change is told.
TEST(GiftWriter, AnswersThatLookLikeMarkup) {
  // An answer that would parse as a weight must read back as literal text. An arrow, which would
  // make a match pair, is split as "- >" with a note. A blank answer text, or an input answer made
  // only of separators and spaces, leaves the question out with a warning.
  const struct {
    TTestQuestion question;
    TReportLine::Kind kind;  // Error: nothing to tell
    const char* part;
    std::vector<TAnswerCase> back;  // empty: the question is left out
  } cases[] = {
      {Question(qtSingle, "pct", {{"%50%x", 10}, {"y", 0}}),
       TReportLine::Error,
       "",
       {{"%50%x", 10}, {"y", 0}}},
      {Question(qtInput, "pct", {{"%50%x", 10}}), TReportLine::Error, "", {{"%50%x", 10}}},
      {Question(qtSingle, "arrow", {{"a -> b", 10}, {"c", 0}}),
       TReportLine::Note,
       "\"- >\"",
       {{"a - > b", 10}, {"c", 0}}},
      {Question(qtSingle, "picture only", {{"a", 10}, {"  ", 0}}),
       TReportLine::Warning,
       "ответ 2 без текста",
       {}},
      {Question(qtInput, "no synonyms", {{"¦ ¦", 10}}), TReportLine::Warning, "нет ни одного", {}},
  };
  for (const auto& c : cases) {
    TExportSource test;
    // The "next" question after the case's question shows that the rest of the file still reads
    // after a question was rewritten or dropped.
    test.Questions = {c.question, Question(qtSingle, "next", {{"n", 10}, {"m", 0}})};
    TExchangeReport report;
    const std::string gift = GiftText(test, report);
    if (c.kind != TReportLine::Error) {
      EXPECT_TRUE(Reports(report, c.kind, 0, c.part)) << gift << U(report.Text());
    }
    TExchangeTest back;
    TExchangeReport read;
    ASSERT_TRUE(ReadGiftTest(gift, back, read)) << gift << U(read.Text());
    // A dropped question leaves only "next"; otherwise both questions come back.
    ASSERT_EQ(back.Questions.size(), c.back.empty() ? 1u : 2u) << gift;
    if (!c.back.empty()) {
      EXPECT_EQ(AnswersOf(back.Questions[0]), c.back) << gift;
    }
    EXPECT_EQ(U(back.Questions.back().Text), "next");
  }
}

// GIFT → a real test → loaded for export → GIFT again: the same text.
TEST(GiftWriter, ThroughARealTest) {
  TempDir dir;
  const std::string gift =
      "// Тест\n\n"
      "::Вопрос 1::Столица?{\n=Москва\n~%50%Питер\n~Тверь\n}\n\n"
      "::Вопрос 2::Простые?{\n~%50%2\n~%50%3\n~%-100%4\n}\n\n"
      "::Вопрос 3::Автор?{\n=Пушкин\n=Пушкин А. С.\n=%50%Лермонтов\n}\n\n";
  const fs::path source = dir / "bank.gift";
  test::WriteFileBytes(source, gift);
  TExchangeTest read;
  TExchangeReport report;
  ASSERT_TRUE(ReadGiftTest(gift, read, report)) << U(report.Text());
  // The title is set by hand to match the source's header comment, so the final text can equal the
  // source exactly.
  read.Title = Utf8ToCp1251("Тест");
  const fs::path target = dir / "bank.ts2";
  ASSERT_TRUE(WriteImportedTest(read, source, target, {}, report)) << U(report.Text());

  TExportSource loaded;
  TExchangeReport loadReport;
  ASSERT_TRUE(LoadForExport(target, "", dir / "again.gift", loaded, loadReport))
      << U(loadReport.Text());
  ASSERT_EQ(loaded.Questions.size(), 3u);
  // The real test keeps the two equally weighted input answers as one answer, with their texts
  // joined by the separator.
  EXPECT_EQ(loaded.Questions[2].Answers[0].Text, Utf8ToCp1251("Пушкин¦Пушкин А. С."));
  TExchangeReport again;
  // Writing the loaded test must give back the source text byte for byte, with no error.
  EXPECT_EQ(GiftText(loaded, again), gift);
  EXPECT_FALSE(again.Failed());
}

}  // namespace
}  // namespace orv::exchange
