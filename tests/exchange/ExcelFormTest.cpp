/*
 * Tests the Excel exchange form. It checks how a workbook's kind is told from its leading bytes,
 * how a test survives export and reading back, and how workbooks built by hand as ZIP packages in
 * the shape other programs write are read. It also checks that broken or over-expanding files are
 * refused with a report message. Put16, Put32 and Package assemble a stored or deflated ZIP
 * archive from Parts; Workbook supplies the package parts around a given sheet body; ReadBytes
 * writes the bytes to a temporary file and calls ReadExcelTest. The ExcelRoundTrip fixture builds
 * a protected test with TZipTest, exports it with LoadForExport and ExportTestToExcel and reads it
 * back, while Carried states which attachment settings the form keeps for each kind. Report texts
 * are Windows-1251 and are converted to UTF-8 before matching.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <map>
#include <regex>

#include "exchange/ExcelForm.h"
#include "model/Cp1251.h"
#include "model/Random.h"
#include "model/TestToolsUnit.h"
#include "model/TestUnit.h"
#include "model/ZipArchive.h"
#include "support/CraftedWorkbooks.h"
#include "support/TempDir.h"

namespace orv::exchange {
namespace {

namespace fs = std::filesystem;
using namespace orv::literals;
namespace crafted = test::crafted;
using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;
using ::testing::HasSubstr;

// Appends the low 16 bits of v little-endian, the byte order of ZIP headers; for example 0x1234
// appends 0x34 then 0x12.
void Put16(std::string& b, unsigned v) {
  b += static_cast<char>(v & 0xFF);
  b += static_cast<char>((v >> 8) & 0xFF);
}
// Appends v as four little-endian bytes, low half first, so 0x04034B50 becomes the bytes
// "PK\x03\x04".
void Put32(std::string& b, std::uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

// One archive entry. Data is always the uncompressed content; Deflate stores it raw-deflated
// (method 8) instead of stored (method 0).
struct Part {
  std::string Name, Data;
  bool Deflate = false;
  // A nonzero DeclaredSize replaces the uncompressed size written to both headers, so a case can
  // claim a size that disagrees with what inflation yields, while the CRC still comes from the
  // real Data.
  std::uint32_t DeclaredSize = 0;  // 0: the real size
};

// A ZIP package with standard signatures, as other programs write them.
std::string Package(const std::vector<Part>& parts) {
  // Local headers and their data go into out in part order, while the matching central directory
  // records collect in directory; the directory and the end record are appended after the last
  // part.
  std::string out, directory;
  for (const Part& p : parts) {
    std::string data = p.Data;
    if (p.Deflate) {
      z_stream z{};
      // Window bits of -15 give raw deflate with no zlib header or trailer, which is what ZIP
      // method 8 holds. deflateBound sizes the buffer so that the single Z_FINISH call completes.
      deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
      std::string packed(deflateBound(&z, p.Data.size()), '\0');
      z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(p.Data.data()));
      z.avail_in = static_cast<uInt>(p.Data.size());
      z.next_out = reinterpret_cast<Bytef*>(packed.data());
      z.avail_out = static_cast<uInt>(packed.size());
      deflate(&z, Z_FINISH);
      // total_out is the compressed length; the resize trims the slack left by the bound.
      packed.resize(z.total_out);
      deflateEnd(&z);
      data = packed;
    }
    // The CRC covers the uncompressed bytes, as ZIP requires, whether or not the part is deflated.
    const auto crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(p.Data.data()), static_cast<uInt>(p.Data.size())));
    const std::uint32_t size =
        p.DeclaredSize ? p.DeclaredSize : static_cast<std::uint32_t>(p.Data.size());
    // Where this part's local header starts; the central record stores it so a reader can seek
    // from the directory to the data.
    const auto offset = static_cast<std::uint32_t>(out.size());
    // Fields that the local header and the central record share: version needed 20, flags 0,
    // method, a zero time and date, CRC, compressed size, declared uncompressed size, name length
    // and extra length 0.
    const auto shared = [&](std::string& b) {
      Put16(b, 20);
      Put16(b, 0);
      Put16(b, p.Deflate ? 8 : 0);
      Put32(b, 0);
      Put32(b, crc);
      Put32(b, static_cast<std::uint32_t>(data.size()));
      Put32(b, size);
      Put16(b, static_cast<unsigned>(p.Name.size()));
      Put16(b, 0);
    };
    // Local file header signature; the shared fields, name and data follow directly.
    Put32(out, 0x04034B50);
    shared(out);
    out += p.Name + data;
    // Central directory record: signature, version made by 20, the shared fields, then zero
    // comment length, disk number, internal and external attributes, and finally the local
    // header's offset and the name.
    Put32(directory, 0x02014B50);
    Put16(directory, 20);
    shared(directory);
    Put16(directory, 0);
    Put16(directory, 0);
    Put16(directory, 0);
    Put32(directory, 0);
    Put32(directory, offset);
    directory += p.Name;
  }
  // Offset of the central directory, which the end record must point to.
  const auto at = static_cast<std::uint32_t>(out.size());
  out += directory;
  // End of central directory record: both disk numbers 0, the entry count on this disk and in
  // total (3 and 3 for three parts), the directory's size and offset, and an empty comment.
  Put32(out, 0x06054B50);
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, static_cast<unsigned>(parts.size()));
  Put16(out, static_cast<unsigned>(parts.size()));
  Put32(out, static_cast<std::uint32_t>(directory.size()));
  Put32(out, at);
  Put16(out, 0);
  return out;
}

constexpr std::string_view kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr std::string_view kRel =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// Prefixes the UTF-8 XML declaration that saved parts carry.
std::string Xml(std::string_view body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n" + std::string(body);
}

// A workbook whose first sheet (by tab order, not by part name) is `sheet`,
// with `strings` as its shared strings part.
std::vector<Part> Workbook(const std::string& sheet, const std::string& strings = {}) {
  // Default spreadsheetml namespace plus the r prefix for relationship ids, attached to the
  // workbook and worksheet roots.
  const std::string ns =
      " xmlns=\"" + std::string(kMain) + "\" xmlns:r=\"" + std::string(kRel) + "\"";
  // The tab listed first has sheetId 2 and rId7, which the workbook relations resolve through an
  // absolute path containing ".." to xl/data/questions.xml. sheet1.xml, first by part name and by
  // rId1, holds a decoy "+" row 8, so a reader that chose by name or id would return the wrong
  // question.
  std::vector<Part> parts = {
      {"[Content_Types].xml",
       Xml("<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>")},
      {"_rels/.rels",
       Xml("<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
           "<Relationship Id=\"rId1\" Type=\"" +
           std::string(kRel) + "/officeDocument\" Target=\"/xl/workbook.xml\"/></Relationships>")},
      {"xl/workbook.xml",
       Xml("<workbook" + ns +
           "><sheets><sheet name=\"Вопросы\" sheetId=\"2\" r:id=\"rId7\"/>"
           "<sheet name=\"Старый\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>")},
      {"xl/_rels/workbook.xml.rels",
       Xml("<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
           "<Relationship Id=\"rId1\" Type=\"" +
           std::string(kRel) +
           "/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
           "<Relationship Id=\"rId7\" Type=\"" +
           std::string(kRel) +
           "/worksheet\" Target=\"/xl/worksheets/../data/questions.xml\"/>"
           "<Relationship Id=\"rId9\" Type=\"" +
           std::string(kRel) + "/sharedStrings\" Target=\"strings.xml\"/></Relationships>")},
      {"xl/worksheets/sheet1.xml",
       Xml("<worksheet" + ns +
           "><sheetData><row r=\"8\"><c r=\"A8\" t=\"inlineStr\"><is><t>+</t>"
           "</is></c><c r=\"B8\" t=\"inlineStr\"><is><t>не тот лист</t></is></c></row>"
           "</sheetData></worksheet>")},
      {"xl/data/questions.xml",
       Xml("<worksheet" + ns + "><sheetData>" + sheet + "</sheetData></worksheet>")},
  };
  // The strings part is added only when strings are given; the relations always list rId9 pointing
  // to strings.xml, so without it that target is absent.
  if (!strings.empty())
    parts.push_back(
        {"xl/strings.xml", Xml("<sst xmlns=\"" + std::string(kMain) + "\">" + strings + "</sst>")});
  return parts;
}

// xml:space="preserve" keeps leading and trailing spaces, as in the "  + " marker the reader is
// expected to trim.
std::string Inline(std::string_view ref, std::string_view text) {
  return "<c r=\"" + std::string(ref) + "\" t=\"inlineStr\"><is><t xml:space=\"preserve\">" +
         std::string(text) + "</t></is></c>";
}

// Outcome of one read: ok is ReadExcelTest's result. Report converts the Windows-1251 report to
// UTF-8 so it can be matched against the UTF-8 literals here.
struct Read {
  bool ok = false;
  TExchangeTest test;
  TExchangeReport report;
  std::string Report() const { return Cp1251ToUtf8(report.Text()); }
};

// Each call writes to its own temporary book.xlsx, which is removed along with dir when the
// function returns.
Read ReadBytes(const std::string& bytes) {
  TempDir dir;
  WriteFileBytes(dir / "book.xlsx", bytes);
  Read r;
  r.ok = ReadExcelTest(dir / "book.xlsx", r.test, r.report);
  return r;
}

// Sources are UTF-8 while the model's texts are Windows-1251, so expected texts pass through W.
std::string W(std::string_view utf8) {
  return Utf8ToCp1251(utf8);
}

// The kind rests on leading bytes only: the full ZIP local header signature means Xlsx and the
// full eight-byte compound file signature means Xls. An empty-archive signature, a four-byte
// prefix of the compound signature, plain text and no bytes all give None.
TEST(ExcelForm, WorkbookKindIsToldByContent) {
  using namespace std::string_view_literals;
  EXPECT_EQ(WorkbookKindOf("PK\x03\x04rest"sv), TWorkbookKind::Xlsx);
  EXPECT_EQ(WorkbookKindOf("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1rest"sv), TWorkbookKind::Xls);
  EXPECT_EQ(WorkbookKindOf("PK\x05\x06"sv), TWorkbookKind::None);  // an empty archive
  EXPECT_EQ(WorkbookKindOf("\xD0\xCF\x11\xE0"sv), TWorkbookKind::None);
  EXPECT_EQ(WorkbookKindOf("Заголовок теста: x"sv), TWorkbookKind::None);
  EXPECT_EQ(WorkbookKindOf(""sv), TWorkbookKind::None);
}

// A test with questions of every kind and attachments of every kind, each
// with the flags the form carries for it and some it does not.
class ExcelRoundTrip : public ::testing::Test {
 protected:
  void SetUp() override {
    // Fixed seed, so any use of Rng during the run repeats from one run to the next.
    Rng().Seed(11);
    fs::create_directories(dir / "tmp");
    fs::create_directories(dir / "media");
    // One small file per attachment kind by extension; the content names the file so later checks
    // can tell which one came back.
    for (const char* name : {"p.jpg", "s.wav", "v.avi", "f.fme", "o.ole", "a.bmp", "b.mp3"})
      WriteFileBytes(dir.path() / "media" / name, std::string("bytes of ") + name);
  }
  std::string Media(const char* name) { return (dir.path() / "media" / name).string(); }

  std::vector<TTestQuestion> Questions() {
    std::vector<TTestQuestion> qs;
    const auto answer = [](std::string text, int prior) {
      TTestAnswer a;
      a.Text = std::move(text);
      a.Prior = static_cast<std::int8_t>(prior);
      return a;
    };
    TTestQuestion q;
    q.QuestType = qtSingle;
    q.Priority = 3;
    q.TimeLimit = 45;
    // A CRLF break, a slash, leading zeros and a leading "=" all have to stay text rather than
    // becoming a number or a formula.
    q.Text = W("Первая строка\r\nвторая: 1/2, 007, =1+1");
    q.AttachFile = Media("p.jpg");
    q.Attach.ShownType = 2;
    q.Attach.AutoStart = true;  // not carried for a picture
    q.Answers = {answer(W("да"), 0), answer("=SUM(A1:A2)", 10)};
    q.Answers[0].AttachFile = Media("a.bmp");
    q.Answers[0].Attach.ShowInPopup = true;
    q.Answers[1].AttachFile = Media("f.fme");
    q.Answers[1].Attach.ReplaceText = true;
    q.Answers[1].Attach.Width = 320;
    q.Answers[1].Attach.Height = 200;
    qs.push_back(q);

    q = TTestQuestion();
    q.QuestType = qtInput;
    q.Priority = 10;
    q.Text = W("Столица?");
    q.AttachFile = Media("s.wav");
    q.Attach.AutoStart = true;
    q.Answers = {answer(W("Москва\xA6москва"), 5)};
    q.Answers[0].AttachFile = Media("b.mp3");
    q.Answers[0].Attach.AutoStart = true;
    qs.push_back(q);

    q = TTestQuestion();
    q.QuestType = qtMultiple;
    q.Priority = 1;
    q.TimeLimit = 180;
    q.Text = "007";
    q.AttachFile = Media("o.ole");
    q.Attach.ReplaceText = true;
    q.Attach.Width = 640;
    q.Attach.Height = 480;
    // A negative weight and an empty answer text both have to survive the round trip.
    q.Answers = {answer("1", -10), answer("2", 7), answer("", 0)};
    qs.push_back(q);

    q = TTestQuestion();
    q.QuestType = qtSequence;
    q.Priority = 2;
    q.Text = W("Упорядочьте");
    q.AttachFile = Media("v.avi");
    q.Attach.AutoStart = true;
    q.Attach.ShownType = 1;
    q.Answers = {answer(W("второй"), 1), answer(W("первый"), 0)};
    qs.push_back(q);

    q = TTestQuestion();  // no answers, no attachment
    // Sequences shaped like _xHHHH_ escapes and a control byte must read back exactly as written.
    q.Text = W("Без ответов, _x0041_ и \x01_x005F_ как написаны");
    q.Priority = 0;
    qs.push_back(q);

    q = TTestQuestion();
    q.Text = W("Формула в вопросе");
    q.AttachFile = Media("f.fme");
    q.Attach.Width = 12;
    q.Attach.Height = 34;
    q.Attach.ReplaceText = true;  // not carried for a question's formula
    q.Answers = {answer("x", 1)};
    qs.push_back(q);
    return qs;
  }

  // Builds the test, exports it and reads the workbook back.
  void ExportAndRead() {
    {
      // The inner scope destroys zt before LoadForExport opens t.ts2.
      TZipTest zt;
      zt.SetTempBase((dir / "tmp").string());
      ASSERT_TRUE(zt.CreateNew((dir / "t.ts2").string(), "pw"));
      ASSERT_TRUE(zt.SetCaption(W("Тест: 1/2")));
      // "/n" here is a literal slash and n, and it is compared unchanged after reading.
      ASSERT_TRUE(zt.SetTestInfo(W("строка 1/nстрока 2")));
      zt.AddQuestions(Questions());
      ASSERT_EQ(zt.LastError(), zeNone);
    }
    TExchangeReport report;
    ASSERT_TRUE(LoadForExport(dir / "t.ts2", "pw", dir / "out.xlsx", source, report))
        << Cp1251ToUtf8(report.Text());
    std::vector<int> progress;
    ASSERT_TRUE(ExportTestToExcel(dir / "out.xlsx", source, report, [&](int p) {
      progress.push_back(p);
    })) << Cp1251ToUtf8(report.Text());
    // Export reports six steps of 100*k/6 rounded, giving 17, 33, 50, 67, 83, 100.
    EXPECT_EQ(progress, (std::vector<int>{17, 33, 50, 67, 83, 100}));
    progress.clear();
    ASSERT_TRUE(ReadExcelTest(dir / "out.xlsx", read, report, [&](int p) {
      progress.push_back(p);
    })) << Cp1251ToUtf8(report.Text());
    // Answer counts are 2+1+3+2+0+1 = 9, which with 6 questions makes 15 rows.
    EXPECT_EQ(progress.size(), 15u);  // one per row: 6 questions, 9 answers
    EXPECT_EQ(progress.back(), 100);
  }

  TempDir dir;
  // source is filled by LoadForExport and read by ReadExcelTest; the tests compare the two.
  TExportSource source;
  TExchangeTest read;
};

// What the form carries of an attachment of this kind; the rest reads back
// as defaults.
TExchangeAttach Carried(const std::string& file, const TAttachParams& p, bool question) {
  // Mirrors the form's rules per attachment kind. AutoStart is kept only for sound and video. For
  // a question, ShownType is kept only for a picture or video and ReplaceText only for OLE; for an
  // answer, ReplaceText and ShowInPopup are kept for a picture, formula or OLE. Width and height
  // are kept only for a formula or OLE. For example, question 1's picture set AutoStart, yet it
  // expects false and ShownType 2.
  TExchangeAttach a;
  // Without an attachment every field keeps its default, including an empty Path.
  if (!HasAttachment(file)) return a;
  a.Path = file;
  const TAttachType kind = AttachTypeOfFile(file);
  if (kind == atSound || kind == atVideo) a.AutoStart = p.AutoStart;
  if (question) {
    if (kind == atPicture || kind == atVideo) a.ShownType = p.ShownType;
    if (kind == atOle) a.ReplaceText = p.ReplaceText;
  } else if (kind == atPicture || kind == atFormula || kind == atOle) {
    a.ReplaceText = p.ReplaceText;
    a.ShowInPopup = p.ShowInPopup;
  }
  if (kind == atFormula || kind == atOle) {
    a.Width.Value = p.Width;
    a.Height.Value = p.Height;
  }
  return a;
}

// Besides the carried settings, an attachment's Line must equal the row of its question or answer.
void ExpectAttach(const TExchangeAttach& got, const TExchangeAttach& want, int row) {
  SCOPED_TRACE("row " + std::to_string(row));
  EXPECT_EQ(got.Path, want.Path);
  EXPECT_EQ(got.AutoStart, want.AutoStart);
  EXPECT_EQ(got.ReplaceText, want.ReplaceText);
  EXPECT_EQ(got.ShowInPopup, want.ShowInPopup);
  EXPECT_EQ(got.ShownType, want.ShownType);
  EXPECT_EQ(got.Width.Value, want.Width.Value);
  EXPECT_EQ(got.Height.Value, want.Height.Value);
  EXPECT_EQ(got.Line, row);
}

TEST_F(ExcelRoundTrip, ATestComesBackFieldByField) {
  ExportAndRead();
  ASSERT_TRUE(read.Title);
  EXPECT_EQ(*read.Title, source.Title);
  EXPECT_EQ(read.Comment, W("строка 1/nстрока 2"));
  ASSERT_EQ(read.Questions.size(), source.Questions.size());
  // Questions start at row 8 and each question row is followed by its answer rows, so question 2
  // sits at 8+1+2 = 11 and question 3 at 11+1+1 = 13.
  int row = 8;
  for (std::size_t i = 0; i < source.Questions.size(); ++i) {
    SCOPED_TRACE("question " + std::to_string(i));
    const TTestQuestion& q = source.Questions[i];
    const TExchangeQuestion& e = read.Questions[i];
    EXPECT_EQ(e.Line, row);
    EXPECT_EQ(e.Text, q.Text);
    EXPECT_EQ(e.QuestType, q.QuestType);
    EXPECT_EQ(e.Priority.Value, q.Priority);
    EXPECT_EQ(e.Priority.Line, row);
    EXPECT_EQ(e.TimeLimit.Value, q.TimeLimit);
    ExpectAttach(e.Attach, Carried(q.AttachFile, q.Attach, true), row);
    ++row;
    ASSERT_EQ(e.Answers.size(), q.Answers.size());
    for (std::size_t k = 0; k < q.Answers.size(); ++k, ++row) {
      EXPECT_EQ(e.Answers[k].Line, row);
      EXPECT_EQ(e.Answers[k].Text, q.Answers[k].Text);
      EXPECT_EQ(e.Answers[k].Prior.Value, q.Answers[k].Prior);
      ExpectAttach(e.Answers[k].Attach,
                   Carried(q.Answers[k].AttachFile, q.Answers[k].Attach, false), row);
    }
  }

  // And on into a test: the attachments are found in the export's folder.
  TExchangeReport report;
  // WriteImportedTest takes the export's path so it can resolve the attachments; the byte checks
  // below prove the files really went into back.ts2.
  ASSERT_TRUE(WriteImportedTest(read, dir / "out.xlsx", dir / "back.ts2", {}, report))
      << Cp1251ToUtf8(report.Text());
  TZipTest back;
  back.SetTempBase((dir / "tmp").string());
  back.ExtractAttaches = true;
  ASSERT_TRUE(back.Open((dir / "back.ts2").string(), ""));
  EXPECT_EQ(back.GetCaption(), source.Title);
  ASSERT_EQ(back.QuestCount(), 6);
  TTestQuestion q;
  // Index 2 is the third question, the one with o.ole; index 0's second answer holds f.fme.
  back.ReadQuestion(2, q);
  EXPECT_EQ(ReadFileBytes(q.AttachFile), "bytes of o.ole");
  back.ReadQuestion(0, q);
  EXPECT_EQ(ReadFileBytes(q.Answers[1].AttachFile), "bytes of f.fme");
}

// Texts are string cells whatever they look like; numbers are number cells;
// nothing is a formula. Seen in the sheet's own XML.
TEST_F(ExcelRoundTrip, TextCellsAreStringsAndNumbersNumbers) {
  ExportAndRead();
  ZipReader zip;
  // The exported package is opened directly so the raw sheet XML can be inspected.
  ASSERT_EQ(zip.OpenMemory(ReadFileBytes(dir / "out.xlsx"), kStandardZipSignatures,
                           ZipNames::RelativePaths),
            ZipResult::Ok);
  const ZipEntryInfo* e = zip.Find("xl/worksheets/sheet1.xml");
  ASSERT_NE(e, nullptr);
  std::string sheet;
  ASSERT_EQ(zip.Extract(*e, "", sheet), ZipResult::Ok);
  // Neither a bare nor an attributed formula element may appear anywhere in the sheet.
  EXPECT_EQ(sheet.find("<f>"), std::string::npos);
  EXPECT_EQ(sheet.find("<f "), std::string::npos);
  // Returns the t attribute of cell ref, or "n" when there is none, since numbers are written
  // without a type, or "missing" when no such cell exists. The pattern requires r to be the cell's
  // first attribute.
  const auto type = [&](const std::string& ref) {
    std::smatch m;
    const std::regex cell("<c r=\"" + ref + "\"([^>]*)>");
    if (!std::regex_search(sheet, m, cell)) return std::string("missing");
    std::smatch t;
    const std::string attrs = m[1];
    return std::regex_search(attrs, t, std::regex("t=\"([a-zA-Z]+)\"")) ? t[1].str()
                                                                        : std::string("n");
  };
  // Question 3 ("007", answers "1" and "2") starts at row 13.
  for (const char* text : {"A3", "A4", "B2", "A8", "B8", "C8", "F8", "I8", "B9", "B10", "B13",
                           "B14", "B15", "H13", "L9"})
    EXPECT_EQ(type(text), "s") << text;
  // D8 is a time limit, the E cells are priorities or answer weights, and J and K hold the width
  // and height of the OLE question (row 13) and the formula answer (row 10).
  for (const char* number : {"D8", "E8", "E9", "E14", "J13", "K13", "J10"})
    EXPECT_EQ(type(number), "n") << number;
  EXPECT_EQ(read.Questions[2].Text, "007");
  EXPECT_EQ(read.Questions[2].Answers[0].Text, "1");
  EXPECT_EQ(read.Questions[0].Answers[1].Text, "=SUM(A1:A2)");
}

TEST(ExcelForm, AFailedExportLeavesNoWorkbook) {
  TempDir dir;
  TExportSource test;
  test.Title = "t";
  TTestQuestion q;
  // 40000 characters exceed the 32767 a cell can hold, so the export fails before any file is
  // written.
  q.Text = std::string(40000, 'x');  // more than a cell holds
  test.Questions.push_back(q);
  TExchangeReport report;
  EXPECT_FALSE(ExportTestToExcel(dir / "out.xlsx", test, report));
  EXPECT_THAT(Cp1251ToUtf8(report.Text()), HasSubstr("вопрос 1: текст длиннее 32767"));
  // No partial out.xlsx may remain after a failure.
  EXPECT_TRUE(fs::is_empty(dir.path()));

  // A folder that does not exist: the Part's message, nothing left.
  TExchangeReport missing;
  test.Questions.clear();
  // The parent folder "no" does not exist, so saving fails at the final write.
  EXPECT_FALSE(ExportTestToExcel(dir / "no" / "out.xlsx", test, missing));
  EXPECT_THAT(Cp1251ToUtf8(missing.Text()),
              HasSubstr("Не удается сохранить созданный документ Excel в файл"));
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

// A workbook another spreadsheet program saved: the first sheet by the
// workbook's tab order and relations, shared strings with rich runs and
// phonetic runs, inline strings, number cells, cells without references.
TEST(ExcelForm, ReadsAWorkbookOfAnotherProgram) {
  // Entry 0 uses an entity and entry 1 splits its text over rich runs with a phonetic run that
  // must be dropped. Entry 3 holds a line feed and an escaped carriage return, which the expected
  // comment shows joined as "/n".
  const std::string strings =
      "<si><t>Заголовок &amp; всё</t></si>"
      "<si><r><rPr><b/></rPr><t>Сколько </t></r><r><t xml:space=\"preserve\">будет 2+2?</t></r>"
      "<rPh sb=\"0\" eb=\"1\"><t>ふりがな</t></rPh></si>"
      "<si><t>с вводом ответа</t></si>"
      "<si><t>строка1\nстрока2_x000D_</t></si>";
  // Row 8's cells carry no r, so they take columns B to E in order: text from string 1, type from
  // string 2 (input), time 30 and priority "2.0", which reads as 2. The row after 8 has no number
  // and becomes 9; its formula result " - " marks an answer and "1E1" gives weight 10. Row 10's
  // answer text is the number 4.5 and its boolean E gives 1.
  const std::string sheet =
      "<row r=\"3\"><c r=\"A3\" t=\"s\"><v>0</v></c></row>"
      "<row r=\"4\"><c r=\"A4\" t=\"s\"><v>3</v></c></row>"
      "<row r=\"8\"><c r=\"A8\" t=\"inlineStr\"><is><t>+</t></is></c>"
      "<c t=\"s\"><v>1</v></c><c t=\"s\"><v>2</v></c><c><v>30</v></c><c><v>2.0</v></c></row>"
      "<row><c r=\"A9\" t=\"str\"><f>\"-\"</f><v> - </v></c>" +
      Inline("B9", "четыре") +
      "<c r=\"E9\" s=\"1\"><v>1E1</v></c></row>"
      "<row r=\"10\">" +
      Inline("A10", "-") +
      "<c r=\"B10\"><v>4.5</v></c>"
      "<c r=\"E10\" t=\"b\"><v>1</v></c></row>"
      "<row r=\"11\">" +
      Inline("A11", "конец") +
      "</row>"
      "<row r=\"12\">" +
      Inline("A12", "+") + "</row>";
  const Read r = ReadBytes(Package(Workbook(sheet, strings)));
  ASSERT_TRUE(r.ok) << r.Report();
  EXPECT_EQ(r.test.Title, W("Заголовок & всё"));
  EXPECT_EQ(r.test.Comment, W("строка1/nстрока2"));
  // Only one question returns, so the "+" on row 12, after the "конец" row, is not taken as a
  // second question.
  ASSERT_EQ(r.test.Questions.size(), 1u);
  const TExchangeQuestion& q = r.test.Questions[0];
  EXPECT_EQ(q.Text, W("Сколько будет 2+2?"));
  EXPECT_EQ(q.QuestType, qtInput);
  EXPECT_EQ(q.TimeLimit.Value, 30);
  EXPECT_EQ(q.Priority.Value, 2);
  ASSERT_EQ(q.Answers.size(), 2u);
  EXPECT_EQ(q.Answers[0].Text, W("четыре"));
  EXPECT_EQ(q.Answers[0].Prior.Value, 10);
  EXPECT_EQ(q.Answers[0].Line, 9);
  EXPECT_EQ(q.Answers[1].Text, "4.5");
  EXPECT_EQ(q.Answers[1].Prior.Value, 1);
}

// The values of the form as the reader maps them, row by row.
TEST(ExcelForm, ReaderMapsTheFormsWordsAndNumbers) {
  std::string sheet =
      "<row r=\"3\"/>"  // an empty title
      "<row r=\"8\">" +
      Inline("A8", "-") + Inline("B8", "ответ до вопроса") +
      "</row>"
      "<row r=\"9\">" +
      Inline("A9", "  + ") + Inline("B9", "a\nb") +
      Inline("C9", "с установкой последовательности") + Inline("D9", "abc") +
      "<c r=\"E9\"><v>11</v></c>" + Inline("F9", "media/p.jpg") + Inline("G9", "да") +
      Inline("H9", "Да") + Inline("I9", "пропорциональное растягивание") +
      "<c r=\"J9\"><v>7</v></c><c r=\"K9\"><v>8</v></c>" + Inline("L9", "да") +
      "</row>"
      "<row r=\"10\">" +
      Inline("A10", "-") + Inline("C10", "с вводом ответа") + Inline("D10", "99") +
      "<c r=\"E10\"><v>-3</v></c>" + Inline("F10", "x.wav") + Inline("G10", "да") +
      Inline("H10", "да") + Inline("I10", "растягивание") + Inline("L10", "да") +
      "</row>"
      "<row r=\"11\">" +
      Inline("A11", "+") + Inline("C11", "что-то") + Inline("I11", "растягивание") + "</row>";
  const Read r = ReadBytes(Package(Workbook(sheet)));
  ASSERT_TRUE(r.ok) << r.Report();
  ASSERT_TRUE(r.test.Title);
  EXPECT_EQ(*r.test.Title, "");
  ASSERT_EQ(r.test.Questions.size(), 2u);
  const TExchangeQuestion& q = r.test.Questions[0];
  EXPECT_EQ(q.Line, 9);
  EXPECT_EQ(q.Text, "a\r\nb");
  EXPECT_EQ(q.QuestType, qtSequence);
  // A time limit that is not an integer reads as 0, and the report names the row.
  EXPECT_EQ(q.TimeLimit.Value, 0);  // "abc"
  EXPECT_EQ(q.Priority.Value, 11);  // out of range: left to the checks, with its row
  EXPECT_EQ(q.Priority.Line, 9);
  EXPECT_EQ(q.Attach.Path, "media/p.jpg");
  EXPECT_TRUE(q.Attach.AutoStart);
  EXPECT_FALSE(q.Attach.ReplaceText);  // only exactly "да"
  EXPECT_EQ(q.Attach.ShownType, 2);
  EXPECT_FALSE(q.Attach.ShowInPopup);  // L is not read for a question
  EXPECT_EQ(q.Attach.Width.Value, 7);
  EXPECT_EQ(q.Attach.Height.Value, 8);
  ASSERT_EQ(q.Answers.size(), 1u);
  const TExchangeAnswer& a = q.Answers[0];
  EXPECT_EQ(a.Prior.Value, -3);
  EXPECT_EQ(a.Attach.Path, "x.wav");
  EXPECT_TRUE(a.Attach.AutoStart);
  EXPECT_TRUE(a.Attach.ReplaceText);
  EXPECT_TRUE(a.Attach.ShowInPopup);
  EXPECT_EQ(a.Attach.ShownType, 0);  // I is not read for an answer
  EXPECT_EQ(r.test.Questions[1].QuestType, qtSingle);
  EXPECT_EQ(r.test.Questions[1].Attach.ShownType, 1);

  const std::string report = r.Report();
  EXPECT_THAT(report, HasSubstr("строка 8: строка ответа до первого вопроса пропущена"));
  EXPECT_THAT(report, HasSubstr("строка 9: Ограничение по времени (*): \"abc\" не целое число"));
  EXPECT_THAT(report, HasSubstr("строка 9: Откл. текст: \"Да\""));
  EXPECT_THAT(report, HasSubstr("строка 11: Тип вопроса (*): \"что-то\""));
  // Range checks are a separate pass: CheckExchangeTest, not the reader, reports priority 11 and
  // keeps row 9.
  TExchangeReport checks;
  CheckExchangeTest(r.test, checks);
  EXPECT_THAT(Cp1251ToUtf8(checks.Text()),
              HasSubstr("строка 9: Приоритет вопроса 11 вне пределов"));

  // A character Windows-1251 lacks is an error of its row.
  sheet = "<row r=\"8\">" + Inline("A8", "+") + "</row><row r=\"9\">" + Inline("A9", "-") +
          Inline("B9", "ответ ☃") + "</row>";
  // A single character that cannot be encoded fails the whole read.
  const Read bad = ReadBytes(Package(Workbook(sheet)));
  EXPECT_FALSE(bad.ok);
  EXPECT_THAT(bad.Report(), HasSubstr("строка 9: знак, которого нет в кодировке Windows-1251"));

  // An empty A8: no questions, title and comment still read.
  sheet = "<row r=\"3\">" + Inline("A3", "Т") + "</row><row r=\"4\">" + Inline("A4", "К") +
          "</row><row r=\"9\">" + Inline("A9", "+") + "</row>";
  const Read empty = ReadBytes(Package(Workbook(sheet)));
  ASSERT_TRUE(empty.ok) << empty.Report();
  EXPECT_EQ(empty.test.Title, W("Т"));
  EXPECT_EQ(empty.test.Comment, W("К"));
  EXPECT_TRUE(empty.test.Questions.empty());
}

// Hostile and broken files: a clear error each, never a crash or a hang.
TEST(ExcelForm, HostileWorkbooksGiveAClearError) {
  // The unaltered package must read, so each failure below is caused by the part that case
  // replaces.
  const std::string good = Package(Workbook("<row r=\"8\">" + Inline("A8", "+") + "</row>"));
  ASSERT_TRUE(ReadBytes(good).ok);
  // Builds the empty-sheet workbook with one named part's data, compression and declared size
  // replaced; "no workbook part" supplies empty data rather than removing the part.
  const auto with = [](std::string_view part, std::string data, bool deflate = false,
                       std::uint32_t declared = 0) {
    std::vector<Part> parts = Workbook("");
    for (Part& p : parts)
      if (p.Name == part) {
        p.Data = std::move(data);
        p.Deflate = deflate;
        p.DeclaredSize = declared;
      }
    return Package(parts);
  };
  // Nested entity definitions that multiply text on expansion; the reader is expected to refuse
  // the DTD declaration itself.
  const std::string laughs =
      "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\">"
      "<!ENTITY lol2 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">]>"
      "<worksheet><sheetData><row r=\"8\"><c t=\"inlineStr\"><is><t>&lol2;</t></is></c></row>"
      "</sheetData></worksheet>";
  const struct {
    const char* what;
    std::string bytes;
    const char* error;
  } cases[] = {
      {"entities", with("xl/data/questions.xml", laughs), "объявление DTD"},
      {"huge declared size",
       with("xl/data/questions.xml", std::string(1000, ' '), true, 300u << 20),
       "слишком велика (300 МБ)"},
      {"inflates past its declared size",
       with("xl/data/questions.xml", std::string(1 << 20, ' '), true, 100),
       "\"xl/data/questions.xml\" повреждена"},
      {"row beyond the sheet",
       with("xl/data/questions.xml", Xml("<worksheet><sheetData><row r=\"1048577\"/></sheetData>"
                                         "</worksheet>")),
       "строка листа 1048577 за пределами листа"},
      {"cell beyond the sheet",
       with("xl/data/questions.xml", Xml("<worksheet><sheetData><row r=\"8\"><c r=\"ZZZZ8\"/>"
                                         "</row></sheetData></worksheet>")),
       "неверная ссылка на ячейку \"ZZZZ8\""},
      {"shared string that is not there",
       with("xl/data/questions.xml", Xml("<worksheet><sheetData><row r=\"8\"><c r=\"A8\" t=\"s\">"
                                         "<v>5</v></c></row></sheetData></worksheet>")),
       "ссылается на строку 5, которой нет"},
      {"broken XML", with("xl/workbook.xml", "<workbook><sheets>"),
       "\"xl/workbook.xml\" не читается"},
      {"no workbook part", with("xl/workbook.xml", ""), "не читается"},
      {"no sheet", with("xl/_rels/workbook.xml.rels", Xml("<Relationships/>")),
       "в книге нет ни одного листа"},
      {"truncated archive", good.substr(0, good.size() / 2), "архив книги поврежден"},
      {"not a workbook", "Заголовок теста: x\r\n", "не является книгой Excel"},
      {"empty file", "", "не является книгой Excel"},
      {"compound file that is not a workbook",
       std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(600, '\0'),
       "файл .xls не читается"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Read r = ReadBytes(c.bytes);
    EXPECT_FALSE(r.ok);
    EXPECT_THAT(r.Report(), HasSubstr(c.error));
  }

  TempDir dir;
  TExchangeTest test;
  TExchangeReport report;
  // A path that does not exist gets its own "not found" report rather than a format error.
  EXPECT_FALSE(ReadExcelTest(dir / "missing.xlsx", test, report));
  EXPECT_THAT(Cp1251ToUtf8(report.Text()), HasSubstr("не найден"));
}

// Workbooks of a few kilobytes that stand for far more: one long shared
// string shown by every row (a reader that copies it per cell holds it a
// thousand times), and elements nested a hundred thousand deep (each level
// costs the XML parser memory). Each is refused with its reason, having
// taken no more than the budget of a file of its size.
TEST(ExcelForm, WorkbooksThatExpandBeyondTheirSizeAreRefused) {
  const struct {
    const char* what;
    std::string bytes;
    const char* error;
  } cases[] = {
      {"one shared string in every row", crafted::SharedStringBomb(60000, 1000),
       "МБ памяти, чем бывает у книги такого размера"},
      {"nesting", crafted::DeepNesting(100000), "элементы XML вложены глубже 64 уровней"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each crafted file stays under 40000 bytes, so the refusal is measured against a small file's
    // budget.
    EXPECT_LT(c.bytes.size(), 40000u);
    const Read r = ReadBytes(c.bytes);
    EXPECT_FALSE(r.ok);
    EXPECT_THAT(r.Report(), HasSubstr(c.error));
  }
  // The same shapes at an ordinary size read as usual: a shared string that
  // a few rows show, and the nesting of a real sheet.
  const Read few = ReadBytes(crafted::SharedStringBomb(2000, 10));
  EXPECT_TRUE(few.ok) << few.Report();
  EXPECT_EQ(few.test.Questions.size(), 5u);
  EXPECT_TRUE(ReadBytes(crafted::DeepNesting(40)).ok);
}

// A formula whose result the file does not hold (written by a program that
// does not calculate) reads as an empty cell, and the report says so with
// the cell; a formula with its result reads as the result.
TEST(ExcelForm, AFormulaWithoutItsValueIsNoted) {
  // B8 holds a formula with no stored value, so its text is empty and the cell is noted. E8 stores
  // 5, which becomes the priority without a note.
  const std::string sheet = "<row r=\"8\">" + Inline("A8", "+") +
                            "<c r=\"B8\"><f>CONCATENATE(\"a\",\"b\")</f></c>"
                            "<c r=\"E8\"><f>2+3</f><v>5</v></c></row>";
  const Read r = ReadBytes(Package(Workbook(sheet)));
  ASSERT_TRUE(r.ok) << r.Report();
  ASSERT_EQ(r.test.Questions.size(), 1u);
  EXPECT_EQ(r.test.Questions[0].Text, "");
  EXPECT_EQ(r.test.Questions[0].Priority.Value, 5);
  EXPECT_THAT(r.Report(), HasSubstr("строка 8: ячейка B8: формула без сохраненного значения"));
  EXPECT_THAT(r.Report(), ::testing::Not(HasSubstr("E8")));
}

}  // namespace
}  // namespace orv::exchange
