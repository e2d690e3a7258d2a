/*
 * Reads and writes Wren's INI file as whole text. Reading takes the file's bytes into IniText.
 * Every save reads the current text, changes only its own keys and replaces the file through
 * WriteFileAtomic. The file also holds the checks for a typed port and for a dotted IPv4 address.
 */
#include "wren/WrenSettings.h"

#include <cstdio>

#include "model/AtomicFile.h"
#include "model/IniText.h"

namespace orv {
namespace {

// The file's text, empty when it is missing or cannot be read.
std::string ReadText(const std::string& file) {
  std::string text;
  std::FILE* f = std::fopen(file.c_str(), "rb");
  if (f == nullptr) return text;
  char buffer[4096];
  // Reads 4096-byte blocks until fread returns 0, which covers both end of file and a read error;
  // a file read only in part keeps what was read.
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
  std::fclose(f);
  return text;
}

template <typename Change>
bool Update(const std::string& iniFile, Change change) {
  // A missing file reads as empty text, so the change then starts from no keys at all.
  IniText ini(ReadText(iniFile));
  change(ini);
  return WriteFileAtomic(iniFile, ini.Text());
}

// Only spaces and tabs are trimmed, not CR, LF or other whitespace.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

TClientOptions LoadClientOptions(const std::string& iniFile) {
  const IniText ini(ReadText(iniFile));
  TClientOptions options;
  options.Address = ini.ReadString(kWrenSection, "Address", kDefaultServerAddress);
  const std::int32_t port = ini.ReadInteger(kWrenSection, "Port", kDefaultServerPort);
  // A stored port of 0 or 70000 is ignored, leaving the default 7212 from TClientOptions.
  if (port >= 1 && port <= 65535) options.Port = static_cast<std::uint16_t>(port);
  options.BackColor = ini.ReadInteger(kWrenSection, "BackColor", 0);
  return options;
}

bool SaveClientAddress(const std::string& iniFile, std::string_view address, std::uint16_t port) {
  return Update(iniFile, [&](IniText& ini) {
    ini.WriteString(kWrenSection, "Address", address);
    ini.WriteInteger(kWrenSection, "Port", port);
  });
}

bool SaveBackColor(const std::string& iniFile, std::int32_t backColor) {
  return Update(iniFile,
                [&](IniText& ini) { ini.WriteInteger(kWrenSection, "BackColor", backColor); });
}

std::optional<std::uint16_t> ParsePort(std::string_view text) {
  text = Trim(text);
  // Text longer than five characters is refused before the loop, so port can reach at most 99999
  // and cannot overflow int.
  if (text.empty() || text.size() > 5) return std::nullopt;
  int port = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    port = port * 10 + (c - '0');
  }
  // "00080" passes as 80, since leading zeros are allowed; "0" and "65536" fail here.
  if (port < 1 || port > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(port);
}

bool IsDottedIPv4(std::string_view address) {
  int parts = 0;
  while (true) {
    std::size_t digits = 0;
    int value = 0;
    // Each part takes at most three digits: "1234.0.0.1" fails on its fourth digit, and a part
    // over 255, such as "256", fails just after.
    while (digits < address.size() && address[digits] >= '0' && address[digits] <= '9') {
      value = value * 10 + (address[digits] - '0');
      if (++digits > 3) return false;
    }
    if (digits == 0 || value > 255) return false;
    address.remove_prefix(digits);
    if (++parts == 4) return address.empty();
    if (address.empty() || address.front() != '.') return false;
    address.remove_prefix(1);
  }
}

}  // namespace orv
