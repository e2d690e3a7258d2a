#include "exchange/XlsxReader.h"

#include <expat.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "model/Cp1251.h"
#include "model/ZipArchive.h"

namespace orv::exchange {

using namespace orv::literals;

namespace {

std::string Say(std::initializer_list<std::string_view> parts) {
  std::string s;
  for (std::string_view p : parts) s += p;
  return s;
}

// A part's name as a message shows it (names are UTF-8 in the package).
std::string Shown(std::string_view name) {
  return Utf8ToCp1251(name.substr(0, 120));
}

// The element and attribute names of a namespace-aware parser are
// "uri|local"; the parts are matched by their local names, so that the
// transitional and the strict namespaces read alike.
constexpr char kNsSeparator = '|';

std::string_view Local(const char* name) {
  std::string_view n(name);
  const std::size_t bar = n.rfind(kNsSeparator);
  return bar == std::string_view::npos ? n : n.substr(bar + 1);
}

bool HasNamespace(const char* name) {
  return std::string_view(name).find(kNsSeparator) != std::string_view::npos;
}

// The value of an attribute without namespace (or, with `namespaced`, of
// one in any namespace) by its local name; nullptr when missing.
const char* Attr(const char** attrs, std::string_view local, bool namespaced = false) {
  for (; attrs[0]; attrs += 2)
    if (Local(attrs[0]) == local && HasNamespace(attrs[0]) == namespaced) return attrs[1];
  return nullptr;
}

// A text of one cell: a cell holds at most 32767 characters, a test's text
// 65535 bytes; in UTF-8 each may take up to four bytes.
constexpr std::size_t kMaxCellBytes = 4 * std::size_t{65535};

// Relations and sheets a package may name; real ones name a few dozen.
constexpr std::size_t kMaxRelations = 65536;

class XmlHandler {
 public:
  virtual ~XmlHandler() = default;
  virtual void Start(std::string_view name, const char** attrs) = 0;
  virtual void End(std::string_view) {}
  virtual void Text(std::string_view) {}

  // A handler that finds the part unusable stops the parser with a reason.
  void Refuse(std::string reason) {
    if (failure_.empty()) failure_ = std::move(reason);
    XML_StopParser(parser_, XML_FALSE);
  }
  const std::string& Failure() const { return failure_; }
  void Attach(XML_Parser parser) { parser_ = parser; }

  // Each open element costs the parser a little memory: a part nested
  // without bound (a few kilobytes packed) would take gigabytes.
  bool Enter() {
    if (++depth_ <= kMaxXmlDepth) return true;
    Refuse(Say({"элементы XML вложены глубже "_w, std::to_string(kMaxXmlDepth), " уровней"_w}));
    return false;
  }
  void Leave() { --depth_; }

 private:
  XML_Parser parser_ = nullptr;
  std::string failure_;
  int depth_ = 0;
};

extern "C" {
void OnStart(void* data, const XML_Char* name, const XML_Char** attrs) {
  auto* handler = static_cast<XmlHandler*>(data);
  if (handler->Enter()) handler->Start(Local(name), attrs);
}
void OnEnd(void* data, const XML_Char* name) {
  auto* handler = static_cast<XmlHandler*>(data);
  handler->Leave();
  handler->End(Local(name));
}
void OnText(void* data, const XML_Char* s, int len) {
  static_cast<XmlHandler*>(data)->Text(std::string_view(s, static_cast<std::size_t>(len)));
}
// No part of a workbook has a document type: one that declares it (and with
// it, entities that could expand without bound) is refused outright.
void OnDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
  static_cast<XmlHandler*>(data)->Refuse(
      std::string("объявление DTD, которого в книге Excel не бывает"_w));
}
void OnEntity(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
              const XML_Char*, const XML_Char*, const XML_Char*) {
  static_cast<XmlHandler*>(data)->Refuse(std::string("объявление сущности XML"_w));
}
}

// One XML part fed to the parser piece by piece: `feed` calls its argument
// with each piece and gives false when the bytes could not be read (then
// reported by `feed` itself).
bool ParseXml(const std::function<bool(const std::function<bool(std::string_view)>&)>& feed,
              std::string_view part, XmlHandler& handler, TExchangeReport& report) {
  XML_Parser parser = XML_ParserCreateNS(nullptr, kNsSeparator);
  if (!parser) {
    report.Error(0, std::string("недостаточно памяти для чтения книги"_w));
    return false;
  }
  handler.Attach(parser);
  XML_SetUserData(parser, &handler);
  XML_SetElementHandler(parser, OnStart, OnEnd);
  XML_SetCharacterDataHandler(parser, OnText);
  XML_SetStartDoctypeDeclHandler(parser, OnDoctype);
  XML_SetEntityDeclHandler(parser, OnEntity);
  bool parsed = true;
  const bool read = feed([&](std::string_view piece) {
    parsed =
        XML_Parse(parser, piece.data(), static_cast<int>(piece.size()), XML_FALSE) == XML_STATUS_OK;
    return parsed;
  });
  if (!parsed || read) parsed = parsed && XML_Parse(parser, "", 0, XML_TRUE) == XML_STATUS_OK;
  const bool ok = read && parsed;
  if (!parsed) {
    const auto line = static_cast<long long>(XML_GetCurrentLineNumber(parser));
    std::string reason = handler.Failure();
    if (reason.empty())
      reason = Say({"ошибка XML \""_w, XML_ErrorString(XML_GetErrorCode(parser)), "\""_w});
    report.Error(0, Say({"часть книги \""_w, Shown(part), "\" не читается (строка XML "_w,
                         std::to_string(line), "): "_w, reason}));
  }
  XML_ParserFree(parser);
  return ok;
}

// Text of the spreadsheet's string type: "_xHHHH_" stands for the character
// HHHH (control characters cannot stand in XML; "_x005F_" is an underscore
// that would otherwise start such an escape).
std::string DecodeEscapes(std::string text) {
  if (text.find("_x") == std::string::npos) return text;
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned code = 0;
    if (text[i] == '_' && i + 6 < text.size() && text[i + 1] == 'x' && text[i + 6] == '_') {
      const auto [end, ec] = std::from_chars(text.data() + i + 2, text.data() + i + 6, code, 16);
      if (ec == std::errc() && end == text.data() + i + 6) {
        // Code points of the escapes are below 0x10000: one to three bytes.
        if (code < 0x80) {
          out += static_cast<char>(code);
        } else if (code < 0x800) {
          out += static_cast<char>(0xC0 | (code >> 6));
          out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
          out += static_cast<char>(0xE0 | (code >> 12));
          out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
          out += static_cast<char>(0x80 | (code & 0x3F));
        }
        i += 6;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

// The text of a string item: plain (<t>) or rich (<r><t>), without the
// phonetic runs (<rPh>) that only guide reading.
class StringItem {
 public:
  void Start(std::string_view name) {
    if (name == "rPh") ++phonetic_;
    if (name == "t" && phonetic_ == 0) inText_ = true;
  }
  void End(std::string_view name) {
    if (name == "rPh" && phonetic_ > 0) --phonetic_;
    if (name == "t") inText_ = false;
  }
  void Text(std::string_view s) {
    if (inText_) text_ += s;
  }
  std::size_t Size() const { return text_.size(); }
  std::string Take() {
    phonetic_ = 0;
    inText_ = false;
    return DecodeEscapes(std::exchange(text_, {}));
  }

 private:
  int phonetic_ = 0;
  bool inText_ = false;
  std::string text_;
};

class SharedStrings : public XmlHandler {
 public:
  explicit SharedStrings(TSheetCells& out) : out_(out) {}
  void Start(std::string_view name, const char**) override {
    if (name == "si") {
      inItem_ = true;
      item_.Take();
    } else if (inItem_) {
      item_.Start(name);
    }
  }
  void End(std::string_view name) override {
    if (!inItem_) return;
    if (name != "si") {
      item_.End(name);
      return;
    }
    inItem_ = false;
    if (out_.TextCount() >= kMaxSharedStrings) {
      Refuse(std::string("слишком много строк"_w));
      return;
    }
    std::uint32_t ref = 0;
    if (!out_.AddText(item_.Take(), ref)) Refuse(SheetBudgetText(out_.Budget()));
  }
  void Text(std::string_view s) override {
    if (!inItem_) return;
    item_.Text(s);
    if (item_.Size() > kMaxCellBytes) Refuse(std::string("строка книги длиннее 65535 знаков"_w));
  }

 private:
  TSheetCells& out_;
  bool inItem_ = false;
  StringItem item_;
};

// "B8": column 2, row 8. Column letters without a row ("B") leave `row` as
// it is. False for anything else.
bool ParseCellReference(std::string_view ref, int& column, int& row) {
  std::size_t i = 0;
  int c = 0;
  for (; i < ref.size() && i < 4; ++i) {
    char ch = ref[i];
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    if (ch < 'A' || ch > 'Z') break;
    c = c * 26 + (ch - 'A' + 1);
  }
  if (i == 0 || i > 3 || c > 16384) return false;
  column = c;
  if (i == ref.size()) return true;
  int r = 0;
  const auto [end, ec] = std::from_chars(ref.data() + i, ref.data() + ref.size(), r);
  if (ec != std::errc() || end != ref.data() + ref.size() || r < 1) return false;
  row = r;
  return true;
}

class SheetCells : public XmlHandler {
 public:
  // The shared strings are the first `strings` texts of `out`.
  SheetCells(std::size_t strings, TSheetCells& out, TExchangeReport& report)
      : strings_(strings), out_(out), report_(report) {}

  // After the sheet: the formulas without a value past those told one by
  // one.
  void Finish() {
    if (formulasUntold_ > 0)
      report_.Note(0, Say({"еще "_w, std::to_string(formulasUntold_),
                           " ячеек с формулой без сохраненного значения прочитаны как пустые"_w}));
  }

  void Start(std::string_view name, const char** attrs) override {
    if (name == "row") {
      const char* r = Attr(attrs, "r");
      int row = row_ + 1;
      if (r) {
        const auto [end, ec] = std::from_chars(r, r + std::char_traits<char>::length(r), row);
        if (ec != std::errc() || *end != '\0') row = 0;
      }
      if (!TakeRow(row)) return;
      column_ = 0;
    } else if (name == "c") {
      const char* r = Attr(attrs, "r");
      int column = column_ + 1, row = row_;
      if (r && !ParseCellReference(r, column, row)) {
        Refuse(Say({"неверная ссылка на ячейку \""_w, Shown(r), "\""_w}));
        return;
      }
      if (row != row_ && !TakeRow(row)) return;
      column_ = column;
      const char* t = Attr(attrs, "t");
      type_ = t ? t : "n";
      inCell_ = true;
      formula_ = false;
      value_.clear();
      item_.Take();
    } else if (inCell_) {
      if (name == "v") inValue_ = true;
      if (name == "f") formula_ = true;
      if (name == "is") inInline_ = true;
      if (inInline_) item_.Start(name);
    }
  }

  void End(std::string_view name) override {
    if (!inCell_) return;
    if (name == "v") inValue_ = false;
    if (inInline_) item_.End(name);
    if (name == "is") inInline_ = false;
    if (name == "c") {
      inCell_ = false;
      TakeCell();
    }
  }

  void Text(std::string_view s) override {
    if (inValue_) value_ += s;
    if (inInline_) item_.Text(s);
    if (value_.size() > kMaxCellBytes || item_.Size() > kMaxCellBytes)
      Refuse(std::string("текст ячейки длиннее 65535 знаков"_w));
  }

 private:
  bool TakeRow(int row) {
    if (row < 1 || row > kMaxSheetRows) {
      Refuse(Say({"строка листа "_w, row < 1 ? std::string("?") : std::to_string(row),
                  " за пределами листа (их не больше 1048576)"_w}));
      return false;
    }
    row_ = row;
    return true;
  }

  void TakeCell() {
    if (row_ < 1 || column_ < 1 || column_ > kSheetColumns) return;
    // A workbook written by a program that does not calculate (or saved
    // without it) keeps a formula without its result: the cell reads empty,
    // and the user is told, as of any value that was not taken.
    if (formula_ && value_.empty() && type_ != "inlineStr") {
      if (formulasTold_ < kFormulasTold) {
        ++formulasTold_;
        report_.Note(row_, Say({"ячейка "_w, std::string(1, static_cast<char>('A' + column_ - 1)),
                                std::to_string(row_),
                                ": формула без сохраненного значения прочитана как пустая "
                                "(пересчитайте и сохраните книгу в Excel)"_w}));
      } else {
        ++formulasUntold_;
      }
      return;
    }
    std::string text;
    if (type_ == "s") {
      std::size_t index = 0;
      const auto [end, ec] = std::from_chars(value_.data(), value_.data() + value_.size(), index);
      if (ec != std::errc() || end != value_.data() + value_.size() || index >= strings_) {
        Refuse(Say({"ячейка ссылается на строку "_w, Shown(value_), ", которой нет в книге"_w}));
        return;
      }
      // The cell refers to the string; it is not copied.
      if (!out_.Set(row_, column_ - 1, static_cast<std::uint32_t>(index)))
        Refuse(SheetBudgetText(out_.Budget()));
      return;
    } else if (type_ == "inlineStr") {
      text = item_.Take();
    } else if (type_ == "n") {
      text = FormatSheetNumber(value_);
    } else if (type_ == "str") {
      text = DecodeEscapes(value_);
    } else {  // "b" (1 or 0), "e" (the error's text), "d" (an ISO date)
      text = value_;
    }
    if (text.empty()) return;
    if (!out_.Set(row_, column_ - 1, std::move(text))) Refuse(SheetBudgetText(out_.Budget()));
  }

  // Formula cells told one by one; the rest are counted.
  static constexpr int kFormulasTold = 20;

  const std::size_t strings_;
  TSheetCells& out_;
  TExchangeReport& report_;
  int row_ = 0, column_ = 0;
  int formulasTold_ = 0;
  std::size_t formulasUntold_ = 0;
  bool inCell_ = false, inValue_ = false, inInline_ = false, formula_ = false;
  std::string type_, value_;
  StringItem item_;
};

// The relations of a part: id -> (type, target resolved in the package).
struct Relation {
  std::string Id, Type, Target;
};

// "xl/worksheets/../sheet.xml" -> "xl/sheet.xml"; "/xl/a.xml" -> "xl/a.xml".
// Empty when the path climbs out of the package.
std::string ResolveTarget(std::string_view base, std::string_view target) {
  std::vector<std::string> parts;
  std::string joined;
  if (!target.empty() && target.front() == '/')
    joined = std::string(target.substr(1));
  else
    joined = std::string(base) + std::string(target);
  std::size_t start = 0;
  while (start <= joined.size()) {
    std::size_t slash = joined.find('/', start);
    if (slash == std::string::npos) slash = joined.size();
    const std::string part = joined.substr(start, slash - start);
    if (part == "..") {
      if (parts.empty()) return {};
      parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = slash + 1;
  }
  std::string out;
  for (const std::string& p : parts) out += (out.empty() ? "" : "/") + p;
  return out;
}

class Relations : public XmlHandler {
 public:
  Relations(std::string base, std::vector<Relation>& out) : base_(std::move(base)), out_(out) {}
  void Start(std::string_view name, const char** attrs) override {
    if (name != "Relationship") return;
    const char* id = Attr(attrs, "Id");
    const char* type = Attr(attrs, "Type");
    const char* target = Attr(attrs, "Target");
    const char* mode = Attr(attrs, "TargetMode");
    if (!id || !target || (mode && std::string_view(mode) == "External")) return;
    if (out_.size() >= kMaxRelations) {
      Refuse(std::string("слишком много связей между частями книги"_w));
      return;
    }
    out_.push_back({id, type ? type : "", ResolveTarget(base_, target)});
  }

 private:
  std::string base_;
  std::vector<Relation>& out_;
};

// The relation ids of the workbook's sheets, in the order of its tabs.
class WorkbookSheets : public XmlHandler {
 public:
  explicit WorkbookSheets(std::vector<std::string>& ids) : ids_(ids) {}
  void Start(std::string_view name, const char** attrs) override {
    if (name != "sheet") return;
    if (ids_.size() >= kMaxRelations) {
      Refuse(std::string("слишком много листов"_w));
      return;
    }
    if (const char* id = Attr(attrs, "id", true)) ids_.emplace_back(id);
  }

 private:
  std::vector<std::string>& ids_;
};

bool EndsWith(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

class Package {
 public:
  explicit Package(TExchangeReport& report) : report_(report) {}

  bool Open(std::string bytes) {
    if (zip_.OpenMemory(std::move(bytes), kStandardZipSignatures, ZipNames::RelativePaths) ==
        ZipResult::Ok)
      return true;
    report_.Error(0, std::string("файл не является книгой Excel: архив книги поврежден"_w));
    return false;
  }

  bool Has(std::string_view name) const { return zip_.Find(name) != nullptr; }

  // Parses a part as it is inflated; an error names a part that is
  // missing, unreadable or not XML the handler takes.
  bool Parse(std::string_view name, XmlHandler& handler) {
    const ZipEntryInfo* e = zip_.Find(name);
    if (!e) {
      report_.Error(0, Say({"в книге нет части \""_w, Shown(name), "\""_w}));
      return false;
    }
    if (e->UncompressedSize > kMaxWorkbookPart) {
      report_.Error(0, Say({"часть книги \""_w, Shown(name), "\" слишком велика ("_w,
                            std::to_string(e->UncompressedSize >> 20), " МБ)"_w}));
      return false;
    }
    const auto feed = [&](const std::function<bool(std::string_view)>& piece) {
      bool stopped = false;  // by the parser, which reports why itself
      const ZipResult r = e->Encrypted()
                              ? ZipResult::Damaged
                              : zip_.ExtractStreamed(*e, "", [&](std::string_view bytes) {
                                  return !(stopped = !piece(bytes));
                                });
      if (r == ZipResult::Ok || stopped) return r == ZipResult::Ok;
      report_.Error(0, Say({"часть книги \""_w, Shown(name), "\" повреждена"_w}));
      return false;
    };
    return ParseXml(feed, name, handler, report_);
  }

  // The relations of `part` (none when it has no relations part).
  bool RelationsOf(std::string_view part, std::vector<Relation>& out) {
    const std::size_t slash = part.rfind('/');
    const std::string folder =
        slash == std::string_view::npos ? std::string() : std::string(part.substr(0, slash + 1));
    const std::string file(slash == std::string_view::npos ? part : part.substr(slash + 1));
    const std::string rels = folder + "_rels/" + file + ".rels";
    if (!Has(rels)) return true;
    Relations handler(folder, out);
    return Parse(rels, handler);
  }

 private:
  TExchangeReport& report_;
  ZipReader zip_;
};

}  // namespace

std::size_t SheetBudgetFor(std::size_t fileBytes) {
  // A sheet of questions packs its texts three to five times; a row costs
  // its map node beside the texts. A real workbook stays well inside this.
  constexpr std::size_t kFloor = std::size_t{8} << 20;
  constexpr std::size_t kPerFileByte = 24;
  if (fileBytes > (SIZE_MAX - kFloor) / kPerFileByte) return SIZE_MAX;
  return kFloor + kPerFileByte * fileBytes;
}

std::string SheetBudgetText(std::size_t budget) {
  return Say({"ячейки книги заняли бы больше "_w, std::to_string((budget >> 20) + 1),
              " МБ памяти, чем бывает у книги такого размера: она повреждена или составлена "
              "так, чтобы исчерпать память"_w});
}

const std::string& TSheetCells::Cell(int row, int column) const {
  static const std::string empty;
  const auto it = rows_.find(row);
  if (it == rows_.end() || column < 0 || column >= kSheetColumns) return empty;
  const std::uint32_t ref = it->second[static_cast<std::size_t>(column)];
  return ref == 0 ? empty : texts_[ref - 1];
}

bool TSheetCells::Charge(std::size_t bytes) {
  if (exhausted_ || budget_ - used_ < bytes) {
    exhausted_ = true;
    return false;
  }
  used_ += bytes;
  return true;
}

bool TSheetCells::AddText(std::string text, std::uint32_t& ref) {
  if (texts_.size() >= UINT32_MAX - 1 || !Charge(sizeof(std::string) + text.size())) return false;
  texts_.push_back(std::move(text));
  ref = static_cast<std::uint32_t>(texts_.size() - 1);
  return true;
}

bool TSheetCells::Set(int row, int column, std::uint32_t ref) {
  if (column < 0 || column >= kSheetColumns || ref >= texts_.size()) return false;
  auto it = rows_.find(row);
  if (it == rows_.end()) {
    // A map node and its twelve references.
    if (!Charge(sizeof(std::array<std::uint32_t, kSheetColumns>) + 48)) return false;
    it = rows_.emplace(row, std::array<std::uint32_t, kSheetColumns>{}).first;
  }
  it->second[static_cast<std::size_t>(column)] = ref + 1;
  return true;
}

bool TSheetCells::Set(int row, int column, std::string text) {
  std::uint32_t ref = 0;
  return AddText(std::move(text), ref) && Set(row, column, ref);
}

void TSheetCells::Clear() {
  texts_.clear();
  rows_.clear();
  used_ = 0;
  exhausted_ = false;
}

std::string FormatSheetNumber(std::string_view written) {
  double v = 0;
  const auto [end, ec] = std::from_chars(written.data(), written.data() + written.size(), v);
  if (ec != std::errc() || end != written.data() + written.size() || !std::isfinite(v))
    return std::string(written);
  // Whole numbers print without a fraction as long as a double holds them
  // exactly.
  if (v == std::trunc(v) && std::fabs(v) < 9007199254740992.0)
    return std::to_string(static_cast<std::int64_t>(v));
  return std::string(written);
}

bool ReadXlsxSheet(std::string bytes, TSheetCells& out, TExchangeReport& report) {
  out.Clear();
  Package package(report);
  if (!package.Open(std::move(bytes))) return false;

  // The package's main part, by the package relations (as a rule
  // "xl/workbook.xml").
  std::vector<Relation> relations;
  if (!package.RelationsOf("", relations)) return false;
  std::string workbook;
  for (const Relation& r : relations)
    if (EndsWith(r.Type, "/officeDocument") && !r.Target.empty()) workbook = r.Target;
  if (workbook.empty()) workbook = "xl/workbook.xml";

  std::vector<std::string> sheetIds;
  {
    WorkbookSheets handler(sheetIds);
    if (!package.Parse(workbook, handler)) return false;
  }
  relations.clear();
  if (!package.RelationsOf(workbook, relations)) return false;

  std::string sheet, sharedStrings;
  for (const std::string& id : sheetIds) {
    for (const Relation& r : relations)
      if (r.Id == id && EndsWith(r.Type, "/worksheet")) sheet = r.Target;
    if (!sheet.empty()) break;
  }
  for (const Relation& r : relations)
    if (EndsWith(r.Type, "/sharedStrings")) sharedStrings = r.Target;
  if (sheet.empty()) {
    report.Error(0, std::string("в книге нет ни одного листа"_w));
    return false;
  }

  // A relation to a strings part the package lacks is taken for none: only
  // a cell that refers to a string fails then. The shared strings become the
  // first texts of the cells, so a cell refers to string i as text i.
  if (!sharedStrings.empty() && package.Has(sharedStrings)) {
    SharedStrings handler(out);
    if (!package.Parse(sharedStrings, handler)) return false;
  }
  const std::size_t strings = out.TextCount();
  SheetCells handler(strings, out, report);
  if (!package.Parse(sheet, handler)) return false;
  handler.Finish();
  return true;
}

}  // namespace orv::exchange
