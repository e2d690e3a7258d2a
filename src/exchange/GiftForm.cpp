/*
 * Reads GIFT and Aiken question files into a TExchangeTest, and writes a loaded test as GIFT text.
 * Both readers skip a leading byte-order mark, refuse text with NUL bytes and split it into
 * numbered lines, so each fault is reported with its line. TGiftReader gathers blocks ended by
 * blank or category lines and maps each answer block to a single-choice, multiple-choice or
 * typed-answer question. TAikenReader steps through question text, lettered options and an
 * "ANSWER:" line. The Looks* functions guess the form from the content, and GiftText builds one
 * numbered "::...::" block per question that WriteGiftTest puts into the target through
 * AtomicFile.
 */
#include "exchange/GiftForm.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>

#include "model/AtomicFile.h"
#include "model/Cp1251.h"

namespace orv::exchange {

namespace fs = std::filesystem;
using namespace orv::literals;

namespace {

// Joins the synonyms of a typed answer when reading, and splits them again when writing.
constexpr char kSynonymSeparator = '\xA6';

std::string Say(std::initializer_list<std::string_view> parts) {
  std::string s;
  for (std::string_view p : parts) s += p;
  return s;
}

std::string Number(std::int64_t v) {
  return std::to_string(v);
}

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

// ASCII letters only: the markers and keys of both forms are Latin.
bool SameLatin(std::string_view a, std::string_view b) {
  return SameTextLatin(a, b);
}

std::string_view SkipBom(std::string_view s) {
  // The UTF-8 byte-order mark is skipped so that it does not become part of the first line's text.
  if (StartsWith(s, "\xEF\xBB\xBF")) s.remove_prefix(3);
  return s;
}

// A file with NUL bytes is not a text file; told with the line of the first.
bool RefuseNul(std::string_view text, TExchangeReport& report) {
  const std::size_t at = text.find('\0');
  if (at == std::string_view::npos) return false;
  const int line = 1 + static_cast<int>(std::count(text.begin(), text.begin() + at, '\n'));
  report.Error(line, std::string("в файле нулевые байты: это не текстовый файл"_w));
  return true;
}

struct TLine {
  int Number = 0;
  std::string_view Text;  // without the line break
};

std::vector<TLine> SplitLines(std::string_view text) {
  std::vector<TLine> lines;
  int number = 1;
  // A final LF yields no empty last line, because the loop stops once the rest is empty: "a\nb\n"
  // gives two lines, while "a\n\nb" gives three.
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // The CR of a CR LF ending is dropped, so line texts are the same for both kinds of line
    // ending.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back({number++, line});
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// A short piece of a text for a report line, as the user sees it.
std::string Excerpt(std::string_view utf8) {
  std::string_view t = Trim(utf8);
  std::size_t cut = 0;
  int chars = 0;
  // Counts characters, not bytes: continuation bytes (10xxxxxx) are stepped over, so at most 40
  // UTF-8 characters are kept and none is split.
  while (cut < t.size() && chars < 40) {
    ++cut;
    while (cut < t.size() && (static_cast<unsigned char>(t[cut]) & 0xC0) == 0x80) ++cut;
    ++chars;
  }
  std::string shown = Utf8ToCp1251(t.substr(0, cut));
  if (cut < t.size()) shown += "...";
  return shown;
}

// --- GIFT reading -------------------------------------------------------

// One question of a GIFT file: its lines joined by LF, and where each began.
struct TGiftBlock {
  std::string Raw;
  std::vector<std::size_t> Starts;
  std::vector<int> Lines;

  // Lines are joined by one LF, and Starts records where each line begins in Raw, so that LineAt
  // can map an offset back to a line of the file.
  void Add(const TLine& line) {
    if (!Raw.empty()) Raw += '\n';
    Starts.push_back(Raw.size());
    Lines.push_back(line.Number);
    Raw += line.Text;
  }
  int LineAt(std::size_t offset) const {
    // upper_bound finds the first start past the offset, and the line before it holds the offset:
    // with starts 0 and 6, offset 5 is on the first line and offset 6 on the second. Starts[0] is
    // 0, so the index never goes below 0.
    const auto it = std::upper_bound(Starts.begin(), Starts.end(), offset);
    return Lines[static_cast<std::size_t>(it - Starts.begin()) - 1];
  }
};

// The first of `chars` at or after `from` that no backslash escapes; `from`
// must not stand inside an escape.
std::size_t FindUnescaped(std::string_view s, std::size_t from, std::string_view chars) {
  for (std::size_t i = from; i < s.size(); ++i) {
    // A backslash skips the next character, so in "\{" the brace is not found, while in "\\{" the
    // backslash is escaped and the brace is found.
    if (s[i] == '\\') {
      ++i;
      continue;
    }
    if (chars.find(s[i]) != std::string_view::npos) return i;
  }
  return std::string_view::npos;
}

// "->" outside escapes: the mark of a matching question.
bool HasArrow(std::string_view s) {
  // Only a '-' that is not escaped counts, so "\->" is not an arrow.
  for (std::size_t i = FindUnescaped(s, 0, "-"); i != std::string_view::npos;
       i = FindUnescaped(s, i + 1, "-"))
    if (i + 1 < s.size() && s[i + 1] == '>') return true;
  return false;
}

// GIFT's escapes resolved ("\n" is a line break, CR LF as the tests keep it);
// line breaks of the file itself are blanks; trimmed.
std::string Unescape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    // A backslash before any other character, or at the very end, is kept as written.
    if (c == '\\' && i + 1 < s.size()) {
      const char next = s[i + 1];
      if (next == 'n') {
        out += "\r\n";
        ++i;
        continue;
      }
      if (std::string_view("~=#{}:\\").find(next) != std::string_view::npos) {
        out += next;
        ++i;
        continue;
      }
    }
    // Line breaks of the file become blanks, so a text written over several lines reads as one
    // line.
    out += (c == '\n' || c == '\r') ? ' ' : c;
  }
  const std::string_view t = Trim(out);
  return std::string(t);
}

struct TGiftAnswer {
  bool Right = false;  // "=" rather than "~"
  bool Weighted = false;
  double Weight = 0;  // percent
  std::string WeightText;
  std::string Text;  // UTF-8, unescaped
  int Line = 0;
};

class TGiftReader {
 public:
  TGiftReader(TExchangeTest& out, TExchangeReport& report) : out_(out), report_(report) {}

  // Blocks end at a blank line or a category line; comment lines are dropped without ending a
  // block. The last block is handed over after the loop.
  void Read(std::string_view text) {
    TGiftBlock block;
    for (const TLine& line : SplitLines(text)) {
      const std::string_view t = Trim(line.Text);
      if (StartsWith(t, "//")) continue;
      if (t.empty() || StartsWith(t, "$CATEGORY:")) {
        Question(block);
        block = TGiftBlock();
        if (!t.empty())
          report_.Note(line.Number, Say({"категория \""_w, Excerpt(t.substr(10)),
                                         "\" не переносится: вопросы идут в один тест"_w}));
        continue;
      }
      block.Add(line);
    }
    Question(block);
  }

 private:
  // `text`: where the question's own text starts, to name it.
  void Skipped(int line, std::string_view kind, std::string_view text) {
    // The text is cut to 200 bytes before Excerpt shortens it to 40 characters.
    report_.Warning(line, Say({"вопрос пропущен: "_w, kind, " \""_w, Excerpt(text.substr(0, 200)),
                               "\" - такого вида вопросов в тесте нет"_w}));
  }

  bool Convert(std::string_view utf8, int line, std::string& out) {
    return Utf8ToCp1251Checked(utf8, line, report_, out);
  }

  void Question(const TGiftBlock& b) {
    if (b.Raw.empty()) return;
    const std::string_view raw = b.Raw;
    const int first = b.Lines.front();
    std::size_t pos = 0;
    while (pos < raw.size() && IsSpace(raw[pos])) ++pos;

    std::string title;
    if (StartsWith(raw.substr(pos), "::")) {
      // Searches for an unescaped "::": a single ':' is passed over until one is followed by a
      // second ':'.
      std::size_t close = FindUnescaped(raw, pos + 2, ":");
      while (close != std::string_view::npos && (close + 1 >= raw.size() || raw[close + 1] != ':'))
        close = FindUnescaped(raw, close + 1, ":");
      if (close == std::string_view::npos) {
        report_.Error(first, std::string("название вопроса не закрыто знаками \"::\""_w));
        return;
      }
      title = Unescape(raw.substr(pos + 2, close - pos - 2));
      pos = close + 2;
      if (!titlesTold_) {
        report_.Note(first, std::string("названия вопросов (::...::) не переносятся"_w));
        titlesTold_ = true;
      }
      while (pos < raw.size() && IsSpace(raw[pos])) ++pos;
    }
    // The line of the text's first character, clamped to the last byte when the title ends the
    // block.
    const int textLine = b.LineAt(std::min(pos, raw.size() ? raw.size() - 1 : 0));
    // A format marker right after the title is matched without regard to letter case; only the
    // first match is removed.
    for (std::string_view marker : {"[html]", "[moodle]", "[plain]", "[markdown]"}) {
      if (SameLatin(raw.substr(pos, marker.size()), marker)) {
        pos += marker.size();
        if (marker == "[html]" && !htmlTold_) {
          report_.Note(textLine,
                       std::string("текст в формате HTML взят как написан, с разметкой"_w));
          htmlTold_ = true;
        }
        break;
      }
    }

    // The first unescaped brace must open the block; a '}' found first is a stray closing brace.
    const std::size_t open = FindUnescaped(raw, pos, "{}");
    if (open == std::string_view::npos) {
      Skipped(first, "описание без блока ответов"_w, raw.substr(pos));
      return;
    }
    if (raw[open] == '}') {
      report_.Error(b.LineAt(open),
                    std::string("знак \"}\" без открывающей \"{\" (в тексте пишется \"\\}\")"_w));
      return;
    }
    // The block ends at the next unescaped brace; a '{' there would be a block nested inside it.
    const std::size_t close = FindUnescaped(raw, open + 1, "{}");
    if (close == std::string_view::npos) {
      report_.Error(b.LineAt(open), std::string("блок ответов не закрыт: нет знака \"}\""_w));
      return;
    }
    if (raw[close] == '{') {
      report_.Error(b.LineAt(close),
                    std::string("знак \"{\" внутри блока ответов (в тексте пишется \"\\{\")"_w));
      return;
    }
    const std::string_view after = raw.substr(close + 1);
    // Any further brace after the block is either a stray '}' or a second block, for which the
    // model has no kind of question.
    const std::size_t more = FindUnescaped(after, 0, "{}");
    if (more != std::string_view::npos) {
      if (after[more] == '}') {
        report_.Error(b.LineAt(close + 1 + more),
                      std::string("знак \"}\" без открывающей \"{\" (в тексте пишется \"\\}\")"_w));
        return;
      }
      Skipped(first, "вопрос с несколькими блоками ответов"_w, raw.substr(pos));
      return;
    }

    TExchangeQuestion q;
    q.Line = first;
    q.TextLine = textLine;
    // Priority 1 and no time limit, both placed on the question's first line so that any range
    // fault points there.
    q.Priority = {1, first};
    q.TimeLimit = {0, first};
    const std::string_view body = raw.substr(open + 1, close - open - 1);
    const std::size_t bodyAt = open + 1;
    const std::string_view content = Trim(body);
    // An empty block is an essay, a '#' first means a numeric question and an unescaped "->" a
    // matching one; all three are skipped with a warning.
    if (content.empty()) {
      Skipped(first, "эссе (ответ в свободной форме)"_w, raw.substr(pos));
      return;
    }
    if (content.front() == '#') {
      Skipped(first, "числовой вопрос"_w, raw.substr(pos));
      return;
    }
    if (HasArrow(body)) {
      Skipped(first, "вопрос на соответствие"_w, raw.substr(pos));
      return;
    }
    // Missing word: the block stands in the middle of the text.
    std::string textRaw(raw.substr(pos, open - pos));
    // Text after the block means the block stood mid-sentence: "Paris is {=the capital} of France"
    // gives "Paris is _____ of France".
    if (!Trim(after).empty()) {
      textRaw += "_____";
      textRaw += after;
    }
    std::string text = Unescape(textRaw);
    // A question without text of its own takes its title.
    if (text.empty()) text = title;
    if (text.empty()) {
      report_.Error(textLine, std::string("вопрос без текста"_w));
      return;
    }
    if (!Convert(text, textLine, q.Text)) return;

    // The text before the first unescaped '#' is the key; anything after it is feedback, which is
    // dropped with a note.
    const std::size_t hash = FindUnescaped(content, 0, "#");
    const std::string_view key = Trim(content.substr(0, hash));
    if (SameLatin(key, "T") || SameLatin(key, "TRUE") || SameLatin(key, "F") ||
        SameLatin(key, "FALSE")) {
      const bool isTrue = SameLatin(key, "T") || SameLatin(key, "TRUE");
      const int line = b.LineAt(bodyAt);
      // True/false becomes two single-choice answers, the right one at priority 10 and the other
      // at 0; {F} gives the 10 to the second answer.
      q.Answers.push_back({line, std::string("Верно"_w), line, {isTrue ? 10 : 0, line}, {}});
      q.Answers.push_back({line, std::string("Неверно"_w), line, {isTrue ? 0 : 10, line}, {}});
      if (hash != std::string_view::npos) FeedbackDropped(first);
      out_.Questions.push_back(std::move(q));
      return;
    }

    std::vector<TGiftAnswer> answers;
    if (!ParseAnswers(b, body, bodyAt, first, answers)) return;
    if (!MapAnswers(answers, first, q)) return;
    out_.Questions.push_back(std::move(q));
  }

  void FeedbackDropped(int line) {
    report_.Note(line, std::string("отзывы к ответам (#...) не переносятся"_w));
  }

  bool ParseAnswers(const TGiftBlock& b, std::string_view body, std::size_t bodyAt, int first,
                    std::vector<TGiftAnswer>& answers) {
    std::size_t i = 0;
    while (i < body.size() && IsSpace(body[i])) ++i;
    // content is not empty, so i stops at a non-blank character inside body.
    if (body[i] != '=' && body[i] != '~') {
      report_.Error(b.LineAt(bodyAt + i),
                    std::string("ответ в блоке должен начинаться знаком \"=\" или \"~\""_w));
      return false;
    }
    bool feedback = false;
    while (i < body.size()) {
      TGiftAnswer a;
      a.Right = body[i] == '=';
      a.Line = b.LineAt(bodyAt + i);
      ++i;
      // A weight is written "%w%". A missing closing '%', an empty weight, one longer than 20
      // characters, one that is not wholly a number, or one that is not finite fails the whole
      // question.
      if (i < body.size() && body[i] == '%') {
        const std::size_t end = body.find('%', i + 1);
        const std::string_view w =
            end == std::string_view::npos ? body.substr(i + 1) : body.substr(i + 1, end - i - 1);
        double value = 0;
        // from_chars does not take '+', so a leading plus is stepped over: "%+50%" reads as 50.
        const char* wb = w.data() + (StartsWith(w, "+") ? 1 : 0);
        const auto [p, ec] = std::from_chars(wb, w.data() + w.size(), value);
        if (end == std::string_view::npos || w.empty() || w.size() > 20 || ec != std::errc() ||
            p != w.data() + w.size() || !std::isfinite(value)) {
          report_.Error(a.Line, Say({"вес ответа \"%"_w, Excerpt(w.substr(0, 20)),
                                     "\" не число в процентах"_w}));
          return false;
        }
        a.Weighted = true;
        a.Weight = value;
        a.WeightText = std::string(w);
        i = end + 1;
      }
      // The answer's text runs up to the next unescaped '=', '~' or '#'.
      std::size_t stop = FindUnescaped(body, i, "=~#");
      if (stop == std::string_view::npos) stop = body.size();
      a.Text = Unescape(body.substr(i, stop - i));
      if (a.Text.empty()) {
        report_.Error(a.Line, std::string("ответ без текста"_w));
        return false;
      }
      answers.push_back(std::move(a));
      i = stop;
      if (i < body.size() && body[i] == '#') {
        feedback = true;
        // A '#' starts this answer's feedback, which is skipped up to the next answer mark; "####"
        // starts the general feedback, which runs to the end of the block.
        if (StartsWith(body.substr(i), "####")) break;  // general feedback: the rest
        i = FindUnescaped(body, i + 1, "=~");
        if (i == std::string_view::npos) break;
      }
    }
    if (feedback) FeedbackDropped(first);
    return true;
  }

  // round(w/10) for a weight of w%, told when rounding or the kind's range
  // changed it.
  std::int64_t Prior(const TGiftAnswer& a, std::int64_t least, std::int64_t most) {
    const double tenth = a.Weight / 10.0;
    // The tenth is clamped before llround so that a huge weight cannot overflow; 55% gives 5.5,
    // which rounds to 6 with a note.
    std::int64_t p = std::llround(std::clamp(tenth, -1e6, 1e6));
    if (std::fabs(tenth - static_cast<double>(p)) > 1e-9)
      report_.Note(a.Line, Say({"вес "_w, a.WeightText, "% округлен: приоритет "_w, Number(p)}));
    // Then the kind's range applies: for single choice, -20% rounds to -2 and becomes 0, with a
    // second note.
    if (p < least || p > most) {
      const std::int64_t c = std::clamp(p, least, most);
      report_.Note(a.Line, Say({"вес "_w, a.WeightText,
                                "% вне пределов для этого вида вопроса: приоритет "_w, Number(c)}));
      p = c;
    }
    return p;
  }

  bool MapAnswers(const std::vector<TGiftAnswer>& answers, int first, TExchangeQuestion& q) {
    const bool anyRight =
        std::any_of(answers.begin(), answers.end(), [](auto& a) { return a.Right; });
    const bool allRight =
        std::all_of(answers.begin(), answers.end(), [](auto& a) { return a.Right; });

    // Only a block whose answers are all '=' becomes a typed-answer question.
    if (allRight) {
      // Short answer: one answer per weight, its texts the synonyms.
      q.QuestType = qtInput;
      // Answers of equal priority merge into one answer whose text lists them in file order, split
      // by kSynonymSeparator: "=Paris =paris" gives one answer at priority 10 holding both
      // synonyms.
      std::map<std::int64_t, std::size_t> byPrior;
      for (const TGiftAnswer& a : answers) {
        // An unweighted '=' answer is worth 10.
        const std::int64_t p = a.Weighted ? Prior(a, -10, 10) : 10;
        std::string text;
        if (!Convert(a.Text, a.Line, text)) return false;
        const auto [it, added] = byPrior.emplace(p, q.Answers.size());
        if (added) {
          q.Answers.push_back({a.Line, std::move(text), a.Line, {p, a.Line}, {}});
        } else {
          q.Answers[it->second].Text += kSynonymSeparator;
          q.Answers[it->second].Text += text;
        }
      }
      int positive = 0;
      for (const TExchangeAnswer& a : q.Answers) positive += a.Prior.Value > 0;
      if (positive > 1)
        report_.Note(first, std::string("ответы с разными весами: балл за ввод считается от "
                                        "суммы всех положительных весов, поэтому и полный ответ "
                                        "дает меньше 100%"_w));
      return true;
    }

    int positive = 0;
    bool negative = false;
    for (const TGiftAnswer& a : answers) {
      if (a.Weighted && a.Weight > 0) ++positive;
      if (a.Weighted && a.Weight < 0) negative = true;
    }
    // Multiple choice only when no answer is '=' and the weights show more than one positive or
    // any negative one: "~%50%a ~%50%b ~c" is multiple, "=a ~%50%b" is single choice.
    const bool multiple = !anyRight && (positive > 1 || negative);
    q.QuestType = multiple ? qtMultiple : qtSingle;
    for (const TGiftAnswer& a : answers) {
      std::int64_t p = 0;
      // Unweighted '~' answers stay at priority 0.
      if (a.Weighted)
        p = multiple ? Prior(a, -10, 10) : Prior(a, 0, 10);
      else if (a.Right)
        p = 10;
      std::string text;
      if (!Convert(a.Text, a.Line, text)) return false;
      q.Answers.push_back({a.Line, std::move(text), a.Line, {p, a.Line}, {}});
    }
    return true;
  }

  TExchangeTest& out_;
  TExchangeReport& report_;
  bool titlesTold_ = false;
  bool htmlTold_ = false;
};

// --- Aiken reading ------------------------------------------------------

// "A) text" or "A. text": the letter (upper case) and the text; 0 otherwise.
char OptionLetter(std::string_view line, std::string_view& text) {
  if (line.size() < 2) return 0;
  const char c = line[0];
  const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  if (!letter || (line[1] != ')' && line[1] != '.')) return 0;
  // The mark must be followed by a blank or end the line, so "A.B" is not an option.
  if (line.size() > 2 && !IsSpace(line[2])) return 0;
  text = Trim(line.substr(2));
  // c & ~0x20 upper-cases an ASCII letter: 'b' (0x62) becomes 'B' (0x42).
  return static_cast<char>(c & ~0x20);
}

// "ANSWER: X": true with the key as written (maybe not one letter).
bool AnswerLine(std::string_view line, std::string_view& key) {
  // "ANSWER" is matched without regard to letter case, and blanks may stand before the colon.
  if (line.size() < 7 || !SameLatin(line.substr(0, 6), "ANSWER")) return false;
  const std::string_view rest = Trim(line.substr(6));
  if (rest.empty() || rest.front() != ':') return false;
  key = Trim(rest.substr(1));
  return true;
}

class TAikenReader {
 public:
  TAikenReader(TExchangeTest& out, TExchangeReport& report) : out_(out), report_(report) {}

  void Read(std::string_view text) {
    for (const TLine& line : SplitLines(text)) {
      const std::string_view t = Trim(line.Text);
      if (t.empty()) continue;
      std::string_view key;
      if (AnswerLine(t, key)) {
        Close(line.Number, key);
        continue;
      }
      std::string_view optionText;
      // The first line of a question is its text, whatever it starts with.
      const char letter = open_ ? OptionLetter(t, optionText) : 0;
      if (letter) {
        Option(line.Number, letter, optionText);
        continue;
      }
      if (!q_.Answers.empty()) {
        // Text after the options and before "ANSWER:": the block had no key,
        // and this line starts the next question.
        report_.Error(q_.Line,
                      std::string("вопрос без строки \"ANSWER: буква\" после вариантов"_w));
        Reset();
      }
      // Any other line adds to the question's text, opening a new question when none is open.
      Text(line.Number, t);
    }
    // A question still open at the end of the file never had its ANSWER line.
    if (open_)
      report_.Error(q_.Line, std::string("вопрос без строки \"ANSWER: буква\" в конце файла"_w));
  }

 private:
  void Reset() {
    q_ = TExchangeQuestion();
    letters_.clear();
    open_ = false;
  }

  void Text(int line, std::string_view t) {
    std::string text;
    // A line that cannot be converted keeps its place as "?" after its error, so later lines still
    // join the question.
    if (!Utf8ToCp1251Checked(t, line, report_, text)) text = "?";
    if (!open_) {
      q_.Line = q_.TextLine = line;
      q_.QuestType = qtSingle;
      q_.Priority = {1, line};
      q_.TimeLimit = {0, line};
      open_ = true;
    } else {
      q_.Text += "\r\n";
    }
    q_.Text += text;
  }

  void Option(int line, char letter, std::string_view t) {
    // A repeated letter is an error and the option is dropped, so letters_ holds one letter per
    // answer and its positions match q_.Answers.
    if (letters_.find(letter) != std::string::npos) {
      report_.Error(line, Say({"вариант "_w, std::string(1, letter), " повторяется"_w}));
      return;
    }
    std::string text;
    // The result is not tested: a conversion fault is already in the report, and an empty text
    // adds an error of its own.
    Utf8ToCp1251Checked(t, line, report_, text);
    if (text.empty())
      report_.Error(line, Say({"вариант "_w, std::string(1, letter), " без текста"_w}));
    letters_ += letter;
    // Every option starts at priority 0; Close raises the keyed one to 10.
    q_.Answers.push_back({line, std::move(text), line, {0, line}, {}});
  }

  void Close(int line, std::string_view key) {
    if (!open_) {
      report_.Error(line, std::string("строка \"ANSWER:\" без вопроса"_w));
      return;
    }
    if (q_.Answers.empty()) {
      report_.Error(line, std::string("строка \"ANSWER:\" у вопроса без вариантов"_w));
      Reset();
      return;
    }
    const bool oneLetter =
        key.size() == 1 && ((key[0] >= 'A' && key[0] <= 'Z') || (key[0] >= 'a' && key[0] <= 'z'));
    // The key is upper-cased and looked up among the letters; its position in letters_ is the
    // index of its answer.
    const std::size_t at =
        oneLetter ? letters_.find(static_cast<char>(key[0] & ~0x20)) : std::string::npos;
    if (at == std::string::npos) {
      report_.Error(line, Say({"ответ \""_w, Excerpt(key), "\" не называет ни одного варианта ("_w,
                               letters_, ")"}));
      Reset();
      return;
    }
    q_.Answers[at].Prior.Value = 10;
    out_.Questions.push_back(std::move(q_));
    // q_ was moved from, so it is reset before the next question.
    Reset();
  }

  TExchangeTest& out_;
  TExchangeReport& report_;
  TExchangeQuestion q_;
  std::string letters_;  // of the options so far, in their order
  bool open_ = false;
};

// --- GIFT writing -------------------------------------------------------

// Windows-1251 text as GIFT text: UTF-8, the special characters escaped,
// line breaks as "\n".
std::string GiftEscape(std::string_view cp1251) {
  // Converts to UTF-8 first and escapes byte by byte; the ASCII specials never occur inside a
  // multibyte UTF-8 sequence.
  const std::string utf8 = Cp1251ToUtf8(cp1251);
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const char c = utf8[i];
    switch (c) {
      case '~':
      case '=':
      case '#':
      case '{':
      case '}':
      case ':':
      case '\\':
        out += '\\';
        out += c;
        break;
      case '\r':
        // A CR LF pair writes one "\n": the CR is skipped and the LF writes it, while a lone CR
        // writes "\n" itself.
        if (i + 1 < utf8.size() && utf8[i + 1] == '\n') break;
        out += "\\n";
        break;
      case '\n': out += "\\n"; break;
      default: out += c;
    }
  }
  return out;
}

// An answer's text after its mark: "->" would make the block a matching
// question, and a text that starts with "%" would read as a weight.
std::string GiftAnswer(std::string_view cp1251, bool& arrowSplit) {
  std::string text = GiftEscape(cp1251);
  // A space goes between '-' and '>': "a->b" becomes "a- >b", and the search resumes 3 bytes on,
  // past the inserted space.
  for (std::size_t at = text.find("->"); at != std::string::npos; at = text.find("->", at + 3)) {
    text.insert(at + 1, " ");
    arrowSplit = true;
  }
  // A leading blank keeps a text such as "%50" from reading as a weight.
  if (!text.empty() && text.front() == '%') text.insert(0, " ");
  return text;
}

std::string Percent(int prior) {
  // Priority 7 gives "%70%".
  return "%" + std::to_string(prior * 10) + "%";
}

// What a question names itself by in the report.
std::string QuestionName(std::size_t index, const TTestQuestion& q) {
  return Say({"вопрос "_w, Number(static_cast<std::int64_t>(index + 1)), " \""_w,
              Excerpt(Cp1251ToUtf8(q.Text)), "\""});
}

void WriteChoices(const TTestQuestion& q, const std::string& name, std::string& out,
                  bool& arrowSplit, TExchangeReport& report) {
  if (q.QuestType == qtMultiple) {
    // Fewer than two positive priorities and no negative one gets a note; every answer is then
    // written with an explicit weight of ten times its priority.
    int positive = 0;
    bool negative = false;
    for (const TTestAnswer& a : q.Answers) {
      positive += a.Prior > 0;
      negative = negative || a.Prior < 0;
    }
    if (positive < 2 && !negative)
      report.Note(0, Say({name,
                          ": один верный вариант; GIFT прочтет его как вопрос с одним "
                          "вариантом ответа"_w}));
    for (const TTestAnswer& a : q.Answers)
      out += "~" + Percent(a.Prior) + GiftAnswer(a.Text, arrowSplit) + "\n";
    return;
  }
  // One choice: the mark of an answer is its priority over the highest.
  int top = 0;
  // top starts at 0, so negative priorities never raise it.
  for (const TTestAnswer& a : q.Answers) top = std::max<int>(top, a.Prior);
  if (top == 0)
    report.Warning(0, Say({name, ": нет ответа с приоритетом выше 0"_w}));
  else if (top != 10)
    report.Note(0, Say({name, ": веса ответов отсчитаны от наибольшего приоритета "_w, Number(top),
                        " (он стал 100%)"_w}));
  // "=" once, and never alone: a block of "=" only is a typed answer in GIFT.
  bool rightWritten = q.Answers.size() < 2;
  for (const TTestAnswer& a : q.Answers) {
    std::string mark = "~";
    if (top > 0 && a.Prior == top) {
      mark = rightWritten ? "~%100%" : "=";
      rightWritten = true;
    } else if (top > 0 && a.Prior > 0) {
      // Other positive answers scale to tenths of top: with top 8, priority 5 gives lround(6.25) =
      // 6, written "%60%".
      const int tens = static_cast<int>(std::lround(a.Prior * 10.0 / top));
      mark = "~" + Percent(tens);
    }
    out += mark + GiftAnswer(a.Text, arrowSplit) + "\n";
  }
}

bool WriteTyped(const TTestQuestion& q, std::string& out, bool& arrowSplit) {
  bool any = false;
  for (const TTestAnswer& a : q.Answers) {
    std::string_view rest = a.Text;
    while (true) {
      const std::size_t sep = rest.find(kSynonymSeparator);
      // Each synonym is written as its own '=' answer; blank synonyms are skipped, and when none
      // remains the caller skips the question.
      const std::string_view synonym = Trim(rest.substr(0, sep));
      if (!synonym.empty()) {
        // Priority 10 writes a bare '='; any other writes its weight as well, so priority -5 gives
        // "=%-50%".
        out += a.Prior == 10 ? "=" : "=" + Percent(a.Prior);
        out += GiftAnswer(synonym, arrowSplit) + "\n";
        any = true;
      }
      if (sep == std::string_view::npos) break;
      rest.remove_prefix(sep + 1);
    }
  }
  return any;
}

}  // namespace

bool LooksLikeGift(std::string_view utf8) {
  // The head of the file tells: a question bank shows its form in its first
  // questions.
  const std::string_view text = SkipBom(utf8).substr(0, 64 * 1024);
  // Only the first 64 KiB after the byte-order mark are looked at.
  if (text.find('\0') != std::string_view::npos) return false;
  std::string body;  // the lines without comments
  for (const TLine& line : SplitLines(text)) {
    const std::string_view t = Trim(line.Text);
    if (StartsWith(t, "//")) continue;
    // A category line, or a "::title::" on one line, settles the form at once.
    if (StartsWith(t, "$CATEGORY:")) return true;
    if (StartsWith(t, "::") && t.find("::", 2) != std::string_view::npos) return true;
    body += t;
    body += '\n';
  }
  // An answer block: "{" then "=", "~", "#", "}" or a true/false key.
  for (std::size_t open = FindUnescaped(body, 0, "{"); open != std::string_view::npos;
       open = FindUnescaped(body, open + 1, "{")) {
    // Looks at what follows each unescaped '{' in the text without comment lines, blanks skipped.
    const std::string_view inside = Trim(std::string_view(body).substr(open + 1));
    // Only blanks after this '{' means no later '{' exists, so the search stops.
    if (inside.empty()) break;
    const char c = inside.front();
    if (c == '=' || c == '~' || c == '#' || c == '}') return true;
    // A true/false key is short: look no further than its end.
    const std::string_view head = inside.substr(0, 8);
    const std::size_t end = head.find_first_of("}#");
    const std::string_view key = Trim(head.substr(0, end));
    if (end != std::string_view::npos && (SameLatin(key, "T") || SameLatin(key, "F") ||
                                          SameLatin(key, "TRUE") || SameLatin(key, "FALSE")))
      return true;
  }
  return false;
}

bool LooksLikeAiken(std::string_view utf8) {
  const std::string_view text = SkipBom(utf8);
  if (text.find('\0') != std::string_view::npos) return false;
  bool option = false;
  for (const TLine& line : SplitLines(text)) {
    const std::string_view t = Trim(line.Text);
    std::string_view rest;
    if (OptionLetter(t, rest)) option = true;
    // Needs an option line seen before an "ANSWER:" line whose key is one character.
    if (option && AnswerLine(t, rest) && rest.size() == 1) return true;
  }
  return false;
}

bool ReadGiftTest(std::string_view utf8, TExchangeTest& out, TExchangeReport& report) {
  const std::string_view text = SkipBom(utf8);
  if (RefuseNul(text, report)) return false;
  TGiftReader(out, report).Read(text);
  // No question with no error means every block was skipped; this is made an error so that an
  // import never yields an empty test.
  if (out.Questions.empty() && !report.Failed())
    report.Error(0, std::string("в файле нет ни одного вопроса, который можно взять в тест"_w));
  return !report.Failed();
}

bool ReadAikenTest(std::string_view utf8, TExchangeTest& out, TExchangeReport& report) {
  const std::string_view text = SkipBom(utf8);
  if (RefuseNul(text, report)) return false;
  TAikenReader(out, report).Read(text);
  if (out.Questions.empty() && !report.Failed())
    report.Error(0, std::string("в файле нет ни одного вопроса"_w));
  return !report.Failed();
}

std::string GiftText(const TExportSource& test, TExchangeReport& report) {
  std::string out;
  // The title and comment go out as GIFT comment lines; each stored "/n" starts a new comment
  // line.
  out += "// " + Cp1251ToUtf8(test.Title) + "\n";
  if (!test.Comment.empty()) {
    std::string_view rest = test.Comment;
    while (true) {
      const std::size_t br = rest.find("/n");
      out += "// " + Cp1251ToUtf8(rest.substr(0, br)) + "\n";
      if (br == std::string_view::npos) break;
      rest.remove_prefix(br + 2);
    }
  }
  out += "\n";
  for (std::size_t i = 0; i < test.Questions.size(); ++i) {
    const TTestQuestion& q = test.Questions[i];
    const std::string name = QuestionName(i, q);
    // Sequence and unknown kinds are skipped with a warning; the other kinds get notes only for
    // what GIFT cannot hold.
    if (q.QuestType == qtSequence) {
      report.Warning(0, Say({name, " пропущен: GIFT не хранит порядок вариантов"_w}));
      continue;
    }
    if (q.QuestType != qtSingle && q.QuestType != qtInput && q.QuestType != qtMultiple) {
      report.Warning(0, Say({name, " пропущен: неизвестный вид вопроса "_w, Number(q.QuestType)}));
      continue;
    }
    bool attached = HasAttachment(q.AttachFile);
    for (const TTestAnswer& a : q.Answers) attached = attached || HasAttachment(a.AttachFile);
    if (attached) report.Note(0, Say({name, ": вложения не перенесены, GIFT не хранит файлы"_w}));
    if (q.Priority != 1)
      report.Note(0,
                  Say({name, ": приоритет вопроса "_w, Number(q.Priority), " не переносится"_w}));
    if (q.TimeLimit != 0)
      report.Note(0, Say({name, ": ограничение по времени "_w, Number(q.TimeLimit),
                          " с не переносится"_w}));

    std::string answers;
    bool arrowSplit = false;
    // A typed question with no non-blank synonym is skipped; choice questions need answers, each
    // with text.
    if (q.QuestType == qtInput) {
      if (!WriteTyped(q, answers, arrowSplit)) {
        report.Warning(0, Say({name, " пропущен: нет ни одного варианта ответа"_w}));
        continue;
      }
    } else {
      if (q.Answers.empty()) {
        report.Warning(0, Say({name, " пропущен: нет ни одного ответа"_w}));
        continue;
      }
      const auto blank = std::find_if(q.Answers.begin(), q.Answers.end(),
                                      [](const TTestAnswer& a) { return Trim(a.Text).empty(); });
      if (blank != q.Answers.end()) {
        // An answer shown only by its attachment: GIFT has no answer without text.
        report.Warning(0, Say({name, " пропущен: ответ "_w, Number(blank - q.Answers.begin() + 1),
                               " без текста"_w}));
        continue;
      }
      WriteChoices(q, name, answers, arrowSplit, report);
    }
    if (arrowSplit)
      report.Note(0, Say({name,
                          ": \"->\" в ответах записано как \"- >\", иначе GIFT прочтет "
                          "вопрос на соответствие"_w}));
    if (Trim(q.Text).empty())
      report.Note(0, Say({name, ": без текста; при чтении текстом станет название вопроса"_w}));
    std::string text = GiftEscape(q.Text);
    // A text that starts like a format marker keeps it as text.
    if (!text.empty() && text.front() == '[') text = "[plain]" + text;
    // Each question is titled by its number; a question with empty text is read back with this
    // title as its text, as TGiftReader does.
    out += "::" + Cp1251ToUtf8("Вопрос "_w) + std::to_string(i + 1) + "::" + text + "{\n" +
           answers + "}\n\n";
  }
  return out;
}

bool WriteGiftTest(const fs::path& target, const TExportSource& test, TExchangeReport& report) {
  const std::string text = GiftText(test, report);
  AtomicFile file;
  // Any failed step of Begin, Write or Commit aborts the file and reports the target's name.
  if (!file.Begin(target) || !file.Write(text) || !file.Commit()) {
    file.Abort();
    report.Error(0, Say({"не удается записать файл \""_w, Utf8ToCp1251(target.string()), "\""}));
    return false;
  }
  return true;
}

}  // namespace orv::exchange
