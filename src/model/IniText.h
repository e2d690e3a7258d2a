#pragma once
// An INI text held in memory: "[Section]" lines and "Key=Value" lines.
// Section and key names compare case-insensitively (Latin letters), values are
// kept byte for byte. Lines the handler does not understand (comments, blank
// lines, other sections and keys) survive a read-modify-write. Written with
// CR LF line ends. Readers never fail: a missing value yields the default.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

class IniText {
 public:
  IniText() = default;
  explicit IniText(std::string_view text) { Load(text); }

  // Replaces the content by the parsed text (LF or CR LF lines).
  void Load(std::string_view text);
  // The whole text, lines ended by CR LF.
  std::string Text() const;

  bool SectionExists(std::string_view section) const;
  bool ValueExists(std::string_view section, std::string_view key) const;
  std::vector<std::string> Sections() const;
  std::vector<std::string> Keys(std::string_view section) const;

  std::string ReadString(std::string_view section, std::string_view key,
                         std::string_view defaultValue) const;
  // A value that is not a whole 32-bit number (decimal, or hex with "$" or
  // "0x") reads as the default.
  std::int32_t ReadInteger(std::string_view section, std::string_view key,
                           std::int32_t defaultValue) const;
  // Read as an integer: any non-zero number is true.
  bool ReadBool(std::string_view section, std::string_view key, bool defaultValue) const;

  // Replace the key's value or add the key (and section) at the end.
  void WriteString(std::string_view section, std::string_view key, std::string_view value);
  void WriteInteger(std::string_view section, std::string_view key, std::int32_t value);
  // "1" or "0".
  void WriteBool(std::string_view section, std::string_view key, bool value);

  void DeleteKey(std::string_view section, std::string_view key);
  void EraseSection(std::string_view section);

 private:
  struct Line {
    std::string text;     // the line as read or written, without line end
    std::string section;  // for a section line: its name
    std::string key;      // for a key line: its name (trimmed)
    std::size_t valuePos = 0;
    enum Kind { Other, Section, Key } kind = Other;
  };
  // Index of the section line, or npos.
  std::size_t FindSection(std::string_view section) const;
  // Index of the key line inside the section, or npos.
  std::size_t FindKey(std::string_view section, std::string_view key) const;
  // One past the last line of the section starting at `sectionLine`.
  std::size_t SectionEnd(std::size_t sectionLine) const;

  std::vector<Line> lines_;
};

// Parses a whole 32-bit integer the way INI readers take numbers: optional
// spaces and sign, decimal digits or "$"/"0x" hex. False when it is not one.
bool ParseIniInteger(std::string_view text, std::int32_t& value);

}  // namespace orv
