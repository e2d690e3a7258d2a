/*
 * Shared helpers of the exchange readers: the report as text, a UTF-8 validity check, the UTF-8 to
 * Windows-1251 conversion that names the first character the code page lacks, and the reader of
 * integer fields. Each turns bad input into a report line with the source line it came from.
 */
#include "exchange/ExchangeTypes.h"

#include <charconv>

#include "model/Cp1251.h"

namespace orv::exchange {

using namespace orv::literals;

std::string TExchangeReport::Text() const {
  std::string text;
  for (const TReportLine& l : lines_) {
    if (l.Line > 0) text += std::string("строка "_w) + std::to_string(l.Line) + ": ";
    text += l.Text;
    text += '\n';
  }
  return text;
}

bool IsValidUtf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t len = 0;
    std::uint32_t least = 0;
    if ((c & 0xE0) == 0xC0)
      len = 2, least = 0x80;
    else if ((c & 0xF0) == 0xE0)
      len = 3, least = 0x800;
    else if ((c & 0xF8) == 0xF0)
      len = 4, least = 0x10000;
    else
      return false;
    if (i + len > bytes.size()) return false;
    // Keeps the payload bits of the lead byte: 0x7F >> 2 = 0x1F for a two-byte lead, 0x0F for
    // three bytes, 0x07 for four.
    std::uint32_t cp = c & (0x7F >> len);
    for (std::size_t k = 1; k < len; ++k) {
      const auto cc = static_cast<unsigned char>(bytes[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Overlong forms fail the least test: C0 80 decodes to 0, which is below the two-byte least of
    // 0x80.
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

bool Utf8ToCp1251Checked(std::string_view utf8, int line, TExchangeReport& report,
                         std::string& out) {
  if (IsCp1251Representable(utf8)) {
    out = Utf8ToCp1251(utf8);
    return true;
  }
  // Name the first character that does not fit, as the user sees it.
  std::size_t at = 0;
  while (at < utf8.size()) {
    std::size_t len = 1;
    const auto lead = static_cast<unsigned char>(utf8[at]);
    if (lead >= 0xF0)
      len = 4;
    else if (lead >= 0xE0)
      len = 3;
    else if (lead >= 0xC0)
      len = 2;
    // A sequence cut short at the end is tested as the bytes that remain.
    len = std::min(len, utf8.size() - at);
    if (!IsCp1251Representable(utf8.substr(at, len))) break;
    at += len;
  }
  std::string shown = Utf8ToCp1251(utf8.substr(0, at));
  // Only the last 40 characters before the bad one are shown, after "...".
  if (shown.size() > 40) shown = "..." + shown.substr(shown.size() - 40);
  report.Error(
      line, std::string("знак, которого нет в кодировке Windows-1251, после \""_w) + shown + "\"");
  return false;
}

TNumberField ReadNumber(std::string_view text, int line, std::string_view field,
                        TExchangeReport& report) {
  TNumberField n;
  n.Line = line;
  std::size_t b = text.find_first_not_of(" \t\r\n");
  std::size_t e = text.find_last_not_of(" \t\r\n");
  // A blank text is no fault: the value is 0 and the line is kept.
  if (b == std::string_view::npos) return n;  // empty: 0, as the forms read it
  std::string_view t = text.substr(b, e - b + 1);
  // from_chars takes '-' but not '+', so a leading plus is dropped here; "+5" reads as 5.
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  std::int64_t v = 0;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (ec == std::errc::result_out_of_range) {
    std::string msg(field);
    msg += ": ";
    msg += t;
    msg += " - слишком большое число"_w;
    report.Error(line, std::move(msg));
    return n;
  }
  // Trailing characters also land here: for "12a" from_chars stops at 'a', so the value becomes 0
  // with a warning.
  if (ec != std::errc() || end != t.data() + t.size()) {
    std::string msg(field);
    msg += ": \"";
    msg += t;
    msg += "\" не целое число, взят 0"_w;
    report.Warning(line, std::move(msg));
    return n;
  }
  n.Value = v;
  return n;
}

}  // namespace orv::exchange
