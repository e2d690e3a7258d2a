/*
 * Writes a test to an .xlsx sheet through libxlsxwriter and reads one back from the cells that the
 * .xlsx and .xls readers produce. SheetWriter::Prepare must run before Head and Question, because
 * every write uses one of the formats it creates. Question lays out a question row and its answer
 * rows and returns the next free row, so the export passes the row number along from kFirstRow.
 * SheetReader walks the parsed cells from row 8 while column A holds a marker, charging each row
 * and text against a byte budget. Both classes report into the shared TExchangeReport, whose error
 * count decides whether the export's temporary file is renamed into place.
 */
#include "exchange/ExcelForm.h"

#include <xlsxwriter.h>

#include <array>
#include <cmath>
#include <fstream>
#include <system_error>

#include "exchange/XlsReader.h"
#include "exchange/XlsxReader.h"
#include "model/AtomicFile.h"
#include "model/Cp1251.h"
#include "model/InputFile.h"
#include "model/Leftovers.h"
#include "model/TestToolsUnit.h"
#include "model/UtilsUnit.h"

namespace orv::exchange {

namespace fs = std::filesystem;
using namespace orv::literals;

namespace {

// The sheet's texts are UTF-8, as the workbook stores them.
constexpr std::array<std::string_view, 4> kKindWords = {
    "с ответами", "с вводом ответа", "с несколькими вариантами", "с установкой последовательности"};
// Indexed by the attachment's ShownType. The writer maps an out-of-range value to index 0, and the
// reader turns an empty or unknown cell into 0.
constexpr std::array<std::string_view, 3> kShownWords = {"стандарт", "растягивание",
                                                         "пропорциональное растягивание"};
// The only two values of flag columns G, H and L. YesCell takes anything but kYes as false and
// warns on any non-empty value other than kNo.
constexpr std::string_view kYes = "да", kNo = "нет";

// Joined with line feeds into one wrapped cell, B2, by Head.
constexpr std::array<std::string_view, 21> kLegend = {
    "Ячейка A3 - заголовок теста",
    "Ячейка A4 - коментарий теста",
    "Таблица считывается с фиксированной ячейки A8",
    "Первый столбец определяет тип строки: (+) - вопрос, (-) - ответ",
    "Поля, помеченные (*) рассматриваются только в строке вопроса, а (**) - в ответе",
    "Считывание ведется до первой пустой ячейки в поле признака, линии границы никакой роли не "
    "играют",
    "НИЖЕ ПРИВЕДЕНЫ ВСЕ НАЗВАНИЯ ПАРАМЕТРОВ И ИХ ВОЗМОЖНЫЕ ЗНАЧЕНИЯ (в кавычках)",
    "Признак:\"+\",\"-\"",
    "Заголовок теста:<любой текст>",
    "Комментарий:<любой текст>",
    "Текст вопроса или ответа:<любой текст>",
    "Тип вопроса (*):\"с ответами\",\"с вводом ответа\",\"с несколькими вариантами\",\"с "
    "установкой последовательности\"",
    "Ограничение по времени (*):<число>",
    "Приоритет:<число>",
    "Путь к вложению:<путь к файлу>",
    "Автозапуск:\"нет\",\"да\"",
    "Откл. текст:\"нет\",\"да\"",
    "Всплывающее окно (**):\"нет\",\"да\"",
    "Отображение рисунка (*):\"стандарт\",\"растягивание\",\"пропорциональное растягивание\"",
    "Длина изобр.:<число>",
    "Высота изобр.:<число>",
};

// One sheet column: its caption in the caption row, its width, and whether Cell gives its data
// cells the text number format.
struct Column {
  std::string_view Caption;
  double Width;
  bool Text;  // holds texts (else numbers)
};
// A to L.
constexpr std::array<Column, kSheetColumns> kColumns = {{
    {"Признак", 15, true},
    {"Текст вопроса или ответа", 90, true},
    {"Тип вопроса (*)", 30, true},
    {"Ограничение по времени (*)", 15, false},
    {"Приоритет", 15, false},
    {"Путь к вложению", 40, true},
    {"Автозапуск", 15, true},
    {"Откл. текст", 15, true},
    {"Отображение рисунка (*)", 30, true},
    {"Длина изобр.", 15, false},
    {"Высота изобр.", 15, false},
    {"Всплывающее окно (**)", 20, true},
}};
// Column indices from 0, in kColumns order, as the library counts them.
enum Col { cA, cB, cC, cD, cE, cF, cG, cH, cI, cJ, cK, cL };

// Rows are counted from 1, as a spreadsheet shows them. The writer subtracts 1 before each library
// call, and the reader passes these numbers to TSheetCells unchanged.
constexpr int kTitleRow = 3, kCommentRow = 4, kCaptionRow = 7, kFirstRow = 8;

// Hidden notes on A3 and A4, written by Note.
constexpr std::string_view kTitleNote =
    "В эту ячейку вводится заголовок теста\nОн будет считан программой при импортировании данных";
constexpr std::string_view kCommentNote =
    "В эту ячейку вводится комментарий теста\nОн может включать в себя любую информацию.\nПри "
    "импортировании теста данные этой ячейки также будут считаны";
// 200 points at the 96 pixels per inch the notes are measured in.
constexpr std::uint16_t kNoteWidthPixels = 200 * 96 / 72;

// Concatenates the parts in order, e.g. {"вопрос ", "3"} gives "вопрос 3"; used to build every
// report message here.
std::string Say(std::initializer_list<std::string_view> parts) {
  std::string s;
  for (std::string_view p : parts) s += p;
  return s;
}

// A workbook's strings write a character XML cannot hold as "_xHHHH_" (the
// library does so for control characters); text that looks like such an
// escape itself has its underscore written as "_x005F_", or a reader would
// take it for one.
std::string EscapeLikeEscapes(std::string_view text) {
  const auto hex = [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  };
  std::string out;
  out.reserve(text.size());
  // Example: "a_x0041_b" becomes "a_x005F_x0041_b", which a reader decodes back to the literal
  // "_x0041_". An underscore not followed by x, four hex digits and another underscore is copied
  // unchanged.
  for (std::size_t i = 0; i < text.size(); ++i) {
    // i + 6 < size keeps all seven pattern characters inside the text, so a pattern ending at the
    // very last character still matches.
    if (text[i] == '_' && i + 6 < text.size() && text[i + 1] == 'x' && hex(text[i + 2]) &&
        hex(text[i + 3]) && hex(text[i + 4]) && hex(text[i + 5]) && text[i + 6] == '_')
      out += "_x005F";
    out += text[i];
  }
  return out;
}

// A name beside `target` that no other export of this or another process
// uses; what killed exports left there goes first.
fs::path TemporaryBeside(const fs::path& target) {
  RemoveDeadTemporaries(target.parent_path());
  return OwnedTemporaryBeside(target, "export");
}

// Lays the test out in one worksheet. It holds the formats it creates and a failure flag that,
// once set, stays set, so only the first library error is reported.
class SheetWriter {
 public:
  SheetWriter(lxw_workbook* book, lxw_worksheet* sheet, TExchangeReport& report)
      : book_(book), sheet_(sheet), report_(report) {}

  // Must run before Head and Question: every cell write passes one of these formats, and they are
  // null until here.
  void Prepare() {
    legend_ = workbook_add_format(book_);
    format_set_text_wrap(legend_);
    format_set_align(legend_, LXW_ALIGN_VERTICAL_TOP);
    plain_ = workbook_add_format(book_);
    // "@" is the text number format, so the title and comment cells stay text when edited.
    format_set_num_format(plain_, "@");
    caption_ = workbook_add_format(book_);
    format_set_align(caption_, LXW_ALIGN_VERTICAL_TOP);
    format_set_text_wrap(caption_);
    format_set_border(caption_, LXW_BORDER_THICK);
    // Data cells: [holds text][last row of its question's block]. Text
    // columns carry the text number format, so that what a person types
    // there later stays text too.
    for (int text = 0; text < 2; ++text)
      for (int last = 0; last < 2; ++last) {
        lxw_format* f = workbook_add_format(book_);
        format_set_align(f, LXW_ALIGN_VERTICAL_TOP);
        format_set_align(f, LXW_ALIGN_LEFT);
        // Left and right borders draw the table's column lines; the bottom border closes a
        // question's block on its last row.
        format_set_left(f, LXW_BORDER_THICK);
        format_set_right(f, LXW_BORDER_THICK);
        if (last) format_set_bottom(f, LXW_BORDER_THICK);
        if (text) format_set_num_format(f, "@");
        data_[text][last] = f;
      }
  }

  // A string cell (row and column counted from 1 and 0), never read as a
  // number or formula.
  void Text(int row, int column, std::string_view cp1251, lxw_format* format,
            std::string_view what = {}) {
    Utf8(row, column, Cp1251ToUtf8(RemoveCR(cp1251)), format, what);
  }
  void Utf8(int row, int column, const std::string& utf8, lxw_format* format,
            std::string_view what = {}) {
    // Every string cell is escaped this way, including the captions and the legend.
    const std::string escaped = EscapeLikeEscapes(utf8);
    const lxw_error e =
        worksheet_write_string(sheet_, static_cast<lxw_row_t>(row - 1),
                               static_cast<lxw_col_t>(column), escaped.c_str(), format);
    // An over-long text is reported under its `what` label and does not set the failure flag, so
    // writing goes on and later problems are reported too. The export still fails, since the error
    // count grew. Any other library error goes through Failed.
    if (e == LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED)
      report_.Error(0, Say({what, ": текст длиннее 32767 знаков не помещается в ячейку Excel"_w}));
    else if (e != LXW_NO_ERROR)
      Failed(e);
  }
  void Number(int row, int column, double value, lxw_format* format) {
    const lxw_error e = worksheet_write_number(sheet_, static_cast<lxw_row_t>(row - 1),
                                               static_cast<lxw_col_t>(column), value, format);
    if (e != LXW_NO_ERROR) Failed(e);
  }

  // Writes everything above the table: the legend in B2, with row 2 raised to 280 so it shows;
  // title in A3 and comment in A4 with their notes; and the column widths and the captions of row
  // 7.
  void Head(const TExportSource& test) {
    std::string legend;
    for (std::string_view line : kLegend) {
      if (!legend.empty()) legend += '\n';
      legend += line;
    }
    Utf8(2, cB, legend, legend_);
    worksheet_set_row(sheet_, 1, 280, nullptr);
    Text(kTitleRow, cA, test.Title, plain_, "заголовок теста"_w);
    Text(kCommentRow, cA, DecodeLineBreaksLF(test.Comment), plain_, "комментарий теста"_w);
    Note(kTitleRow, kTitleNote);
    Note(kCommentRow, kCommentNote);
    for (std::size_t c = 0; c < kColumns.size(); ++c) {
      worksheet_set_column(sheet_, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c),
                           kColumns[c].Width, nullptr);
      Utf8(kCaptionRow, static_cast<int>(c), std::string(kColumns[c].Caption), caption_);
    }
  }

  // The question's row and one per answer; returns the next free row.
  int Question(int row, int index, const TTestQuestion& q) {
    // `what` labels this question's messages by its number from 1, e.g. index 2 gives "вопрос 3".
    const std::string what = Say({"вопрос "_w, std::to_string(index + 1)});
    // A question without answers is the last row of its own block and gets the closing bottom
    // border; otherwise the last answer row gets it.
    Borders(row, q.Answers.empty());
    const bool last = q.Answers.empty();
    Utf8(row, cA, "+", Cell(cA, last));
    Text(row, cB, q.Text, Cell(cB, last), what);
    // An out-of-range QuestType is written as the first kind rather than indexing past the array.
    Utf8(row, cC, std::string(kKindWords[q.QuestType < kKindWords.size() ? q.QuestType : 0]),
         Cell(cC, last));
    Number(row, cD, q.TimeLimit, Cell(cD, last));
    Number(row, cE, q.Priority, Cell(cE, last));
    if (HasAttachment(q.AttachFile)) {
      const TAttachType kind = AttachTypeOfFile(q.AttachFile);
      Path(row, q.AttachFile, last, what);
      if (kind == atSound || kind == atVideo) Yes(row, cG, q.Attach.AutoStart, last);
      if (kind == atPicture || kind == atVideo)
        Utf8(row, cI,
             std::string(
                 kShownWords[q.Attach.ShownType < kShownWords.size() ? q.Attach.ShownType : 0]),
             Cell(cI, last));
      if (kind == atFormula || kind == atOle) Size(row, q.Attach, last);
      if (kind == atOle) Yes(row, cH, q.Attach.ReplaceText, last);
    }
    ++row;
    // Answers are numbered from 1 within their question; `end` marks the last one, which carries
    // the block's bottom border.
    for (std::size_t i = 0; i < q.Answers.size(); ++i, ++row) {
      const TTestAnswer& a = q.Answers[i];
      const bool end = i + 1 == q.Answers.size();
      const std::string answer = Say({what, ", ответ "_w, std::to_string(i + 1)});
      Borders(row, end);
      Utf8(row, cA, "-", Cell(cA, end));
      Text(row, cB, a.Text, Cell(cB, end), answer);
      // Answers have no type or time limit; column E holds their Prior.
      Number(row, cE, a.Prior, Cell(cE, end));
      // Without an attachment the answer row keeps only its marker, text and Prior.
      if (!HasAttachment(a.AttachFile)) continue;
      const TAttachType kind = AttachTypeOfFile(a.AttachFile);
      Path(row, a.AttachFile, end, answer);
      if (kind == atSound || kind == atVideo) Yes(row, cG, a.Attach.AutoStart, end);
      if (kind == atPicture || kind == atFormula || kind == atOle) {
        Yes(row, cH, a.Attach.ReplaceText, end);
        Yes(row, cL, a.Attach.ShowInPopup, end);
      }
      if (kind == atFormula || kind == atOle) Size(row, a.Attach, end);
    }
    // Example: a question at row 8 with two answers fills rows 8 to 10 and returns 11.
    return row;
  }

  // True once a library call has failed; the export loop then writes no further questions.
  bool Failed() const { return failed_; }

 private:
  // E.g. column B on a block's last row gives data_[1][1], the text format with a bottom border.
  lxw_format* Cell(int column, bool last) const {
    return data_[kColumns[static_cast<std::size_t>(column)].Text ? 1 : 0][last ? 1 : 0];
  }
  // Every cell of A to L gets its borders, the empty ones as blanks.
  void Borders(int row, bool last) {
    // The blanks carry the formats, so the border lines run across the whole row even where no
    // value is written; the values written afterwards take their cells.
    for (int c = 0; c < kSheetColumns; ++c)
      worksheet_write_blank(sheet_, static_cast<lxw_row_t>(row - 1), static_cast<lxw_col_t>(c),
                            Cell(c, last));
  }
  void Yes(int row, int column, bool flag, bool last) {
    Utf8(row, column, std::string(flag ? kYes : kNo), Cell(column, last));
  }
  void Size(int row, const TAttachParams& a, bool last) {
    Number(row, cJ, a.Width, Cell(cJ, last));
    Number(row, cK, a.Height, Cell(cK, last));
  }
  // The attachment's full path as the file system names it.
  void Path(int row, const std::string& path, bool last, std::string_view what) {
    // A path that is not valid UTF-8 is reported and left out of column F.
    if (!IsValidUtf8(path)) {
      report_.Error(0, Say({what, ": путь к вложению не в кодировке UTF-8"_w}));
      return;
    }
    Utf8(row, cF, path, Cell(cF, last), what);
  }
  void Note(int row, std::string_view text) {
    // The note is attached to column A of `row`, kept hidden, and sized by kNoteWidthPixels.
    lxw_comment_options options{};
    options.width = kNoteWidthPixels;
    options.visible = LXW_COMMENT_DISPLAY_HIDDEN;
    const std::string note(text);
    const lxw_error e = worksheet_write_comment_opt(sheet_, static_cast<lxw_row_t>(row - 1), 0,
                                                    note.c_str(), &options);
    if (e != LXW_NO_ERROR) Failed(e);
  }
  // Reports only the first library error.
  void Failed(lxw_error e) {
    if (failed_) return;
    failed_ = true;
    report_.Error(0, Say({"ошибка при заполнении книги Excel: "_w, lxw_strerror(e)}));
  }

  lxw_workbook* book_;
  lxw_worksheet* sheet_;
  TExchangeReport& report_;
  lxw_format* legend_ = nullptr;
  lxw_format* plain_ = nullptr;
  lxw_format* caption_ = nullptr;
  lxw_format* data_[2][2] = {};
  bool failed_ = false;
};

// --- Reading ---

class SheetReader {
 public:
  // `budget`: the bytes the questions read may take (their texts counted
  // one by one: many cells may show one long shared string).
  SheetReader(const TSheetCells& cells, std::size_t budget, TExchangeReport& report)
      : cells_(cells), budget_(budget), report_(report) {}

  // Title and comment are read even when empty. The table's end is found before anything else: the
  // first row from kFirstRow whose column A, after NormalizeSpaces, is no marker, or the row past
  // kMaxSheetRows. Progress is then counted against that total.
  void Read(TExchangeTest& out, const std::function<void(int)>& onProgress) {
    std::string title;
    ToCp1251(cells_.Cell(kTitleRow, cA), kTitleRow, title);
    out.Title = LFToCRLF(title);
    std::string comment;
    ToCp1251(cells_.Cell(kCommentRow, cA), kCommentRow, comment);
    out.Comment = EncodeLineBreaks(comment);

    int last = kFirstRow;
    while (last <= kMaxSheetRows && IsMarker(NormalizeSpaces(cells_.Cell(last, cA)))) ++last;
    const int count = last - kFirstRow;
    bool started = false;
    for (int row = kFirstRow; row < last; ++row) {
      // Every row, question or answer, costs one question record's size. Once the budget runs out,
      // the read stops and keeps what it has.
      if (!Charge(sizeof(TExchangeQuestion))) return;
      // An answer row goes to the last question read; answer rows before the first question are
      // noted and skipped.
      if (NormalizeSpaces(cells_.Cell(row, cA)) == "+") {
        started = true;
        out.Questions.push_back(Question(row));
      } else if (started) {
        out.Questions.back().Answers.push_back(Answer(row));
      } else {
        report_.Note(row, std::string("строка ответа до первого вопроса пропущена"_w));
      }
      // Example: with 40 rows, the 11th row reports round(11 * 100 / 40) = 28 percent.
      if (onProgress)
        onProgress(static_cast<int>(std::lround((row - kFirstRow + 1) * 100.0 / count)));
    }
  }

 private:
  static bool IsMarker(std::string_view a) { return a == "+" || a == "-"; }

  const std::string& At(int row, int column) const { return cells_.Cell(row, column); }

  // budget_ - used_ cannot wrap, since used_ never exceeds budget_. The first refusal sets
  // exhausted_, so every later call fails without reporting again.
  bool Charge(std::size_t bytes) {
    if (exhausted_) return false;
    if (budget_ - used_ >= bytes) {
      used_ += bytes;
      return true;
    }
    exhausted_ = true;
    report_.Error(0, SheetBudgetText(budget_));
    return false;
  }

  // Conversion problems are reported against `row`; the result tells whether the text converted.
  bool ToCp1251(const std::string& utf8, int row, std::string& out) {
    return Utf8ToCp1251Checked(utf8, row, report_, out);
  }
  // The cell's bytes are charged before conversion; when the budget refuses them the text is
  // empty.
  std::string TextCell(int row, int column) {
    std::string text;
    if (!Charge(At(row, column).size())) return text;
    ToCp1251(At(row, column), row, text);
    return LFToCRLF(text);
  }
  // The column caption, in Windows-1251, names the field in ReadNumber's messages.
  TNumberField NumberCell(int row, int column) {
    const std::string name = Utf8ToCp1251(kColumns[static_cast<std::size_t>(column)].Caption);
    return ReadNumber(At(row, column), row, name, report_);
  }
  // The comparison is exact: "Да" or "да " is not kYes, so it gives false with a warning.
  bool YesCell(int row, int column) {
    const std::string& v = At(row, column);
    if (v == kYes) return true;
    if (!v.empty() && v != kNo) Unknown(row, column, v, "\"да\" или \"нет\", взято \"нет\""_w);
    return false;
  }
  // The quoted value is cut to its first 80 bytes.
  void Unknown(int row, int column, std::string_view value, std::string_view expected) {
    report_.Warning(row,
                    Say({Utf8ToCp1251(kColumns[static_cast<std::size_t>(column)].Caption), ": \""_w,
                         Utf8ToCp1251(value.substr(0, 80)), "\" - ожидалось "_w, expected}));
  }
  // Gives the index of the matching word. Index 0 is the default, so the loop starts at 1: an
  // empty cell or words[0] gives 0 silently, and any other text gives 0 with a warning.
  template <std::size_t N>
  std::uint8_t Word(int row, int column, const std::array<std::string_view, N>& words,
                    std::string_view expected) {
    const std::string& v = At(row, column);
    for (std::size_t i = 1; i < N; ++i)
      if (v == words[i]) return static_cast<std::uint8_t>(i);
    if (!v.empty() && v != words[0]) Unknown(row, column, v, expected);
    return 0;
  }

  // Fills the attachment fields from the row whether or not column F names a file. The path is
  // charged first; if the budget refuses it, only Line is set.
  void Attach(int row, TExchangeAttach& a, bool question) {
    a.Line = row;
    const std::string& path = At(row, cF);
    if (!Charge(path.size())) return;
    // The path as written; a character the code page lacks cannot name the
    // file, but its bare name may still be found beside the workbook.
    if (IsCp1251Representable(path)) {
      a.Path = Utf8ToCp1251(path);
    } else {
      // Only the last path component is kept. If even that fails to convert, the path is emptied,
      // and the note shows the empty name.
      const std::string bare = ExtractFileName(path);
      if (!ToCp1251(bare, row, a.Path)) a.Path.clear();
      report_.Note(row, Say({"путь к вложению не записывается в кодировке Windows-1251: "
                             "файл ищется по имени \""_w,
                             a.Path, "\""_w}));
    }
    a.AutoStart = YesCell(row, cG);
    a.ReplaceText = YesCell(row, cH);
    if (question)
      a.ShownType = Word(row, cI, kShownWords,
                         "\"стандарт\", \"растягивание\" или \"пропорциональное растягивание\", "
                         "взято \"стандарт\""_w);
    else
      a.ShowInPopup = YesCell(row, cL);
    a.Width = NumberCell(row, cJ);
    a.Height = NumberCell(row, cK);
  }

  // Line and TextLine both record the sheet row, so later messages can point at it.
  TExchangeQuestion Question(int row) {
    TExchangeQuestion q;
    q.Line = q.TextLine = row;
    q.Text = TextCell(row, cB);
    q.QuestType =
        Word(row, cC, kKindWords, "один из видов вопроса легенды, взято \"с ответами\""_w);
    q.TimeLimit = NumberCell(row, cD);
    q.Priority = NumberCell(row, cE);
    Attach(row, q.Attach, true);
    return q;
  }

  TExchangeAnswer Answer(int row) {
    TExchangeAnswer a;
    a.Line = a.TextLine = row;
    a.Text = TextCell(row, cB);
    a.Prior = NumberCell(row, cE);
    Attach(row, a.Attach, false);
    return a;
  }

  // The cells are borrowed; they must outlive the reader.
  const TSheetCells& cells_;
  const std::size_t budget_;
  std::size_t used_ = 0;
  bool exhausted_ = false;
  TExchangeReport& report_;
};

// Paths in messages are converted to Windows-1251 like the other report texts.
std::string Shown(const fs::path& p) {
  return Utf8ToCp1251(p.string());
}

}  // namespace

// Only the leading signature bytes are compared. A shorter input, down to an empty one, simply
// fails both comparisons and gives None.
TWorkbookKind WorkbookKindOf(std::string_view firstBytes) {
  using namespace std::string_view_literals;
  if (firstBytes.substr(0, 4) == "PK\x03\x04"sv) return TWorkbookKind::Xlsx;
  if (firstBytes.substr(0, 8) == "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"sv) return TWorkbookKind::Xls;
  return TWorkbookKind::None;
}

// Checks the folder, writes the whole book to a temporary file beside the target, and renames it
// over the target only when this call reported no error and the library closed the book cleanly;
// otherwise the temporary is removed.
bool ExportTestToExcel(const fs::path& target, const TExportSource& test, TExchangeReport& report,
                       const std::function<void(int)>& onProgress) {
  // Errors are counted relative to those already in the report, so earlier entries do not fail
  // this write.
  const int errorsBefore = report.ErrorCount();
  const auto cannotSave = [&] {
    report.Error(0, Say({"Не удается сохранить созданный документ Excel в файл \""_w, Shown(target),
                         "\".Удостоверьтесь, что этот файл не используется другой программой и "
                         "повторите попытку"_w}));
    return false;
  };
  std::error_code ec;
  // A bare file name has an empty parent, so the current folder is checked instead.
  const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  if (!fs::is_directory(folder, ec)) return cannotSave();  // before the library says it too
  const fs::path temp = TemporaryBeside(target);
  lxw_workbook_options options{};
  lxw_workbook* book = workbook_new_opt(temp.c_str(), &options);
  // A failure to create the book or the sheet is reported as lack of memory; a created book is
  // closed before its temporary is removed.
  lxw_worksheet* sheet = book ? workbook_add_worksheet(book, "Лист1") : nullptr;
  if (!sheet) {
    if (book) workbook_close(book);
    fs::remove(temp, ec);
    report.Error(0, std::string("недостаточно памяти для книги Excel"_w));
    return false;
  }
  SheetWriter writer(book, sheet, report);
  writer.Prepare();
  writer.Head(test);
  int row = kFirstRow;
  const std::size_t n = test.Questions.size();
  // Stops early after a library failure; over-long texts do not stop it.
  for (std::size_t i = 0; i < n && !writer.Failed(); ++i) {
    row = writer.Question(row, static_cast<int>(i), test.Questions[i]);
    // Example: with 4 questions the percents are 25, 50, 75 and 100; with none, no progress is
    // sent and nothing is divided.
    if (onProgress) onProgress(static_cast<int>(std::lround((i * 100.0 + 100) / n)));
  }
  // The book is closed even after errors, which releases it; the outcome then decides between
  // rename and removal.
  const lxw_error closed = workbook_close(book);
  const bool ok = report.ErrorCount() == errorsBefore;
  if (ok && closed == LXW_NO_ERROR) {
    fs::rename(temp, target, ec);
    if (!ec) {
      SyncFolderOf(target);
      return true;
    }
  }
  fs::remove(temp, ec);
  // A failed rename, or a close error with no other error reported, gives the generic cannot-save
  // message; if errors were already reported, none is added.
  return ok ? cannotSave() : false;
}

// `out` is reset first, so nothing from an earlier read survives into this one.
bool ReadExcelTest(const fs::path& source, TExchangeTest& out, TExchangeReport& report,
                   const std::function<void(int)>& onProgress) {
  out = TExchangeTest();
  // A FIFO or a device is refused as such, never waited on.
  TInputFile file;
  if (!file.Open(source)) {
    report.Error(0, Say({"файл \""_w, Shown(source), "\": "_w, file.ReasonRu()}));
    return false;
  }
  // The size is checked before reading, so an oversized file is refused without being loaded.
  if (file.Size() > kMaxWorkbookPart) {
    report.Error(0, Say({"файл \""_w, Shown(source), "\" слишком велик для книги с тестом"_w}));
    return false;
  }
  std::string bytes;
  if (!file.ReadAll(bytes, kMaxWorkbookPart)) {
    report.Error(0,
                 Say({"не удается прочитать файл \""_w, Shown(source), "\": "_w, file.ReasonRu()}));
    return false;
  }
  // The cell budget comes from the file's size, and SheetReader charges its rows and texts against
  // that same budget.
  TSheetCells cells(SheetBudgetFor(bytes.size()));
  switch (WorkbookKindOf(bytes)) {
    case TWorkbookKind::Xlsx:
      if (!ReadXlsxSheet(std::move(bytes), cells, report)) return false;
      break;
    case TWorkbookKind::Xls:
      // The .xls reader opens the file by its path, so the bytes already read are cleared.
      bytes.clear();
      if (!ReadXlsSheet(source, cells, report)) return false;
      break;
    case TWorkbookKind::None:
      report.Error(
          0, Say({"файл \""_w, Shown(source), "\" не является книгой Excel (.xlsx или .xls)"_w}));
      return false;
  }
  SheetReader(cells, cells.Budget(), report).Read(out, onProgress);
  // Errors reported by the sheet readers or by SheetReader turn into false here, since Read itself
  // returns nothing.
  return !report.Failed();
}

}  // namespace orv::exchange
