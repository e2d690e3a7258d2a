/*
 * Converts a test's eight settings to ordered JSON, to "KEY=VALUE" lines and back from one
 * "KEY=VALUE" argument. SettingsToText is built from SettingsToJson, so both outputs share the
 * same key names and order. ApplySetting parses the value as an integer once, then the field the
 * key names chooses whether it is read as a boolean or as a ranged number.
 */
#include "orvnet/TestSettingsArgs.h"

#include <sstream>

#include "model/Cp1251.h"
#include "model/IniText.h"
#include "orvnet/Command.h"
#include "orvnet/ValueRanges.h"

namespace orv::cli {

using json = nlohmann::ordered_json;

json SettingsToJson(const TTestSettings& s) {
  // ordered_json keeps this insertion order, which SettingsToText repeats line by line.
  return json{{"GlobalTimeLimit", s.GlobalTimeLimit}, {"TimeLimitForAlTest", s.TimeLimitForAlTest},
              {"NoLimitForInput", s.NoLimitForInput}, {"QuestsCount", s.QuestsCount},
              {"QuestsByOrder", s.QuestsByOrder},     {"AnswersByOrder", s.AnswersByOrder},
              {"ShowRightAnswer", s.ShowRightAnswer}, {"MissedCount", s.MissedCount}};
}

std::string SettingsToText(const TTestSettings& s) {
  std::ostringstream out;
  const json fields = SettingsToJson(s);
  for (const auto& [key, value] : fields.items())
    out << key << "=" << (value.is_boolean() ? (value.get<bool>() ? "1" : "0") : value.dump())
        << "\n";
  return out.str();
}

// KEY=VALUE for one of the eight settings; booleans take 1/0/true/false.
void ApplySetting(TTestSettings& s, const std::string& pair) {
  // The first '=' splits the pair, so "A=b=c" has key "A" and value "b=c"; an empty key falls
  // through to "unknown setting".
  const std::size_t eq = pair.find('=');
  if (eq == std::string::npos) throw CliError("expected KEY=VALUE, got '" + pair + "'");
  const std::string key = pair.substr(0, eq), value = pair.substr(eq + 1);
  std::int32_t number = 0;
  // Parsed before the key is known; a failed parse matters only when the field needs a number.
  const bool isNumber = ParseIniInteger(value, number);
  const auto boolean = [&]() {
    // "true" and "false" match exactly; otherwise only the integers 0 and 1 pass, so "2" is
    // refused.
    if (value == "true") return true;
    if (value == "false") return false;
    if (!isNumber || (number != 0 && number != 1))
      throw CliError(key + ": expected 1, 0, true or false, got '" + value + "'");
    return number != 0;
  };
  const auto integer = [&]() {
    if (!isNumber) throw CliError(key + ": expected a whole number, got '" + value + "'");
    // The range is looked up by the key as typed, which works because ValueRangeOf ignores letter
    // case.
    CheckValueRange(key, number, key);
    return number;
  };
  const auto is = [&](std::string_view name) { return SameTextLatin(key, name); };
  if (is("GlobalTimeLimit"))
    s.GlobalTimeLimit = integer();
  else if (is("TimeLimitForAlTest"))
    s.TimeLimitForAlTest = boolean();
  else if (is("NoLimitForInput"))
    s.NoLimitForInput = boolean();
  else if (is("QuestsCount"))
    s.QuestsCount = integer();
  else if (is("QuestsByOrder"))
    s.QuestsByOrder = boolean();
  else if (is("AnswersByOrder"))
    s.AnswersByOrder = boolean();
  else if (is("ShowRightAnswer"))
    s.ShowRightAnswer = integer();
  else if (is("MissedCount"))
    s.MissedCount = integer();
  else
    throw CliError("unknown setting '" + key + "'");
}
}  // namespace orv::cli
