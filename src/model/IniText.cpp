/*
 * Keeps an INI text as a vector of lines, each tagged as a section header, a key line or other.
 * Every line also keeps its original text, so that Text() reproduces untouched lines exactly.
 * Lookups go through FindSection, SectionEnd and FindKey: a section spans from its header to the
 * next header. Only the first section or key with a given name, compared with Latin case folding,
 * is read or replaced. Writers edit single entries of lines_ in place, and numeric reads parse the
 * stored value text through ParseIniInteger.
 */
#include "model/IniText.h"

#include <limits>

namespace orv {

namespace {

constexpr std::size_t npos = static_cast<std::size_t>(-1);

char LowerLatin(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (LowerLatin(a[i]) != LowerLatin(b[i])) return false;
  return true;
}

// Only spaces and tabs are trimmed; other whitespace stays part of names and values.
std::string_view TrimSpaces(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

bool ParseIniInteger(std::string_view text, std::int32_t& value) {
  std::string_view s = TrimSpaces(text);
  bool negative = false;
  // The sign comes before any hex prefix, so "-$10" parses as -16.
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  int base = 10;
  if (!s.empty() && s.front() == '$') {
    base = 16;
    s.remove_prefix(1);
  } else if (s.size() > 1 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  }
  // Fails on a bare sign or prefix such as "+", "$" or "0x", as well as on empty text.
  if (s.empty()) return false;
  std::uint64_t v = 0;
  for (char c : s) {
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      return false;
    v = v * base + d;
    // Checked after every digit, so `v` never exceeds 32 bits and the 64-bit accumulator cannot
    // overflow.
    if (v > 0xFFFFFFFFull) return false;
  }
  if (base == 16) {
    // Hex spells the bit pattern: $FFFFFFFF is -1.
    std::int64_t bits = static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
    // A negated hex pattern is negated after reinterpretation, so "-$FFFFFFFF" gives 1.
    value = static_cast<std::int32_t>(negative ? -bits : bits);
    return true;
  }
  const std::int64_t signedValue =
      negative ? -static_cast<std::int64_t>(v) : static_cast<std::int64_t>(v);
  // Decimal values must fit in int32: "-2147483648" is accepted, "2147483648" is rejected.
  if (signedValue < std::numeric_limits<std::int32_t>::min() ||
      signedValue > std::numeric_limits<std::int32_t>::max())
    return false;
  value = static_cast<std::int32_t>(signedValue);
  return true;
}

void IniText::Load(std::string_view text) {
  lines_.clear();
  std::size_t start = 0;
  while (start < text.size()) {
    // A final newline ends the loop without adding an empty line, so "a\n" loads as one line.
    // Text() then writes it back as "a\r\n".
    std::size_t end = text.find('\n', start);
    std::string_view raw =
        text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    Line line;
    line.text = std::string(raw);
    std::string_view t = TrimSpaces(raw);
    if (!t.empty() && t.front() == '[' && t.back() == ']' && t.size() >= 2) {
      line.kind = Line::Section;
      line.section = std::string(TrimSpaces(t.substr(1, t.size() - 2)));
    } else if (!t.empty() && t.front() != ';' && t.front() != '#') {
      // The '=' is searched in the untrimmed line, so valuePos indexes `text` directly, and the
      // value keeps any spaces after '='.
      const std::size_t eq = raw.find('=');
      // A line with no '=', or with nothing before it, stays Other and is kept only as text.
      if (eq != std::string_view::npos && !TrimSpaces(raw.substr(0, eq)).empty()) {
        line.kind = Line::Key;
        line.key = std::string(TrimSpaces(raw.substr(0, eq)));
        line.valuePos = eq + 1;
      }
    }
    lines_.push_back(std::move(line));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
}

std::string IniText::Text() const {
  std::string out;
  for (const Line& line : lines_) {
    out += line.text;
    out += "\r\n";
  }
  return out;
}

// Returns the first matching header, so a later section with the same name is never read.
std::size_t IniText::FindSection(std::string_view section) const {
  for (std::size_t i = 0; i < lines_.size(); ++i)
    if (lines_[i].kind == Line::Section && SameName(lines_[i].section, section)) return i;
  return npos;
}

std::size_t IniText::SectionEnd(std::size_t sectionLine) const {
  std::size_t i = sectionLine + 1;
  while (i < lines_.size() && lines_[i].kind != Line::Section) ++i;
  return i;
}

std::size_t IniText::FindKey(std::string_view section, std::string_view key) const {
  const std::size_t s = FindSection(section);
  if (s == npos) return npos;
  const std::size_t end = SectionEnd(s);
  for (std::size_t i = s + 1; i < end; ++i)
    if (lines_[i].kind == Line::Key && SameName(lines_[i].key, TrimSpaces(key))) return i;
  return npos;
}

bool IniText::SectionExists(std::string_view section) const {
  return FindSection(section) != npos;
}

bool IniText::ValueExists(std::string_view section, std::string_view key) const {
  return FindKey(section, key) != npos;
}

std::vector<std::string> IniText::Sections() const {
  std::vector<std::string> out;
  for (const Line& line : lines_)
    if (line.kind == Line::Section) out.push_back(line.section);
  return out;
}

std::vector<std::string> IniText::Keys(std::string_view section) const {
  std::vector<std::string> out;
  const std::size_t s = FindSection(section);
  if (s == npos) return out;
  const std::size_t end = SectionEnd(s);
  for (std::size_t i = s + 1; i < end; ++i)
    if (lines_[i].kind == Line::Key) out.push_back(lines_[i].key);
  return out;
}

std::string IniText::ReadString(std::string_view section, std::string_view key,
                                std::string_view defaultValue) const {
  const std::size_t i = FindKey(section, key);
  if (i == npos) return std::string(defaultValue);
  // Returns the raw value: for "Name = x" this is " x", with its leading space.
  return lines_[i].text.substr(lines_[i].valuePos);
}

std::int32_t IniText::ReadInteger(std::string_view section, std::string_view key,
                                  std::int32_t defaultValue) const {
  const std::size_t i = FindKey(section, key);
  if (i == npos) return defaultValue;
  std::int32_t value;
  // ParseIniInteger trims its input, so " 42" reads as 42 even though ReadString would keep the
  // space.
  return ParseIniInteger(std::string_view(lines_[i].text).substr(lines_[i].valuePos), value)
             ? value
             : defaultValue;
}

bool IniText::ReadBool(std::string_view section, std::string_view key, bool defaultValue) const {
  // The default is passed as 1 or 0, so it survives the round trip unchanged.
  return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void IniText::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  const std::string trimmedKey(TrimSpaces(key));
  Line keyLine;
  keyLine.kind = Line::Key;
  keyLine.key = trimmedKey;
  // The replacement line is rebuilt from the given key and value, so the old spacing and the old
  // key spelling are not kept.
  keyLine.text = trimmedKey + "=" + std::string(value);
  keyLine.valuePos = trimmedKey.size() + 1;
  const std::size_t existing = FindKey(section, key);
  if (existing != npos) {
    lines_[existing] = std::move(keyLine);
    return;
  }
  std::size_t s = FindSection(section);
  if (s == npos) {
    Line sectionLine;
    sectionLine.kind = Line::Section;
    sectionLine.section = std::string(TrimSpaces(section));
    sectionLine.text = "[" + sectionLine.section + "]";
    // A new section and its key are appended after the last line of the text.
    lines_.push_back(std::move(sectionLine));
    lines_.push_back(std::move(keyLine));
    return;
  }
  // After the section's last key, before trailing blank lines.
  std::size_t at = SectionEnd(s);
  // Example: a header at 2, a key at 3, a blank at 4 and the next header at 5 give SectionEnd 5.
  // The loop steps back to 4, so the key lands before the blank. The `s + 1` bound stops the loop
  // at the header.
  while (at > s + 1 && lines_[at - 1].kind == Line::Other &&
         TrimSpaces(lines_[at - 1].text).empty())
    --at;
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), std::move(keyLine));
}

void IniText::WriteInteger(std::string_view section, std::string_view key, std::int32_t value) {
  // Writes decimal digits, which ReadInteger parses back to the same value.
  WriteString(section, key, std::to_string(value));
}

void IniText::WriteBool(std::string_view section, std::string_view key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

void IniText::DeleteKey(std::string_view section, std::string_view key) {
  const std::size_t i = FindKey(section, key);
  // Removes only the first matching key line; duplicates further down the section remain.
  if (i != npos) lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(i));
}

void IniText::EraseSection(std::string_view section) {
  // Repeats the search until no header matches, so duplicate sections go too, each with all its
  // lines, comments included.
  for (std::size_t s = FindSection(section); s != npos; s = FindSection(section))
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(s),
                 lines_.begin() + static_cast<std::ptrdiff_t>(SectionEnd(s)));
}

}  // namespace orv
