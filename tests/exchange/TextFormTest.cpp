// The text exchange file: its layout byte for byte, a round trip through a
// real test, and what the reader makes of what people really write.

#include <gtest/gtest.h>

#include "exchange/ExchangeBuild.h"
#include "exchange/TextForm.h"
#include "model/Cp1251.h"
#include "model/TestUnit.h"
#include "support/TempDir.h"

namespace orv::exchange {
namespace {

namespace fs = std::filesystem;
using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

// Windows-1251 of a UTF-8 source text, with "\n" as CR LF when asked.
std::string W(std::string_view utf8) {
  // Converts the encoding only and leaves line ends unchanged.
  return Utf8ToCp1251(utf8);
}
std::string Crlf(std::string_view utf8) {
  std::string out;
  // Converts first, then puts CR before each LF. Windows-1251 is one byte per character, so byte
  // 0x0A can only be a line feed.
  for (char c : Utf8ToCp1251(utf8)) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// The comment block of ';' lines that WriteTextTest puts at the head of every file. It is compared
// byte for byte after Crlf.
const char* const kHeaderUtf8 =
    ";Строка комментария начинается с новой строки с символа \";\"\n"
    ";Каждый новый вопрос начинается со строки вида \"[НОВЫЙ ВОПРОС]\"\n"
    ";Новые ответы отделяются строкой \"[- новый ответ -]\"\n"
    ";Все значения записываются в паре вида \"Параметр:значение\"\n"
    "\n"
    ";Пустые, нераспознанные строки и лишние пробелы игнорируются\n"
    "\n"
    ";НИЖЕ ПРИВЕДЕНЫ ВСЕ НАЗВАНИЯ ПАРАМЕТРОВ И ИХ ВОЗМОЖНЫЕ ЗНАЧЕНИЯ (в кавычках)\n"
    ";Заголовок теста:<любой текст>\n"
    ";Комментарий:<любой текст>\n"
    ";Вопрос:<любой текст>\n"
    ";Тип вопроса:\"с ответами\",\"с вводом ответа\",\"с несколькими вариантами\","
    "\"с установкой последовательности\"\n"
    ";Ограничение по времени:<число>\n"
    ";Ответ:<любой текст>\n"
    ";Приоритет:<число>\n"
    ";Прикрепленный файл:<путь к файлу>\n"
    ";Автоматическое проигрывание:\"нет\",\"да\"\n"
    ";Отключить текст:\"нет\",\"да\"\n"
    ";Показ во всплывающем окне:\"нет\",\"да\"\n"
    ";Тип показа изображения:\"стандарт\",\"растягивание\",\"пропорциональное растягивание\"\n"
    ";Ширина изображения:<число>\n"
    ";Высота изображения:<число>\n"
    "\n";

TEST(TextForm, WritesTheLayoutByteForByte) {
  TempDir dir;
  TExportSource src;
  src.Title = W("Физика");
  // A literal "/n" in the comment is written unchanged.
  src.Comment = W("8 класс/nвторая четверть");
  TTestQuestion q1;
  q1.QuestType = qtSingle;
  q1.Priority = 3;
  q1.TimeLimit = 60;
  // A CR LF in question text is written as "/n" on the question line.
  q1.Text = W("Что\r\nизмеряют в вольтах?");
  q1.AttachFile = "/m/a.files/AB12CD34.JPG";
  // 2 selects the third value listed in the header's image display options.
  q1.Attach.ShownType = 2;
  TTestAnswer a1;
  a1.Text = W("Напряжение");
  a1.Prior = 10;
  a1.AttachFile = "/m/a.files/ZZ12CD34.OLE";
  // For this answer the writer emits the popup, disable-text, width and height keys. The WAV
  // answer below only gets the autoplay key.
  a1.Attach.ShowInPopup = true;
  a1.Attach.Width = 120;
  a1.Attach.Height = 40;
  TTestAnswer a2;
  a2.Text = W("Силу тока");
  a2.Prior = -2;
  a2.AttachFile = "/m/a.files/QQ12CD34.WAV";
  a2.Attach.AutoStart = true;
  q1.Answers = {a1, a2};
  TTestQuestion q2;
  // Even with the default TimeLimit of 0, the time-limit key is still written.
  q2.QuestType = qtInput;
  q2.Priority = 1;
  q2.Text = W("Единица силы");
  q2.AttachFile = "/m/a.files/VV12CD34.OLE";
  q2.Attach.ReplaceText = true;
  q2.Attach.Width = 7;
  q2.Attach.Height = 8;
  TTestAnswer s;
  // The "¦" between the answer and its synonym passes through unchanged.
  s.Text = W("ньютон¦Н");
  s.Prior = 10;
  q2.Answers = {s};
  src.Questions = {q1, q2};

  TExchangeReport report;
  ASSERT_TRUE(WriteTextTest(dir / "out.txt", src, report));
  // Each question is preceded by two blank lines and its marker, and each answer by one blank line
  // and its marker. Everything is in Windows-1251 with CR LF.
  const std::string expected =
      Crlf(kHeaderUtf8) + Crlf(
                              "Заголовок теста: Физика\n"
                              "Комментарий: 8 класс/nвторая четверть\n"
                              "\n\n[НОВЫЙ ВОПРОС]\n"
                              "Вопрос: Что/nизмеряют в вольтах?\n"
                              "Тип вопроса: с ответами\n"
                              "Ограничение по времени: 60\n"
                              "Приоритет: 3\n"
                              "Прикрепленный файл: /m/a.files/AB12CD34.JPG\n"
                              "Тип показа изображения: пропорциональное растягивание\n"
                              "\n[- новый ответ -]\n"
                              "Ответ: Напряжение\n"
                              "Приоритет: 10\n"
                              "Прикрепленный файл: /m/a.files/ZZ12CD34.OLE\n"
                              "Показ во всплывающем окне: да\n"
                              "Отключить текст: нет\n"
                              "Ширина изображения: 120\n"
                              "Высота изображения: 40\n"
                              "\n[- новый ответ -]\n"
                              "Ответ: Силу тока\n"
                              "Приоритет: -2\n"
                              "Прикрепленный файл: /m/a.files/QQ12CD34.WAV\n"
                              "Автоматическое проигрывание: да\n"
                              "\n\n[НОВЫЙ ВОПРОС]\n"
                              "Вопрос: Единица силы\n"
                              "Тип вопроса: с вводом ответа\n"
                              "Ограничение по времени: 0\n"
                              "Приоритет: 1\n"
                              "Прикрепленный файл: /m/a.files/VV12CD34.OLE\n"
                              "Ширина изображения: 7\n"
                              "Высота изображения: 8\n"
                              "Отключить текст: да\n"
                              "\n[- новый ответ -]\n"
                              "Ответ: ньютон¦Н\n"
                              "Приоритет: 10\n");
  EXPECT_EQ(ReadFileBytes(dir / "out.txt"), expected);
}

// What the reader takes from one file, for a table of cases.
struct Read {
  TExchangeTest test;
  TExchangeReport report;
  // The return value of ReadTextTest.
  bool ok = false;
};
// Cases are written in UTF-8 with LF for readability, then given to the reader as Windows-1251
// with CR LF.
Read ReadUtf8AsCp1251(std::string_view utf8) {
  Read r;
  r.ok = ReadTextTest(Crlf(utf8), r.test, r.report);
  return r;
}

TEST(TextForm, ReadsWhatTheFormSays) {
  // Keys before the first marker belong to the first question; "Приоритет"
  // is the question's before the first answer and the answer's after it;
  // blanks after the colon and between words fold; a small first letter is
  // another key.
  Read r = ReadUtf8AsCp1251(
      "Заголовок теста:   Мой   тест\n"
      "Комментарий: раз/nдва\n"
      "Вопрос: первый/nвопрос\n"
      "Приоритет: 4\n"
      "[НОВЫЙ ВОПРОС]\n"
      "Тип вопроса: с несколькими вариантами\n"
      "Ограничение по времени: 30\n"
      "[- новый ответ -]\n"
      "Ответ:     раз    два  три\n"
      "Приоритет: -3\n"
      "ответ: не ключ\n"
      "Тип показа изображения: растягивание\n"
      "[НОВЫЙ ВОПРОС]\n"
      "Вопрос: второй\n"
      "Тип вопроса: что-то своё\n");
  ASSERT_TRUE(r.ok) << r.report.Text();
  EXPECT_EQ(r.test.Title, W("Мой тест"));
  EXPECT_EQ(r.test.Comment, W("раз/nдва"));
  ASSERT_EQ(r.test.Questions.size(), 2u);
  const TExchangeQuestion& q = r.test.Questions[0];
  // The "/n" in a question is read back as CR LF. In the comment it stays as typed.
  EXPECT_EQ(q.Text, W("первый\r\nвопрос"));
  // A priority given before the first marker belongs to the first question, and that marker does
  // not open a second one, so only two questions result.
  EXPECT_EQ(q.Priority.Value, 4);
  EXPECT_EQ(q.QuestType, qtMultiple);
  EXPECT_EQ(q.TimeLimit.Value, 30);
  // The display-type key after an answer went to that answer.
  EXPECT_EQ(q.Attach.ShownType, 0) << "a question key after an answer is not the question's";
  ASSERT_EQ(q.Answers.size(), 1u);
  EXPECT_EQ(q.Answers[0].Text, W("раз два три"));
  EXPECT_EQ(q.Answers[0].Prior.Value, -3);
  // Lines are counted from 1, and "Приоритет: -3" is the tenth line of the input.
  EXPECT_EQ(q.Answers[0].Prior.Line, 10);
  EXPECT_EQ(r.test.Questions[1].QuestType, qtSingle) << "an unknown kind word reads as 0";
  EXPECT_EQ(r.test.Questions[1].Line, 13);
}

TEST(TextForm, AFileWithoutMarkersGivesTitleAndCommentOnly) {
  // With no marker at all, the question key is dropped and no question is created.
  Read r = ReadUtf8AsCp1251("Заголовок теста: Т\nКомментарий: К\nВопрос: потерян\n");
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.test.Title, W("Т"));
  EXPECT_EQ(r.test.Comment, W("К"));
  EXPECT_TRUE(r.test.Questions.empty());
}

TEST(TextForm, AttachmentPathsKeepWhatLooksLikeALineBreak) {
  Read r = ReadUtf8AsCp1251(
      "[НОВЫЙ ВОПРОС]\nПрикрепленный файл:   /home/nina/new/pic.jpg  \n"
      "[- новый ответ -]\nПрикрепленный файл: C:\\tests\\x.files\\AB.WAV\n");
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(r.test.Questions.size(), 1u);
  // Surrounding blanks are trimmed, and the "/n" at the start of "/new" is not turned into a line
  // break.
  EXPECT_EQ(r.test.Questions[0].Attach.Path, "/home/nina/new/pic.jpg");
  EXPECT_EQ(r.test.Questions[0].Attach.Line, 2);
  // Backslashes in a Windows path are kept as written.
  EXPECT_EQ(r.test.Questions[0].Answers.at(0).Attach.Path, "C:\\tests\\x.files\\AB.WAV");
}

TEST(TextForm, ReadsLfAndUtf8Alike) {
  const std::string utf8 = "Заголовок теста: Тест\n[НОВЫЙ ВОПРОС]\nВопрос: Ёж\n";
  for (const std::string& bytes :
       {W(utf8), Crlf(utf8), utf8, "\xEF\xBB\xBF" + utf8, "\xEF\xBB\xBF" + Utf8ToCp1251("")}) {
    TExchangeTest t;
    TExchangeReport report;
    ASSERT_TRUE(ReadTextTest(bytes, t, report)) << report.Text();
    // The bare byte order mark is 3 bytes. It must be accepted but has nothing to compare.
    if (bytes.size() < 8) continue;  // the empty UTF-8 file: nothing to compare
    EXPECT_EQ(t.Title, W("Тест"));
    ASSERT_EQ(t.Questions.size(), 1u);
    EXPECT_EQ(t.Questions[0].Text, W("Ёж"));
  }
}

// A file begun in UTF-8 and added to in Windows-1251 (or the other way
// round): every line is read in its own encoding, none garbled, and the
// report names the lines of each.
TEST(TextForm, LinesInTwoEncodingsAreEachReadInTheirOwn) {
  const std::string utf8Part = "Заголовок теста: Тест\n[НОВЫЙ ВОПРОС]\nВопрос: Ёж\n";
  const std::string cpPart = W("[- новый ответ -]\nОтвет: Ответ в cp1251\nПриоритет: 10\n");
  // The mixed file is checked both with and without a leading byte order mark.
  for (const std::string& bytes : {utf8Part + cpPart, "\xEF\xBB\xBF" + utf8Part + cpPart}) {
    TExchangeTest t;
    TExchangeReport report;
    ASSERT_TRUE(ReadTextTest(bytes, t, report)) << report.Text();
    EXPECT_EQ(t.Title, W("Тест"));
    ASSERT_EQ(t.Questions.size(), 1u);
    EXPECT_EQ(t.Questions[0].Text, W("Ёж"));
    ASSERT_EQ(t.Questions[0].Answers.size(), 1u);
    EXPECT_EQ(t.Questions[0].Answers[0].Text, W("Ответ в cp1251"));
    // The report text is in Windows-1251, so it is converted before searching.
    const std::string told = Cp1251ToUtf8(report.Text());
    EXPECT_NE(told.find("строки в двух кодировках"), std::string::npos) << told;
    // The report counts the lines of each encoding and lists their numbers from 1.
    EXPECT_NE(told.find("В UTF-8: 3 (строки 1, 2, 3)"), std::string::npos) << told;
    EXPECT_NE(told.find("в Windows-1251: 3 (строки 4, 5, 6)"), std::string::npos) << told;
  }
}

TEST(TextForm, RefusesWhatIsNotATextOrCannotBeHeld) {
  struct Case {
    std::string bytes;
    int line;
    const char* says;
  } cases[] = {
      {"[НОВЫЙ ВОПРОС]\nВопрос: 日本\n", 2, "Windows-1251"},
      {std::string("ab\ncd\0ef", 8), 2, "нулевые байты"},
  };
  for (const Case& c : cases) {
    TExchangeTest t;
    TExchangeReport report;
    EXPECT_FALSE(ReadTextTest(c.bytes, t, report));
    // Each case must produce exactly one error.
    ASSERT_EQ(report.ErrorCount(), 1);
    for (const TReportLine& l : report.Lines())
      if (l.Severity == TReportLine::Error) {
        EXPECT_EQ(l.Line, c.line);
      }
    EXPECT_NE(Cp1251ToUtf8(report.Text()).find(c.says), std::string::npos) << report.Text();
  }
}

TEST(TextForm, NumbersThatAreNotNumbersReadAsZeroAndAreTold) {
  // Neither "пять" nor "1e3" is taken as a number, so each reads as 0 and gets a warning.
  Read r = ReadUtf8AsCp1251("[НОВЫЙ ВОПРОС]\nПриоритет: пять\nОграничение по времени: 1e3\n");
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.test.Questions.at(0).Priority.Value, 0);
  EXPECT_EQ(r.test.Questions.at(0).TimeLimit.Value, 0);
  ASSERT_EQ(r.report.Lines().size(), 2u);
  EXPECT_EQ(r.report.Lines()[0].Severity, TReportLine::Warning);
  // Each warning carries the line of its own key.
  EXPECT_EQ(r.report.Lines()[1].Line, 3);
}

// A test with every kind of attachment, exported and imported again.
TEST(TextForm, ATestSurvivesTheRoundTrip) {
  TempDir dir;
  const fs::path media = dir / "media";
  fs::create_directories(media);
  WriteFileBytes(media / "p.jpg", "JPEG picture bytes");
  WriteFileBytes(media / "s.wav", "RIFF sound");
  WriteFileBytes(media / "v.avi", "RIFF video");
  // Explicit lengths keep the embedded NUL bytes in the binary file contents.
  WriteFileBytes(media / "f.fme", std::string("formula\0\0\0\x07", 11));
  WriteFileBytes(media / "o.ole", std::string("object\0\0\0\x06", 10));

  const fs::path original = dir / "orig.ts2";
  {
    TZipTest t;
    ASSERT_TRUE(t.CreateNew(original.string(), "pw"));
    ASSERT_TRUE(t.SetCaption(W("Исходный тест")));
    ASSERT_TRUE(t.SetTestInfo(W("строка 1/nстрока 2")));
    TTestQuestion q;
    q.Text = W("Картинка\r\nв две строки");
    q.Priority = 7;
    q.TimeLimit = 45;
    q.AttachFile = (media / "p.jpg").string();
    q.Attach.ShownType = 1;
    for (const char* f : {"s.wav", "f.fme", "o.ole", "p.jpg"}) {
      TTestAnswer a;
      a.Text = W(std::string("ответ ") + f);
      // Only the answer with the picture is marked right, with priority 10.
      a.Prior = static_cast<std::int8_t>(std::string(f) == "p.jpg" ? 10 : 0);
      a.AttachFile = (media / f).string();
      a.Attach.AutoStart = std::string(f) == "s.wav";
      a.Attach.ShowInPopup = std::string(f) == "f.fme";
      a.Attach.ReplaceText = std::string(f) == "o.ole";
      a.Attach.Width = std::string(f) == "o.ole" ? 300 : 0;
      a.Attach.Height = std::string(f) == "o.ole" ? 200 : 0;
      q.Answers.push_back(a);
    }
    t.AddQuestion(q);
    TTestQuestion v;
    v.QuestType = qtSequence;
    v.Text = W("Видео");
    v.AttachFile = (media / "v.avi").string();
    v.Attach.AutoStart = true;
    v.Attach.ShownType = 2;
    for (int i = 0; i < 3; ++i) {
      TTestAnswer a;
      a.Text = W("шаг ") + std::to_string(i);
      // The sequence steps get priorities 2, 1 and 0.
      a.Prior = static_cast<std::int8_t>(2 - i);
      v.Answers.push_back(a);
    }
    t.AddQuestion(v);
    TTestQuestion o;
    o.QuestType = qtInput;
    o.Text = W("Объект");
    o.AttachFile = (media / "o.ole").string();
    o.Attach.ReplaceText = true;
    o.Attach.Width = 64;
    o.Attach.Height = 48;
    TTestAnswer syn;
    syn.Text = W("да¦ага");
    syn.Prior = 10;
    o.Answers = {syn};
    t.AddQuestion(o);
    ASSERT_EQ(t.QuestCount(), 3);
  }

  const fs::path exported = dir / "out" / "export.txt";
  fs::create_directories(exported.parent_path());
  TExportSource src;
  TExchangeReport report;
  // LoadForExport takes the target path. The move below relies on the attachments sitting in that
  // target's folder.
  ASSERT_TRUE(LoadForExport(original, "pw", exported, src, report)) << report.Text();
  ASSERT_TRUE(WriteTextTest(exported, src, report)) << report.Text();

  // The export moves to another folder with its attachments: the paths it
  // names are gone, the bare names are found beside it.
  const fs::path moved = dir / "moved";
  // Renames the whole folder, so the paths written in the export no longer exist.
  fs::rename(exported.parent_path(), moved);
  TExchangeTest read;
  ASSERT_TRUE(ReadTextTest(ReadFileBytes(moved / "export.txt"), read, report)) << report.Text();
  const fs::path imported = dir / "imported.ts2";
  TImportOptions options;
  options.Password = "new";
  // The text file's own path is given so bare attachment names can be looked up beside it.
  ASSERT_TRUE(WriteImportedTest(read, moved / "export.txt", imported, options, report))
      << report.Text();
  // No warning at all means every attachment was found by its bare name.
  for (const TReportLine& l : report.Lines())
    EXPECT_NE(l.Severity, TReportLine::Warning) << l.Line << " " << Cp1251ToUtf8(l.Text);

  TZipTest a, b;
  // Both archives extract attachments, so AttachFile names files whose bytes can be compared.
  a.ExtractAttaches = b.ExtractAttaches = true;
  ASSERT_TRUE(a.Open(original.string(), "pw"));
  ASSERT_TRUE(b.Open(imported.string(), "new"));
  EXPECT_EQ(b.GetCaption(), W("Исходный тест"));
  EXPECT_EQ(b.GetTestInfo(), W("строка 1/nстрока 2"));
  ASSERT_EQ(a.QuestCount(), b.QuestCount());
  for (int i = 0; i < a.QuestCount(); ++i) {
    TTestQuestion qa, qb;
    a.ReadQuestion(i, qa);
    b.ReadQuestion(i, qb);
    EXPECT_EQ(qa.QuestType, qb.QuestType);
    EXPECT_EQ(qa.Priority, qb.Priority);
    EXPECT_EQ(qa.TimeLimit, qb.TimeLimit);
    EXPECT_EQ(qa.Text, qb.Text);
    EXPECT_EQ(qa.Attach, qb.Attach) << "question " << i;
    EXPECT_EQ(qa.AttachType, qb.AttachType);
    EXPECT_EQ(ReadFileBytes(qa.AttachFile), ReadFileBytes(qb.AttachFile));
    ASSERT_EQ(qa.Answers.size(), qb.Answers.size());
    for (std::size_t k = 0; k < qa.Answers.size(); ++k) {
      const TTestAnswer &x = qa.Answers[k], &y = qb.Answers[k];
      EXPECT_EQ(x.Text, y.Text);
      EXPECT_EQ(x.Prior, y.Prior);
      EXPECT_EQ(x.Attach, y.Attach) << "question " << i << " answer " << k;
      EXPECT_EQ(x.AttachType, y.AttachType);
      // An answer without an attachment has no file to compare.
      if (x.AttachType != atNone) {
        EXPECT_EQ(ReadFileBytes(x.AttachFile), ReadFileBytes(y.AttachFile));
      }
    }
  }
}

}  // namespace
}  // namespace orv::exchange
