#pragma once
// General helpers: files and folders, texts, formatting and bytes. Texts are
// Windows-1251; paths are the file system's own bytes. The platform's path
// separator plays the part of the backslash.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

// --- Files and folders ---

inline constexpr char kPathSeparator =
    static_cast<char>(std::filesystem::path::preferred_separator);

// The path with the path separator appended unless it ends with one; "" stays "".
std::string IncludeBackslash(std::string_view path);

// Deletes everything inside the folder, which itself stays. Read-only entries
// lose that mark first. After the first failed deletion in a folder, its later
// files are not tried and its sub-folders are emptied but not removed.
bool DeleteFolderContents(const std::filesystem::path& folder);

// The system's folder for temporary files, with a trailing separator.
std::string TempFolder();

// A path in the folder: 8 random characters of kFileNameAlphabet and the
// suffix, drawn again while such a file exists.
std::string UniqueFileName(std::string_view folder, std::string_view suffix);

// True when the name holds any of \ / : * ? " < > |
bool HasInvalidFileNameChars(std::string_view name);

// What a bare file name (one name inside a folder the program chose, never a
// path) may be beyond what IsBareFileName always refuses.
struct BareNameRules {
  std::size_t MaxLength = 255;
  // "C:x" is a drive-relative path on Windows; the suite's archives never
  // hold one.
  bool RefuseColon = true;
  // ".." anywhere, not only as the whole name ("x..y").
  bool RefuseDoubleDot = false;
};

// True when `name` can only name a file inside the folder it is joined to:
// not empty, no '/', '\\' or NUL byte, not "." or "..", at most MaxLength
// bytes, and the rules' further limits.
bool IsBareFileName(std::string_view name, const BareNameRules& rules = {});

// The name cut before its last dot, with the extension (dot added when
// missing) appended.
std::string ChangeExtension(std::string_view name, std::string_view extension);

// The bare file name of a path (after the last separator).
std::string ExtractFileName(std::string_view path);
// The extension of a path's bare name from its last dot, dot included.
std::string ExtractFileExt(std::string_view path);

// --- Texts ---

std::string TrimLeadingSpaces(std::string_view text);
// Drops leading spaces, folds each inner run of spaces to one, and drops a
// space in the last position. Only the space character counts.
std::string NormalizeSpaces(std::string_view text);
// LF -> "/n", CR dropped: a multi-line text on one INI line.
std::string EncodeLineBreaks(std::string_view text);
// "/n" -> CR LF.
std::string DecodeLineBreaks(std::string_view text);
// "/n" -> LF.
std::string DecodeLineBreaksLF(std::string_view text);
std::string RemoveCR(std::string_view text);
// A CR before every LF that has none (an LF in the first position stays alone).
std::string LFToCRLF(std::string_view text);
// "Да" / "Нет" (Windows-1251).
std::string_view YesNoText(bool flag);
// The lines of a text as a string list takes them: breaks are CR LF, CR or LF;
// a break at the very end does not start another line.
std::vector<std::string> SplitLines(std::string_view text);
// True when the text upper-cased is "ДА".
bool IsYesText(std::string_view text);

// --- Time and locale seams ---

struct LocalDateTime {
  int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0, Millisecond = 0;
};

// Where "now" comes from; tests install a clock they set.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual LocalDateTime Now() const = 0;
};
// The process's clock (the system's local time unless a test replaced it).
const Clock& CurrentClock();
// Installs a clock for the process; nullptr restores the system's.
void SetClock(const Clock* clock);

// The user's number, date and time formats. Read from the C library's locale
// at start; the windowed programs set it from their toolkit's locale.
struct LocaleFormats {
  char DecimalSeparator = '.';
  std::string ShortDateFormat = "%d.%m.%Y";  // strftime formats
  std::string LongTimeFormat = "%H:%M:%S";
};
const LocaleFormats& Locale();
void SetLocale(const LocaleFormats& formats);
// Formats a moment with a strftime format of the locale.
std::string FormatDateTime(const LocalDateTime& t, std::string_view format);

// --- Formatting ---

// "Тест_от_Y_M_D_h_m_s" of the current local time, no leading zeros.
std::string DefaultTestName();
// "1024 B", "1.5 kB", "1 MB": kilobytes and megabytes cut to one decimal.
std::string FormatSize(std::uint64_t bytes);
// "%d мин %d сек" when the flag is set or the seconds exceed 60, else "%d сек".
std::string FormatSeconds(std::int64_t seconds, bool alwaysWithMinutes);

// --- Bytes ---

inline std::uint16_t MakeWord(std::uint8_t high, std::uint8_t low) {
  return static_cast<std::uint16_t>(high * 256 + low);
}
// 4 bytes, most significant first.
std::string IntToBytesBE(std::uint32_t value);
// The value of the first 4 bytes, most significant first (missing bytes are 0).
std::uint32_t BytesBEToInt(std::string_view bytes);

}  // namespace orv
