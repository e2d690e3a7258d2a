#pragma once
// A test as an exchange file gives it: what a reader took from the file,
// with the line (or row) each value came from, before any of it is checked.
// Numbers are kept as written (wider than the model's fields), so that a
// value out of range is reported with its line instead of being wrapped;
// texts are Windows-1251. The readers of the text form, the spreadsheet
// forms, GIFT and Aiken all fill this; WriteImportedTest checks it and turns
// it into a test.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/TestTypes.h"

namespace orv::exchange {

// A number of the file and the line it was read from (0: not given).
struct TNumberField {
  std::int64_t Value = 0;
  int Line = 0;
};

// An attachment as the file names it: a path as written (not yet looked
// up), and the display settings the forms carry.
struct TExchangeAttach {
  std::string Path;  // empty: none
  int Line = 0;
  bool AutoStart = false;
  bool ReplaceText = false;
  bool ShowInPopup = false;
  std::uint8_t ShownType = 0;  // the forms map their words to 0..2
  TNumberField Width;
  TNumberField Height;
};

struct TExchangeAnswer {
  int Line = 0;      // where the answer starts
  std::string Text;  // qtInput: synonyms separated by the byte 0xA6
  int TextLine = 0;
  TNumberField Prior;
  TExchangeAttach Attach;
};

struct TExchangeQuestion {
  int Line = 0;  // where the question starts
  std::string Text;
  int TextLine = 0;
  std::uint8_t QuestType = qtSingle;  // the forms map their words to 0..3
  TNumberField Priority;
  TNumberField TimeLimit;
  TExchangeAttach Attach;
  std::vector<TExchangeAnswer> Answers;
};

struct TExchangeTest {
  std::optional<std::string> Title;  // nothing or empty: a title is made up
  std::string Comment;               // line breaks as "/n", as stored
  std::vector<TExchangeQuestion> Questions;
};

// What an import or export found, line by line. Errors make the operation
// fail; warnings and notes are told and the operation goes on.
struct TReportLine {
  enum Kind : std::uint8_t { Note, Warning, Error };
  Kind Severity = Error;
  int Line = 0;      // 0: not about one line
  std::string Text;  // Windows-1251
};

class TExchangeReport {
 public:
  void Add(TReportLine::Kind severity, int line, std::string text) {
    lines_.push_back({severity, line, std::move(text)});
    if (severity == TReportLine::Error) ++errors_;
  }
  void Error(int line, std::string text) { Add(TReportLine::Error, line, std::move(text)); }
  void Warning(int line, std::string text) { Add(TReportLine::Warning, line, std::move(text)); }
  void Note(int line, std::string text) { Add(TReportLine::Note, line, std::move(text)); }

  bool Failed() const { return errors_ > 0; }
  int ErrorCount() const { return errors_; }
  const std::vector<TReportLine>& Lines() const { return lines_; }
  // "строка N: text" (or the text alone), one report line per line, in
  // Windows-1251.
  std::string Text() const;

 private:
  std::vector<TReportLine> lines_;
  int errors_ = 0;
};

// Exchange files larger than this are not files a person wrote.
inline constexpr std::size_t kMaxExchangeFileBytes = std::size_t{256} << 20;

// True when the bytes are well-formed UTF-8 (no overlong forms, no
// surrogates, nothing past U+10FFFF).
bool IsValidUtf8(std::string_view bytes);

// UTF-8 text of an exchange file as Windows-1251. A character the code page
// lacks (or a malformed sequence) is an error of `line`; false then.
bool Utf8ToCp1251Checked(std::string_view utf8, int line, TExchangeReport& report,
                         std::string& out);

// A decimal integer as the forms read it: optional blanks, an optional sign,
// digits. Text that is not an integer reads as 0 (and is told as a warning
// of `line` naming `field`); a number too long for 64 bits is an error.
TNumberField ReadNumber(std::string_view text, int line, std::string_view field,
                        TExchangeReport& report);

}  // namespace orv::exchange
