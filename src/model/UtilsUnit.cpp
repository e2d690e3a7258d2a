/*
 * Collects free helpers for path strings, folder cleanup, random file names, line-break and space
 * handling, a replaceable clock, the user's locale formats, size and duration texts, and
 * big-endian integers. File system calls pass std::error_code, so failures come back as results
 * rather than exceptions. Two pieces of state are shared: g_clock, set by SetClock and read by
 * CurrentClock, and a lazily filled locale slot that SetLocale overwrites. FormatSize and
 * DefaultTestName read this state on every call, so they follow whichever clock or locale was set
 * last.
 */
#include "model/UtilsUnit.h"

#include <langinfo.h>
#include <locale.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <optional>

#include "model/ConstantsUnit.h"
#include "model/Cp1251.h"
#include "model/Random.h"

namespace orv {

namespace fs = std::filesystem;

// Only kPathSeparator counts as an ending, so on a platform whose separator is '\\' a path ending
// in '/' still gets one appended.
std::string IncludeBackslash(std::string_view path) {
  std::string out(path);
  if (!out.empty() && out.back() != kPathSeparator) out += kPathSeparator;
  return out;
}

namespace {

// '/' is accepted beside the platform separator, so ExtractFileName splits both forms of path.
bool IsSeparator(char c) {
  return c == '/' || c == kPathSeparator;
}

// Errors are ignored here because the remove that follows reports the failure; nofollow keeps a
// link's target from being changed.
void MakeWritable(const fs::path& p) {
  std::error_code ec;
  fs::permissions(p, fs::perms::owner_write, fs::perm_options::add | fs::perm_options::nofollow,
                  ec);
}

}  // namespace

// Entries are collected before any deletion so nothing is removed while the iterator walks the
// folder; a listing error returns false with nothing deleted.
bool DeleteFolderContents(const fs::path& folder) {
  std::error_code ec;
  std::vector<fs::directory_entry> entries;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    entries.push_back(*it);
  if (ec) return false;

  bool failed = false;
  for (const auto& entry : entries) {
    // A symbolic link is removed as the link it is; its target is never
    // entered, so emptying a folder cannot reach outside it.
    const bool isFolder = entry.is_directory(ec) && !entry.is_symlink(ec);
    if (isFolder) {
      if (!DeleteFolderContents(entry.path())) failed = true;
      if (failed) continue;  // emptied, but no longer removed
    } else if (failed) {
      continue;  // once a deletion failed, the folder's later files are left
    }
    MakeWritable(entry.path());
    if (!fs::remove(entry.path(), ec) || ec) failed = true;
  }
  // True only when every entry inside was removed.
  return !failed;
}

std::string TempFolder() {
  std::error_code ec;
  const fs::path p = fs::temp_directory_path(ec);
  // Falls back to "/tmp" when the library cannot name a folder; either way the result ends with a
  // separator.
  return IncludeBackslash(ec || p.empty() ? std::string("/tmp") : p.string());
}

std::string UniqueFileName(std::string_view folder, std::string_view suffix) {
  const std::string base = IncludeBackslash(folder);
  for (;;) {
    std::string name = base;
    for (int i = 0; i < 8; ++i) name += kFileNameAlphabet[Rng().Below(kFileNameAlphabet.size())];
    name += suffix;
    std::error_code ec;
    // symlink_status does not follow links, so a dangling link also counts as a taken name; the
    // result is "folder/" plus 8 characters plus the suffix.
    if (!fs::exists(fs::symlink_status(name, ec))) return name;
  }
}

bool IsBareFileName(std::string_view name, const BareNameRules& rules) {
  // Length is checked before the character scan; by default "..x" passes, and only RefuseDoubleDot
  // makes it fail along with "x..y".
  if (name.empty() || name.size() > rules.MaxLength || name == "." || name == "..") return false;
  // One pass: archive directories check tens of thousands of names.
  for (const char c : name)
    if (c == '/' || c == '\\' || c == '\0' || (c == ':' && rules.RefuseColon)) return false;
  return !rules.RefuseDoubleDot || name.find("..") == std::string_view::npos;
}

bool HasInvalidFileNameChars(std::string_view name) {
  return name.find_first_of("\\/:*?\"<>|") != std::string_view::npos;
}

std::string ExtractFileName(std::string_view path) {
  // Scans back from the end: "a/b/c.txt" gives "c.txt", "dir/" gives "", and a path without
  // separators comes back whole.
  for (std::size_t i = path.size(); i > 0; --i)
    if (IsSeparator(path[i - 1])) return std::string(path.substr(i));
  return std::string(path);
}

std::string ExtractFileExt(std::string_view path) {
  // The dot is searched only in the bare name, so "a.b/c" gives "" while "x.tar.gz" gives ".gz"
  // and ".profile" gives ".profile".
  const std::string name = ExtractFileName(path);
  const auto dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::string ChangeExtension(std::string_view name, std::string_view extension) {
  std::string ext(extension);
  if (!ext.empty() && ext.front() != '.') ext.insert(ext.begin(), '.');
  // Start of the last component; a dot before it belongs to a folder name, so "v1.0/readme" with
  // "txt" gives "v1.0/readme.txt".
  const std::size_t nameStart = name.size() - ExtractFileName(name).size();
  const auto dot = name.rfind('.');
  // A name without a dot in its last component keeps its whole name.
  const std::size_t cut = (dot == std::string_view::npos || dot < nameStart) ? name.size() : dot;
  return std::string(name.substr(0, cut)) + ext;
}

std::string TrimLeadingSpaces(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  // A text of only spaces gives "".
  return first == std::string_view::npos ? std::string() : std::string(text.substr(first));
}

std::string NormalizeSpaces(std::string_view text) {
  // Only a space in the text's last position goes; a run ending there keeps
  // one space ("a  " gives "a ").
  if (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    // Skipping a space while out is empty drops the leading ones, and skipping one after a space
    // folds runs: "  a   b " gives "a b".
    if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
    out += c;
  }
  return out;
}

std::string EncodeLineBreaks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    // A "/n" already in the text is not escaped, so decoding turns it into a line break too.
    if (c == '\n')
      out += "/n";
    else if (c != '\r')
      out += c;
  }
  return out;
}

namespace {
std::string ReplaceSlashN(std::string_view text, std::string_view with) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both characters are consumed together: "//n" gives "/" followed by the replacement.
    if (text[i] == '/' && i + 1 < text.size() && text[i + 1] == 'n') {
      out += with;
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}
}  // namespace

std::string DecodeLineBreaks(std::string_view text) {
  return ReplaceSlashN(text, "\r\n");
}
std::string DecodeLineBreaksLF(std::string_view text) {
  return ReplaceSlashN(text, "\n");
}

std::string RemoveCR(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text)
    if (c != '\r') out += c;
  return out;
}

std::string LFToCRLF(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The check looks at the input's previous character, so an existing CR LF is left as it is:
    // "a\nb\r\nc" gives "a\r\nb\r\nc".
    if (text[i] == '\n' && i > 0 && text[i - 1] != '\r') out += '\r';
    out += text[i];
  }
  return out;
}

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t i = start;
    while (i < text.size() && text[i] != '\r' && text[i] != '\n') ++i;
    lines.emplace_back(text.substr(start, i - start));
    // A CR followed by an LF is one break; a lone CR is a break too. "a\r\n\nb\r" gives "a", "",
    // "b", and an empty text gives no lines.
    if (i < text.size() && text[i] == '\r') {
      ++i;
      if (i < text.size() && text[i] == '\n') ++i;
    } else if (i < text.size()) {
      ++i;  // LF
    }
    start = i;
  }
  return lines;
}

std::string_view YesNoText(bool flag) {
  return flag ? texts::kYes : texts::kNo;
}

bool IsYesText(std::string_view text) {
  return UpperCase(text) == texts::kYesUpper;
}

// --- Clock and locale ---

namespace {

class SystemClock final : public Clock {
 public:
  LocalDateTime Now() const override {
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
    // localtime_r fills the caller's tm rather than a shared one; month and year are then shifted
    // to 1-based and full-year values.
    localtime_r(&t, &tm);
    // The milliseconds come from the same instant as the other fields, so all fields describe one
    // moment.
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000;
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,          tm.tm_hour,
            tm.tm_min,         tm.tm_sec,     static_cast<int>(ms)};
  }
};

// Not owned: a clock passed to SetClock must outlive every CurrentClock call made while it is
// installed.
const Clock* g_clock = nullptr;

LocaleFormats SystemLocaleFormats() {
  LocaleFormats f;
  // The empty locale name takes the settings from the environment; on failure every field keeps
  // its default.
  locale_t loc = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(0));
  if (loc == static_cast<locale_t>(0)) return f;
  const char* radix = nl_langinfo_l(RADIXCHAR, loc);
  // Only a one-byte radix character is taken; a longer separator leaves '.'.
  if (radix && radix[0] && !radix[1]) f.DecimalSeparator = radix[0];
  const char* date = nl_langinfo_l(D_FMT, loc);
  if (date && *date) f.ShortDateFormat = date;
  const char* time = nl_langinfo_l(T_FMT, loc);
  if (time && *time) f.LongTimeFormat = time;
  // The strings were copied into f above, so freeing the locale does not affect them.
  freelocale(loc);
  return f;
}

std::optional<LocaleFormats>& LocaleSlot() {
  // Empty until the first Locale call or a SetLocale call.
  static std::optional<LocaleFormats> slot;
  return slot;
}

}  // namespace

const Clock& CurrentClock() {
  static const SystemClock system;
  return g_clock ? *g_clock : system;
}

void SetClock(const Clock* clock) {
  g_clock = clock;
}

const LocaleFormats& Locale() {
  auto& slot = LocaleSlot();
  // The system's formats are read only once, so later changes to the environment are not seen; a
  // reference returned earlier shows the new values after SetLocale.
  if (!slot) slot = SystemLocaleFormats();
  return *slot;
}

void SetLocale(const LocaleFormats& formats) {
  LocaleSlot() = formats;
}

std::string FormatDateTime(const LocalDateTime& t, std::string_view format) {
  std::tm tm{};
  tm.tm_year = t.Year - 1900;
  tm.tm_mon = t.Month - 1;
  tm.tm_mday = t.Day;
  tm.tm_hour = t.Hour;
  tm.tm_min = t.Minute;
  tm.tm_sec = t.Second;
  // Only date and time fields are set (weekday and day of year stay 0), so formats should use only
  // those; -1 lets the library decide daylight saving.
  tm.tm_isdst = -1;
  char buffer[256];
  const std::string fmt(format);
  const std::size_t n = std::strftime(buffer, sizeof buffer, fmt.c_str(), &tm);
  // strftime returns 0 when the result does not fit 256 bytes, giving "".
  return std::string(buffer, n);
}

// --- Formatting ---

namespace {
// printf with a Windows-1251 format of the texts header.
template <typename... Args>
std::string Format(std::string_view format, Args... args) {
  // Copied so snprintf gets a NUL-terminated format; a negative result (encoding error) gives "".
  const std::string fmt(format);
  char buffer[256];
  const int n = std::snprintf(buffer, sizeof buffer, fmt.c_str(), args...);
  return std::string(buffer, n < 0 ? 0 : static_cast<std::size_t>(n));
}
}  // namespace

std::string DefaultTestName() {
  const LocalDateTime t = CurrentClock().Now();
  // Six ints in the order year, month, day, hour, minute, second.
  return Format(texts::kDefaultTestName, t.Year, t.Month, t.Day, t.Hour, t.Minute, t.Second);
}

std::string FormatSize(std::uint64_t bytes) {
  // Up to and including 1024 the count is shown as is: 1024 gives "1024 B".
  if (bytes <= 1024) return std::to_string(bytes) + " B";
  // Megabytes start above 1048576, so exactly 1048576 gives tenths 10240 and "1024 kB".
  const bool mega = bytes >= 1048577;
  const std::uint64_t unit = mega ? 1048576 : 1024;
  // Tenths of the unit, cut rather than rounded.
  const std::uint64_t tenths = bytes * 10 / unit;
  std::string out = std::to_string(tenths / 10);
  if (tenths % 10 != 0) {
    out += Locale().DecimalSeparator;
    out += static_cast<char>('0' + tenths % 10);
  }
  return out + (mega ? " MB" : " kB");
}

std::string FormatSeconds(std::int64_t seconds, bool alwaysWithMinutes) {
  // Exactly 60 seconds without the flag stays seconds only; 125 seconds give 2 minutes and 5
  // seconds.
  if (alwaysWithMinutes || seconds > 60)
    return Format(texts::kMinutesSeconds, static_cast<int>(seconds / 60),
                  static_cast<int>(seconds % 60));
  return Format(texts::kSeconds, static_cast<int>(seconds));
}

// --- Bytes ---

std::string IntToBytesBE(std::uint32_t value) {
  // Each cast keeps the low 8 bits of the shifted value: 0x01020304 gives the bytes 01 02 03 04.
  return {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
          static_cast<char>(value >> 8), static_cast<char>(value)};
}

std::uint32_t BytesBEToInt(std::string_view bytes) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < 4; ++i)
    v = (v << 8) | (i < bytes.size() ? static_cast<std::uint8_t>(bytes[i]) : 0u);
  return v;
}

}  // namespace orv
