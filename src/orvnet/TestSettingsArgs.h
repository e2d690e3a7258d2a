#pragma once
// A test's eight settings on the command line ("KEY=VALUE") and in the
// tools' output (JSON with the field names, and "KEY=VALUE" lines).

#include <nlohmann/json.hpp>
#include <string>

#include "model/TestTypes.h"

namespace orv::cli {

nlohmann::ordered_json SettingsToJson(const TTestSettings& s);
// One "KEY=VALUE" line per field, booleans as 1 or 0.
std::string SettingsToText(const TTestSettings& s);
// KEY=VALUE for one of the eight settings (key case ignored); booleans take
// 1/0/true/false, numbers are checked against their ranges. Throws CliError.
void ApplySetting(TTestSettings& s, const std::string& pair);

}  // namespace orv::cli
