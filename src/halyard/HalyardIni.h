#pragma once
// Halyard's own settings, "Halyard.ini" in the suite folder: a plain INI text
// in Windows-1251, section "Halyard".

#include <string>

namespace orv {

struct THalyardIni {
  static constexpr int kDefaultPort = 7212;
  int Port = kDefaultPort;
  bool ToolBar = true;
  bool StatusBar = true;
};

// Readers never fail: a missing file or value, or a port outside 1 to
// 65535, gives the default.
THalyardIni ReadHalyardIni(const std::string& fileName);
// Writes the three keys into the file, keeping whatever else it holds; false
// when the file could not be replaced.
bool WriteHalyardIni(const std::string& fileName, const THalyardIni& ini);

// A port as typed: decimal digits (spaces around allowed) from 1 to 65535;
// 0 otherwise.
int ParsePortText(const std::string& text);

}  // namespace orv
