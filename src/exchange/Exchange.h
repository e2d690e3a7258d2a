#pragma once
// The four operations of the exchange forms as the programs call them:
// export a test into a file of a form, import a file of any form into a new
// test. The form of a target comes from its extension; the form of a source
// from its content first (a workbook by its signature, a text by its lines),
// the extension deciding only between texts that could be either.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "exchange/ExchangeBuild.h"
#include "exchange/ExchangeTypes.h"

namespace orv::exchange {

enum class TExchangeForm { Text, Xlsx, Xls, Gift, Aiken };

// "text", "xlsx", "xls", "gift", "aiken".
std::string_view ExchangeFormName(TExchangeForm form);

// The form a target's extension asks for (letter case ignored): ".xlsx" a
// workbook, ".gift" GIFT, any other the text form. ".xls" is refused (the
// suite writes workbooks as .xlsx): false with the reason in the report.
bool ExportFormOf(const std::filesystem::path& target, TExchangeForm& form,
                  TExchangeReport& report);

// The form of a source from its bytes (the whole file, or at least its
// first megabyte) and its name: a workbook by its signature; a file holding
// NUL bytes is no text (false); then the text form by its own lines, ".gift"
// or GIFT's marks, Aiken's "ANSWER:" lines; anything else is read as the text
// form.
bool ImportFormOf(const std::filesystem::path& source, std::string_view bytes, TExchangeForm& form,
                  TExchangeReport& report);

// Reads the source in its form (a missing or unreadable source is an error)
// into `out`.
bool ReadExchangeFile(const std::filesystem::path& source, TExchangeTest& out, TExchangeForm& form,
                      TExchangeReport& report, const std::function<void(int)>& onProgress = {});

// Exports the test into `target` in the form of its extension; attachments
// go into "<target>.files" (not for GIFT, which carries none).
bool ExportTest(const std::filesystem::path& testFile, const std::string& password,
                const std::filesystem::path& target, TExchangeReport& report,
                const std::function<void(int)>& onProgress = {});

// Reads the source and writes it as the test `target` (WriteImportedTest:
// all or nothing).
bool ImportTest(const std::filesystem::path& source, const std::filesystem::path& target,
                const TImportOptions& options, TExchangeReport& report,
                const std::function<void(int)>& onReadProgress = {});

}  // namespace orv::exchange
