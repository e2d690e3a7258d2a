#pragma once
// The text exchange file: a comment header, then key-value lines, one
// question after each "[НОВЫЙ ВОПРОС]" marker and one answer after each
// "[- новый ответ -]". Written as Windows-1251 with CR LF; read with CR LF or
// LF, as Windows-1251 or, when the bytes are UTF-8, as UTF-8.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "exchange/ExchangeBuild.h"
#include "exchange/ExchangeTypes.h"
#include "model/Cp1251.h"

namespace orv::exchange {

using namespace orv::literals;

// The wait window's texts (a percentage in place of %d).
inline constexpr std::string_view kReadingTextFile = "Чтение файла ... %d%%"_w;
inline constexpr std::string_view kFillingTextFile = "Заполнение файла ... %d%%"_w;

// Writes the test to `target` (beside it first, renamed into place when whole).
// Attachments are named by the full paths TExportSource gives.
bool WriteTextTest(const std::filesystem::path& target, const TExportSource& test,
                   TExchangeReport& report, const std::function<void(int)>& onProgress = {});

// The whole file's bytes read into `out`. Bytes holding NUL are not text and
// are refused; UTF-8 is recognised (with or without its byte order mark), a
// character Windows-1251 lacks being an error of its line.
bool ReadTextTest(std::string_view bytes, TExchangeTest& out, TExchangeReport& report,
                  const std::function<void(int)>& onProgress = {});

// Whether the bytes read as UTF-8 rather than Windows-1251: a byte order
// mark, or valid UTF-8 holding at least one character beyond ASCII.
bool LooksLikeUtf8(std::string_view bytes);

// Whether the bytes hold a line of the text form's own ("[НОВЫЙ ВОПРОС]" or
// "Заголовок теста:"), in either encoding.
bool LooksLikeTextForm(std::string_view bytes);

}  // namespace orv::exchange
