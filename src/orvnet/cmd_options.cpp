// orvnet options show [--json] [--home DIR]
// orvnet options set KEY=VALUE ... [--home DIR]   (KEY: Section.Key or Key)

#include <nlohmann/json.hpp>

#include "model/Cp1251.h"
#include "model/IniText.h"
#include "orvnet/Command.h"
#include "orvnet/SuiteHome.h"
#include "orvnet/ValueRanges.h"
#include "settings/GlobalOptionsUnit.h"
#include "settings/SuiteFolder.h"

namespace orv::cli {
namespace {

// Ref is a variant of member pointers. A field counts as text only when it points to a std::string
// member of TGlobalOptions.
bool IsTextField(const TOptionField& field) {
  return std::holds_alternative<std::string TGlobalOptions::*>(field.Ref);
}
// A boolean may be a member of TGlobalOptions or of TTestSettings. FieldJson and Set treat every
// field that is neither text nor boolean as a number.
bool IsBoolField(const TOptionField& field) {
  return std::holds_alternative<bool TGlobalOptions::*>(field.Ref) ||
         std::holds_alternative<bool TTestSettings::*>(field.Ref);
}

// The administrator password is never shown: only whether one is set.
constexpr std::string_view kAdminPasswordKey = "Unlock";
// Shown in place of a set administrator password. An unset one shows as empty, so the output tells
// only whether a password exists.
constexpr std::string_view kHiddenPassword = "***";

// The stored text is Windows-1251 and is converted to UTF-8 for output. The Unlock key is the one
// exception: it never reaches OptionText here.
std::string ShownText(const TGlobalOptions& options, const TOptionField& field) {
  if (field.Key == kAdminPasswordKey)
    return options.Unlock.empty() ? std::string() : std::string(kHiddenPassword);
  return Cp1251ToUtf8(OptionText(options, field));
}

// The JSON type follows the field's member type. Text becomes a string. A boolean is true only for
// the stored "1", so "0" becomes false. Any other field is parsed with std::stoll into a JSON
// number.
nlohmann::ordered_json FieldJson(const TGlobalOptions& options, const TOptionField& field) {
  if (IsTextField(field)) return ShownText(options, field);
  const std::string text = OptionText(options, field);
  if (IsBoolField(field)) return text == "1";
  return std::stoll(text);
}

int Show(Args& args, Context& ctx) {
  const bool asJson = args.TakeFlag("json");
  args.ExpectEnd();
  TGlobalOptions options;
  LoadOptions(options, SuiteFile(kOptionsFileName));
  if (asJson) {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    for (const auto& field : OptionFields())
      j[std::string(field.Section)][std::string(field.Key)] = FieldJson(options, field);
    ctx.out << j.dump(2) << "\n";
    return 0;
  }
  // Fields are printed in OptionFields order. A "[Section]" heading is written each time a field's
  // section differs from the one before, with a blank line before every heading but the first.
  std::string_view section;
  for (const auto& field : OptionFields()) {
    if (field.Section != section) {
      if (!section.empty()) ctx.out << "\n";
      section = field.Section;
      ctx.out << "[" << section << "]\n";
    }
    ctx.out << field.Key << "=" << ShownText(options, field) << "\n";
  }
  return 0;
}

int Set(Args& args, Context& ctx) {
  const std::vector<std::string> assignments = args.TakeRest();
  if (assignments.empty()) throw CliError("nothing to set (KEY=VALUE ...)");
  const std::string archive = SuiteFile(kOptionsFileName);
  TGlobalOptions options;
  LoadOptions(options, archive);
  // Every assignment is checked before anything is saved.
  for (const auto& a : assignments) {
    // eq == 0 refuses "=5", which has no name. An empty value, as in "Key=", is allowed through to
    // the checks below.
    const auto eq = a.find('=');
    if (eq == std::string::npos || eq == 0) throw CliError("expected KEY=VALUE, got '" + a + "'");
    const std::string name = a.substr(0, eq);
    std::string value = a.substr(eq + 1);
    // The name is split at its first dot: "A.B" gives section "A" and key "B". A name without a
    // dot gives an empty section and is left to FindOptionField.
    const auto dot = name.find('.');
    const std::string section = dot == std::string::npos ? "" : name.substr(0, dot);
    const std::string key = dot == std::string::npos ? name : name.substr(dot + 1);
    const TOptionField* field = FindOptionField(section, key);
    if (!field) throw CliError("no option '" + name + "' (see orvnet options show)");
    // A password typed on the command line stays in the shell's history and
    // in the process list.
    if (field->Key == kAdminPasswordKey)
      throw CliError(name +
                     ": the administrator password is not set here; orvnet init "
                     "--admin-password-stdin reads it from standard input");
    // The value is converted to Windows-1251 before the boolean and number checks, so they compare
    // the converted bytes. ASCII text such as "true" is the same in both encodings.
    if (!IsCp1251Representable(value))
      throw CliError(name + ": the value has characters Windows-1251 cannot hold");
    value = Utf8ToCp1251(value);
    const bool isText = IsTextField(*field);
    const bool isBool = IsBoolField(*field);
    if (isBool) {
      // The file keeps booleans as "1" and "0"; anything else is refused, not read as true.
      if (value == "true" || value == "1")
        value = "1";
      else if (value == "false" || value == "0")
        value = "0";
      else
        throw CliError(name + ": expected true, false, 1 or 0, got '" + a.substr(eq + 1) + "'");
    }
    // A CR or LF would break the value across lines of the stored text, so it is refused.
    if (value.find_first_of("\r\n") != std::string::npos)
      throw CliError(name + ": values are single lines");
    if (isText && field->Key == "StatisticFile" && value.empty())
      throw CliError(name + ": the statistics store needs a file name");
    // A number must parse as a 32-bit integer, then fit the width of its member, then pass the
    // per-key range that CheckValueRange holds.
    if (!isText) {
      std::int32_t n = 0;
      if (!ParseIniInteger(value, n))
        throw CliError(name + ": '" + a.substr(eq + 1) + "' is not a number");
      // Loading narrows silently; a value typed here is refused instead.
      const bool byteField = std::holds_alternative<std::uint8_t TGlobalOptions::*>(field->Ref);
      const bool wordField = std::holds_alternative<std::uint16_t TGlobalOptions::*>(field->Ref);
      // For example, 300 for a one-byte field is refused here rather than stored and cut down.
      if (byteField && (n < 0 || n > 255))
        throw CliError(name + ": " + std::to_string(n) + " is out of range (0 to 255)");
      if (wordField && (n < 0 || n > 65535))
        throw CliError(name + ": " + std::to_string(n) + " is out of range (0 to 65535)");
      CheckValueRange(field->Key, n, name);
    }
    // This changes only the options in memory. Nothing is saved until every assignment has passed,
    // so one bad assignment leaves the file unchanged.
    SetOptionText(options, *field, value);
  }
  if (!SaveOptions(options, archive)) throw CliError(archive + ": could not be written");
  ctx.out << "saved " << assignments.size() << " option(s) to " << archive << "\n";
  return 0;
}

// TakeHome runs before the action's own parsing, so its option is already gone when Show or Set
// calls ExpectEnd.
int Options(Args& args, Context& ctx) {
  TakeHome(args);
  const std::string action = args.TakePositional("action (show, set)");
  if (action == "show") return Show(args, ctx);
  if (action == "set") return Set(args, ctx);
  throw CliError("unknown options action '" + action + "'");
}

const Registrar registrar("options",
                          "options show [--json] | options set KEY=VALUE... [--home DIR]", Options);

}  // namespace
}  // namespace orv::cli
