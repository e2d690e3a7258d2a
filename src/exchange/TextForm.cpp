/*
 * Writes and reads the text exchange form of a test. WriteTextTest builds the whole file in memory
 * with Writer: the comment header, the title, then a block for each question with its answers and
 * attachment settings. The bytes then go to AtomicFile. ReadTextTest first scans the lines to
 * decide each line's encoding, then walks them again as key-value pairs, filling the current
 * question and, after an answer marker, the last answer. A question reaches the output only when
 * the next marker or the end of input arrives. Keys, markers and values are held in Windows-1251,
 * the encoding of the written file.
 */
#include "exchange/TextForm.h"

#include <algorithm>
#include <array>
#include <vector>

#include "model/AtomicFile.h"
#include "model/Cp1251.h"
#include "model/UtilsUnit.h"

namespace orv::exchange {

namespace {

// Keys and markers of the form.
constexpr std::string_view kTitle = "Заголовок теста"_w;
constexpr std::string_view kComment = "Комментарий"_w;
constexpr std::string_view kNewQuestion = "[НОВЫЙ ВОПРОС]"_w;
constexpr std::string_view kQuestion = "Вопрос"_w;
constexpr std::string_view kQuestType = "Тип вопроса"_w;
constexpr std::string_view kTimeLimit = "Ограничение по времени"_w;
constexpr std::string_view kPriority = "Приоритет"_w;
constexpr std::string_view kAttachFile = "Прикрепленный файл"_w;
constexpr std::string_view kAutoStart = "Автоматическое проигрывание"_w;
constexpr std::string_view kShownType = "Тип показа изображения"_w;
constexpr std::string_view kWidth = "Ширина изображения"_w;
constexpr std::string_view kHeight = "Высота изображения"_w;
constexpr std::string_view kReplaceText = "Отключить текст"_w;
constexpr std::string_view kShowInPopup = "Показ во всплывающем окне"_w;
constexpr std::string_view kNewAnswer = "[- новый ответ -]"_w;
constexpr std::string_view kAnswer = "Ответ"_w;

// A word's position is the stored number: QuestType 0 to 3 and ShownType 0 to 2.
constexpr std::array<std::string_view, 4> kQuestTypeWords = {"с ответами"_w, "с вводом ответа"_w,
                                                             "с несколькими вариантами"_w,
                                                             "с установкой последовательности"_w};
constexpr std::array<std::string_view, 3> kShownTypeWords = {"стандарт"_w, "растягивание"_w,
                                                             "пропорциональное растягивание"_w};
// On reading, any value other than kYes counts as false.
constexpr std::string_view kYes = "да"_w;
constexpr std::string_view kNo = "нет"_w;

// Written as they stand at the top of every file; each line is empty or begins with ';', so the
// reader skips all of them.
constexpr std::array<std::string_view, 22> kHeader = {
    ";Строка комментария начинается с новой строки с символа \";\""_w,
    ";Каждый новый вопрос начинается со строки вида \"[НОВЫЙ ВОПРОС]\""_w,
    ";Новые ответы отделяются строкой \"[- новый ответ -]\""_w,
    ";Все значения записываются в паре вида \"Параметр:значение\""_w,
    "",
    ";Пустые, нераспознанные строки и лишние пробелы игнорируются"_w,
    "",
    ";НИЖЕ ПРИВЕДЕНЫ ВСЕ НАЗВАНИЯ ПАРАМЕТРОВ И ИХ ВОЗМОЖНЫЕ ЗНАЧЕНИЯ (в кавычках)"_w,
    ";Заголовок теста:<любой текст>"_w,
    ";Комментарий:<любой текст>"_w,
    ";Вопрос:<любой текст>"_w,
    ";Тип вопроса:\"с ответами\",\"с вводом ответа\",\"с несколькими вариантами\","
    "\"с установкой последовательности\""_w,
    ";Ограничение по времени:<число>"_w,
    ";Ответ:<любой текст>"_w,
    ";Приоритет:<число>"_w,
    ";Прикрепленный файл:<путь к файлу>"_w,
    ";Автоматическое проигрывание:\"нет\",\"да\""_w,
    ";Отключить текст:\"нет\",\"да\""_w,
    ";Показ во всплывающем окне:\"нет\",\"да\""_w,
    ";Тип показа изображения:\"стандарт\",\"растягивание\",\"пропорциональное растягивание\""_w,
    ";Ширина изображения:<число>"_w,
    ";Высота изображения:<число>"_w,
};

// Appends to one string, and every line ends with CR LF whatever the platform.
class Writer {
 public:
  void Line(std::string_view text = {}) {
    out_ += text;
    out_ += "\r\n";
  }
  // The space after the colon is dropped again on reading, where the value's leading spaces are
  // trimmed.
  void Pair(std::string_view key, std::string_view value) {
    out_ += key;
    out_ += ": ";
    out_ += value;
    out_ += "\r\n";
  }
  void Pair(std::string_view key, std::int64_t value) { Pair(key, std::to_string(value)); }
  void Flag(std::string_view key, bool value) { Pair(key, value ? kYes : kNo); }
  std::string& Bytes() { return out_; }

 private:
  std::string out_;
};

// The file system's path of an attachment as the text form names it.
std::string PathText(const std::string& path) {
  // Paths are UTF-8 on the file system and Windows-1251 in the file.
  return Utf8ToCp1251(path);
}

void WriteQuestionAttach(Writer& w, const TTestQuestion& q) {
  // A question without an attachment writes none of the attachment's settings either.
  if (!HasAttachment(q.AttachFile)) return;
  const TAttachType kind = AttachTypeOfFile(q.AttachFile);
  w.Pair(kAttachFile, PathText(q.AttachFile));
  if (kind == atSound || kind == atVideo) w.Flag(kAutoStart, q.Attach.AutoStart);
  if (kind == atPicture || kind == atVideo)
    w.Pair(kShownType, kShownTypeWords[std::min<std::size_t>(q.Attach.ShownType, 2)]);
  if (kind == atFormula || kind == atOle) {
    w.Pair(kWidth, q.Attach.Width);
    w.Pair(kHeight, q.Attach.Height);
  }
  if (kind == atOle) w.Flag(kReplaceText, q.Attach.ReplaceText);
}

void WriteAnswerAttach(Writer& w, const TTestAnswer& a) {
  if (!HasAttachment(a.AttachFile)) return;
  const TAttachType kind = AttachTypeOfFile(a.AttachFile);
  w.Pair(kAttachFile, PathText(a.AttachFile));
  if (kind == atSound || kind == atVideo) w.Flag(kAutoStart, a.Attach.AutoStart);
  // Unlike a question, an answer's picture gets the popup and replace-text flags and no show type.
  if (kind == atPicture || kind == atFormula || kind == atOle) {
    w.Flag(kShowInPopup, a.Attach.ShowInPopup);
    w.Flag(kReplaceText, a.Attach.ReplaceText);
  }
  if (kind == atFormula || kind == atOle) {
    w.Pair(kWidth, a.Attach.Width);
    w.Pair(kHeight, a.Attach.Height);
  }
}

// The lines of the file: LF or CR LF ends a line; a last line without an end
// counts too.
template <typename Each>
void ForEachLine(std::string_view text, Each&& each) {
  // Numbers start at 1 and count every line, empty and comment lines included, so they match an
  // editor's numbering.
  int number = 0;
  while (!text.empty()) {
    const std::size_t lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    // Only a CR directly before the LF is dropped; a CR elsewhere stays in the line.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    each(++number, line);
    if (lf == std::string_view::npos) break;
    // After a final LF the rest is empty, so the loop ends without an extra empty line.
    text.remove_prefix(lf + 1);
  }
}

// The search starts at 1, so both the first word and any unknown value give 0.
std::uint8_t WordIndex(std::string_view value, const auto& words) {
  for (std::size_t i = 1; i < words.size(); ++i)
    if (value == words[i]) return static_cast<std::uint8_t>(i);
  return 0;
}

std::string TrimTrailingBlanks(std::string_view text) {
  // Only spaces and tabs count as blanks; a text that is all blanks gives an empty string.
  const std::size_t end = text.find_last_not_of(" \t");
  return std::string(end == std::string_view::npos ? std::string_view{} : text.substr(0, end + 1));
}

}  // namespace

bool WriteTextTest(const std::filesystem::path& target, const TExportSource& test,
                   TExchangeReport& report, const std::function<void(int)>& onProgress) {
  Writer w;
  for (std::string_view line : kHeader) w.Line(line);
  w.Line();
  w.Pair(kTitle, test.Title);
  // EncodeLineBreaks keeps a text with line breaks on one line of the file, as a key-value pair
  // needs.
  w.Pair(kComment, EncodeLineBreaks(test.Comment));
  const std::size_t n = test.Questions.size();
  for (std::size_t i = 0; i < n; ++i) {
    const TTestQuestion& q = test.Questions[i];
    w.Line();
    w.Line();
    w.Line(kNewQuestion);
    w.Pair(kQuestion, EncodeLineBreaks(q.Text));
    // The min makes an out-of-range type write the last word.
    w.Pair(kQuestType, kQuestTypeWords[std::min<std::size_t>(q.QuestType, 3)]);
    w.Pair(kTimeLimit, q.TimeLimit);
    w.Pair(kPriority, q.Priority);
    WriteQuestionAttach(w, q);
    for (const TTestAnswer& a : q.Answers) {
      w.Line();
      w.Line(kNewAnswer);
      w.Pair(kAnswer, EncodeLineBreaks(a.Text));
      w.Pair(kPriority, a.Prior);
      WriteAnswerAttach(w, a);
    }
    // The rounded share of questions written: with n = 3 the calls get 33, 67 and 100. The loop is
    // not entered for n = 0, so there is no division by zero.
    if (onProgress) onProgress(static_cast<int>((i * 100 + 100 + n / 2) / n));
  }
  AtomicFile file;
  if (!file.Begin(target) || !file.Write(w.Bytes()) || !file.Commit()) {
    report.Error(
        0, std::string("Не удается записать файл \""_w) + Utf8ToCp1251(target.string()) + "\"");
    return false;
  }
  return true;
}

bool LooksLikeUtf8(std::string_view bytes) {
  // A byte order mark decides on its own.
  if (bytes.starts_with("\xEF\xBB\xBF")) return true;
  const bool beyondAscii = std::any_of(
      bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
  // Pure ASCII gives false because it reads the same in both encodings.
  return beyondAscii && IsValidUtf8(bytes);
}

bool LooksLikeTextForm(std::string_view bytes) {
  // Both encodings are tried because this probe runs before the encoding is known.
  const std::string utf8Marker = Cp1251ToUtf8(kNewQuestion);
  const std::string utf8Title = Cp1251ToUtf8(kTitle) + ":";
  const std::string cpTitle = std::string(kTitle) + ":";
  bool found = false;
  // Only the first MiB is scanned, so a large file costs no full pass; a key beyond it is not
  // found.
  ForEachLine(bytes.substr(0, std::min<std::size_t>(bytes.size(), 1 << 20)),
              [&](int, std::string_view line) {
                const std::string key = NormalizeSpaces(line);
                if (key.starts_with(kNewQuestion) || key.starts_with(utf8Marker) ||
                    key.starts_with(cpTitle) || key.starts_with(utf8Title))
                  found = true;
              });
  return found;
}

bool ReadTextTest(std::string_view bytes, TExchangeTest& out, TExchangeReport& report,
                  const std::function<void(int)>& onProgress) {
  // Starts from an empty test, so nothing from an earlier use of `out` carries over.
  out = TExchangeTest();
  if (bytes.size() > kMaxExchangeFileBytes) {
    report.Error(0, std::string("файл больше 256 МБ: это не файл обмена"_w));
    return false;
  }
  if (bytes.find('\0') != std::string_view::npos) {
    int line =
        1 + static_cast<int>(std::count(bytes.begin(), bytes.begin() + bytes.find('\0'), '\n'));
    report.Error(line, std::string("в файле нулевые байты: это не текстовый файл"_w));
    return false;
  }
  // The encoding is told line by line: a line with bytes beyond ASCII is
  // UTF-8 when it is well-formed UTF-8, else Windows-1251 (Russian text in
  // Windows-1251 is practically never well-formed UTF-8: its letters are
  // all lead bytes). A file whose lines are in both (one written in UTF-8,
  // then added to by a Windows program) keeps every line, each read in its
  // own encoding, and the user is told which lines were read how: reading
  // the whole file in one of them would garble the other part silently.
  const bool bom = bytes.starts_with("\xEF\xBB\xBF");
  // Dropped so that the mark does not become part of the first line's key.
  if (bom) bytes.remove_prefix(3);
  const auto beyondAscii = [](std::string_view line) {
    return std::any_of(line.begin(), line.end(),
                       [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
  };
  std::vector<int> utf8Lines, cpLines;
  ForEachLine(bytes, [&](int number, std::string_view raw) {
    // Pure-ASCII lines go in neither list because they read the same in both encodings.
    if (beyondAscii(raw)) (IsValidUtf8(raw) ? utf8Lines : cpLines).push_back(number);
  });
  const bool mixed = !utf8Lines.empty() && !cpLines.empty();
  // With a byte order mark and no UTF-8 line, the file is still read as UTF-8, so any Windows-1251
  // line goes through the checked conversion too.
  const bool utf8 = !mixed && (bom || !utf8Lines.empty());
  if (utf8) report.Note(0, std::string("файл прочитан в кодировке UTF-8"_w));
  if (mixed) {
    const auto listed = [](const std::vector<int>& lines) {
      std::string text;
      for (std::size_t i = 0; i < lines.size() && i < 10; ++i)
        text += (i ? ", " : "") + std::to_string(lines[i]);
      if (lines.size() > 10) text += ", ...";
      return text;
    };
    report.Warning(0, std::string("в файле строки в двух кодировках: каждая прочитана в своей. "
                                  "В UTF-8: "_w) +
                          std::to_string(utf8Lines.size()) + std::string(" (строки "_w) +
                          listed(utf8Lines) + std::string("), в Windows-1251: "_w) +
                          std::to_string(cpLines.size()) + std::string(" (строки "_w) +
                          listed(cpLines) + std::string("). Проверьте их текст"_w));
  }

  // At least 1, so the percentage below never divides by zero.
  const int lineCount =
      std::max<int>(1, static_cast<int>(std::count(bytes.begin(), bytes.end(), '\n')) + 1);
  TExchangeQuestion q;
  bool started = false;  // a "[НОВЫЙ ВОПРОС]" was read
  // Below any percentage, so the first line's value is always sent.
  int lastShown = -1;
  ForEachLine(bytes, [&](int number, std::string_view raw) {
    std::string converted;
    std::string_view line = raw;
    // In a mixed file only the lines found to be UTF-8 are converted; the others are taken as
    // Windows-1251 bytes.
    if (utf8 || (mixed && beyondAscii(raw) && IsValidUtf8(raw))) {
      // A line that the checked conversion refuses is skipped whole.
      if (!Utf8ToCp1251Checked(raw, number, report, converted)) return;
      line = converted;
    }
    const std::size_t first = line.find_first_not_of(" \t");
    if (first != std::string_view::npos && line[first] == ';') return;  // a comment
    const std::size_t colon = line.find(':');
    // A line without a colon is all key with an empty value, which is how the markers are read.
    const std::string key = NormalizeSpaces(line.substr(0, colon));
    const std::string_view after =
        colon == std::string_view::npos ? std::string_view{} : line.substr(colon + 1);
    const std::string rawValue = DecodeLineBreaks(TrimLeadingSpaces(after));
    const std::string value = NormalizeSpaces(rawValue);
    const auto number64 = [&]() { return ReadNumber(value, number, key, report); };
    // A path keeps its inner spaces as written; other values have their spaces folded by
    // NormalizeSpaces.
    const auto path = [&]() { return TrimTrailingBlanks(TrimLeadingSpaces(after)); };

    // An empty title leaves any earlier title in place.
    if (key == kTitle && !value.empty()) out.Title = value;
    if (key == kComment) {
      out.Comment = EncodeLineBreaks(value);
    } else if (key == kNewQuestion) {
      if (started) out.Questions.push_back(std::move(q));
      // On the first marker, q is reset only when no key has set its Line yet, so keys seen before
      // the first marker stay in the first question.
      if (started || q.Line == 0) {
        q = TExchangeQuestion();
        q.Line = number;
      }
      started = true;
    } else if (key == kQuestion) {
      q.Text = value;
      q.TextLine = number;
    } else if (key == kQuestType) {
      q.QuestType = WordIndex(value, kQuestTypeWords);
    } else if (key == kTimeLimit) {
      q.TimeLimit = number64();
    }
    if (q.Line == 0 && !key.empty()) q.Line = number;  // keys before the first marker
    // Question settings are taken only until the first answer marker; after it, the same keys go
    // to the last answer instead.
    if (q.Answers.empty()) {
      TExchangeAttach& a = q.Attach;
      if (key == kPriority)
        q.Priority = number64();
      else if (key == kAttachFile)
        a.Path = path(), a.Line = number;
      else if (key == kAutoStart)
        a.AutoStart = value == kYes;
      else if (key == kShownType)
        a.ShownType = WordIndex(value, kShownTypeWords);
      else if (key == kWidth)
        a.Width = number64();
      else if (key == kHeight)
        a.Height = number64();
      else if (key == kReplaceText)
        a.ReplaceText = value == kYes;
    }
    // An answer marker starts a new answer of q, even before any question marker.
    if (key == kNewAnswer) {
      TExchangeAnswer answer;
      answer.Line = number;
      q.Answers.push_back(std::move(answer));
    } else if (!q.Answers.empty()) {
      TExchangeAnswer& an = q.Answers.back();
      TExchangeAttach& a = an.Attach;
      if (key == kAnswer)
        an.Text = value, an.TextLine = number;
      else if (key == kPriority)
        an.Prior = number64();
      else if (key == kAttachFile)
        a.Path = path(), a.Line = number;
      else if (key == kAutoStart)
        a.AutoStart = value == kYes;
      else if (key == kReplaceText)
        a.ReplaceText = value == kYes;
      else if (key == kShowInPopup)
        a.ShowInPopup = value == kYes;
      else if (key == kWidth)
        a.Width = number64();
      else if (key == kHeight)
        a.Height = number64();
    }
    const int percent =
        static_cast<int>((static_cast<std::int64_t>(number) * 100 + lineCount / 2) / lineCount);
    if (onProgress && percent != lastShown) onProgress(lastShown = percent);
  });
  // A file with keys but no question marker gives no question.
  if (started) out.Questions.push_back(std::move(q));
  // The result follows the report, so an error recorded for a single line fails the read while
  // `out` keeps everything parsed.
  return !report.Failed();
}

}  // namespace orv::exchange
