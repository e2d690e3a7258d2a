/*
 * Chooses the exchange form of a file and sends import and export to that form's reader or writer.
 * Export picks the form from the target's extension, loads the test during the first half of the
 * progress and writes it during the second. Import reads eight bytes to spot a workbook; anything
 * else is read whole and told apart as text, GIFT or Aiken by content and extension. Each failure
 * is reported into the shared TExchangeReport and returns false.
 */
#include "exchange/Exchange.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "exchange/ExcelForm.h"
#include "exchange/GiftForm.h"
#include "exchange/TextForm.h"
#include "model/Cp1251.h"
#include "model/InputFile.h"
#include "model/UtilsUnit.h"

namespace orv::exchange {

namespace fs = std::filesystem;

namespace {

std::string Shown(const fs::path& path) {
  return Utf8ToCp1251(path.string());
}

// The first `most` bytes of a regular file (the whole of it, which may be at
// most kMaxExchangeFileBytes, when `most` is 0). A FIFO or a device is
// refused as such without blocking on it; any other failure gives the
// system's reason.
bool ReadSource(const fs::path& source, std::string& bytes, TExchangeReport& report,
                std::size_t most = 0) {
  TInputFile file;
  if (!file.Open(source)) {
    report.Error(0, std::string("Файл \""_w) + Shown(source) + "\": " + file.ReasonRu());
    return false;
  }
  // The size cap applies only to whole reads, so a short prefix read of a large workbook passes.
  if (most == 0 && file.Size() > kMaxExchangeFileBytes) {
    report.Error(0, std::string("Файл \""_w) + Shown(source) +
                        std::string("\" больше 256 МБ: это не файл обмена"_w));
    return false;
  }
  // Example: with `most` 8 and a 3-byte file, 3 bytes are wanted. Getting fewer bytes than wanted
  // is a failure, so a file that shrinks during the read is reported.
  const std::uint64_t wanted = most == 0 ? file.Size() : std::min<std::uint64_t>(most, file.Size());
  if (!file.ReadFirst(bytes, static_cast<std::size_t>(wanted)) || bytes.size() != wanted) {
    report.Error(
        0, std::string("Файл \""_w) + Shown(source) + std::string("\" не читается до конца"_w) +
               (file.Fault() == TInputFault::None ? std::string() : ": " + file.ReasonRu()));
    return false;
  }
  return true;
}

// Lowers ASCII letters only: "Test.XLSX" gives ".xlsx"; other bytes are kept.
std::string LowerExtension(const fs::path& path) {
  std::string ext = path.extension().string();
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return ext;
}

}  // namespace

std::string_view ExchangeFormName(TExchangeForm form) {
  switch (form) {
    case TExchangeForm::Text: return "text";
    case TExchangeForm::Xlsx: return "xlsx";
    case TExchangeForm::Xls: return "xls";
    case TExchangeForm::Gift: return "gift";
    case TExchangeForm::Aiken: return "aiken";
  }
  // Reached only for a value outside the listed enumerators.
  return "text";
}

bool ExportFormOf(const fs::path& target, TExchangeForm& form, TExchangeReport& report) {
  const std::string ext = LowerExtension(target);
  // .xls is refused because workbooks are written only as .xlsx. Any extension other than .xlsx
  // and .gift, including none, exports as text.
  if (ext == ".xls") {
    report.Error(0, std::string("Книги Excel записываются в формате .xlsx: укажите файл .xlsx"_w));
    return false;
  }
  form = ext == ".xlsx"   ? TExchangeForm::Xlsx
         : ext == ".gift" ? TExchangeForm::Gift
                          : TExchangeForm::Text;
  return true;
}

bool ImportFormOf(const fs::path& source, std::string_view bytes, TExchangeForm& form,
                  TExchangeReport& report) {
  switch (WorkbookKindOf(bytes)) {
    case TWorkbookKind::Xlsx: form = TExchangeForm::Xlsx; return true;
    case TWorkbookKind::Xls: form = TExchangeForm::Xls; return true;
    case TWorkbookKind::None: break;
  }
  // A NUL byte anywhere rules out every text form.
  const std::size_t nul = bytes.find('\0');
  if (nul != std::string_view::npos) {
    report.Error(0, std::string("Файл \""_w) + Shown(source) +
                        std::string("\" содержит нулевые байты: это не текстовый файл "
                                    "и не книга Excel"_w));
    return false;
  }
  // Order matters: the native text form is tested first, then a .gift extension settles it, then
  // the Aiken and GIFT content checks. Anything unrecognised falls back to text.
  if (LooksLikeTextForm(bytes))
    form = TExchangeForm::Text;
  else if (LowerExtension(source) == ".gift")
    form = TExchangeForm::Gift;
  else if (LooksLikeAiken(bytes))
    form = TExchangeForm::Aiken;
  else if (LooksLikeGift(bytes))
    form = TExchangeForm::Gift;
  else
    form = TExchangeForm::Text;
  return true;
}

bool ReadExchangeFile(const fs::path& source, TExchangeTest& out, TExchangeForm& form,
                      TExchangeReport& report, const std::function<void(int)>& onProgress) {
  // A workbook is told by its first bytes and read by its own reader; only a
  // text is read here whole.
  std::string bytes;
  // Eight bytes cover both workbook signatures. Only a non-workbook is read again whole, so a
  // large workbook is never loaded here; its own reader applies its own size limit.
  if (!ReadSource(source, bytes, report, 8)) return false;
  if (WorkbookKindOf(bytes) == TWorkbookKind::None && !ReadSource(source, bytes, report))
    return false;
  if (!ImportFormOf(source, bytes, form, report)) return false;
  switch (form) {
    case TExchangeForm::Xlsx:
    case TExchangeForm::Xls: return ReadExcelTest(source, out, report, onProgress);
    case TExchangeForm::Gift: return ReadGiftTest(bytes, out, report);
    case TExchangeForm::Aiken: return ReadAikenTest(bytes, out, report);
    case TExchangeForm::Text: break;
  }
  return ReadTextTest(bytes, out, report, onProgress);
}

bool ExportTest(const fs::path& testFile, const std::string& password, const fs::path& target,
                TExchangeReport& report, const std::function<void(int)>& onProgress) {
  TExchangeForm form = TExchangeForm::Text;
  if (!ExportFormOf(target, form, report)) return false;
  // Reading the test is the first half of the work, writing the second.
  const auto half = [&](int base) {
    return [&onProgress, base](int percent) {
      if (onProgress) onProgress(base + percent / 2);
    };
  };
  TExportSource source;
  if (!LoadForExport(testFile, password, target, source, report, half(0),
                     form != TExchangeForm::Gift))
    return false;
  switch (form) {
    case TExchangeForm::Xlsx: return ExportTestToExcel(target, source, report, half(50));
    case TExchangeForm::Gift: return WriteGiftTest(target, source, report);
    default: return WriteTextTest(target, source, report, half(50));
  }
}

bool ImportTest(const fs::path& source, const fs::path& target, const TImportOptions& options,
                TExchangeReport& report, const std::function<void(int)>& onReadProgress) {
  TExchangeTest test;
  TExchangeForm form = TExchangeForm::Text;
  if (!ReadExchangeFile(source, test, form, report, onReadProgress)) return false;
  // A test with no questions only draws a warning; it is still written.
  if (test.Questions.empty()) report.Warning(0, std::string("в файле нет ни одного вопроса"_w));
  return WriteImportedTest(test, source, target, options, report);
}

}  // namespace orv::exchange
