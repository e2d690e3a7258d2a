/*
 * Reads and writes Halyard's INI settings and checks typed port numbers. ReadWhole loads the
 * file's bytes. ReadHalyardIni parses them with IniText and falls back to the defaults for a
 * missing file or an out-of-range port. WriteHalyardIni sets only its three keys in the existing
 * text and then replaces the file through AtomicFile.
 */
#include "halyard/HalyardIni.h"

#include <cstdio>

#include "model/AtomicFile.h"
#include "model/IniText.h"
#include "model/UtilsUnit.h"

namespace orv {

namespace {

constexpr std::string_view kSection = "Halyard";

bool ReadWhole(const std::string& fileName, std::string& text) {
  std::FILE* f = std::fopen(fileName.c_str(), "rb");
  if (f == nullptr) return false;
  char buffer[4096];
  // Reads in 4096-byte chunks until fread returns 0. A read error ends the loop the same way end
  // of file does.
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
  std::fclose(f);
  return true;
}

}  // namespace

// For example, " 8080 " gives 8080, while "0", "70000" and "8a" give 0. The length check rejects
// "123456" before its digits could overflow.
int ParsePortText(const std::string& text) {
  std::size_t from = text.find_first_not_of(" \t");
  if (from == std::string::npos) return 0;
  const std::size_t to = text.find_last_not_of(" \t") + 1;
  if (to - from > 5) return 0;
  int port = 0;
  for (std::size_t i = from; i < to; ++i) {
    if (text[i] < '0' || text[i] > '9') return 0;
    port = port * 10 + (text[i] - '0');
  }
  return port >= 1 && port <= 65535 ? port : 0;
}

THalyardIni ReadHalyardIni(const std::string& fileName) {
  THalyardIni ini;
  std::string text;
  if (!ReadWhole(fileName, text)) return ini;
  const IniText file(text);
  const std::int32_t port = file.ReadInteger(kSection, "Port", THalyardIni::kDefaultPort);
  ini.Port = port >= 1 && port <= 65535 ? port : THalyardIni::kDefaultPort;
  ini.ToolBar = IsYesText(file.ReadString(kSection, "ToolBar", YesNoText(true)));
  ini.StatusBar = IsYesText(file.ReadString(kSection, "StatusBar", YesNoText(true)));
  return ini;
}

bool WriteHalyardIni(const std::string& fileName, const THalyardIni& ini) {
  std::string text;
  // When the file is missing, text stays empty and the new file holds only the Halyard section.
  ReadWhole(fileName, text);
  IniText file(text);
  file.WriteInteger(kSection, "Port", ini.Port);
  file.WriteString(kSection, "ToolBar", YesNoText(ini.ToolBar));
  file.WriteString(kSection, "StatusBar", YesNoText(ini.StatusBar));
  AtomicFile out;
  // Each step runs only if the one before it succeeded, so the file is replaced only when the
  // whole text was written.
  return out.Begin(fileName) && out.Write(file.Text()) && out.Commit();
}

}  // namespace orv
