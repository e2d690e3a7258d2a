// orvnet test props FILE [--title T] [--comment C] [--rename NAME]
//                        [--password-stdin] [--keep-password]
//                        [--settings KEY=VALUE ...] [--json] [--home DIR]
//
// A test's properties as the Editor's properties dialog shows and changes
// them, through the same code: the test is opened with the password the
// keeper remembers, and a new password reaches the keeper only once the test
// was repacked with it.

#include <filesystem>
#include <nlohmann/json.hpp>

#include "editing/TestProperties.h"
#include "model/Cp1251.h"
#include "model/TestUnit.h"
#include "model/UtilsUnit.h"
#include "orvnet/JsonInput.h"
#include "orvnet/PropsCommand.h"
#include "orvnet/SuiteHome.h"
#include "orvnet/TestPassword.h"
#include "orvnet/TestSettingsArgs.h"
#include "settings/GlobalOptionsUnit.h"
#include "settings/PassKeeperUnit.h"
#include "settings/SuiteFolder.h"

namespace orv::cli {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

// Converts option text to Windows-1251, refusing text the code page cannot hold and naming the
// option in the message.
std::string Cp1251Of(const std::string& utf8, const char* option) {
  if (!IsCp1251Representable(utf8))
    throw CliError(std::string(option) + ": the text has characters Windows-1251 cannot hold");
  return Utf8ToCp1251(utf8);
}

// RemoveCR runs first and then a CR is put before each LF. So "a\nb" and "a\r\nb" both become
// "a\r\nb", with no doubled CR.
std::string CrLf(const std::string& text) {
  std::string out;
  for (char c : RemoveCR(text)) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// A locked test gives null for the comment, question count and settings in JSON, and the text form
// leaves them out.
void Print(const TTestProperties& props, bool asJson, Context& ctx) {
  const TPropertiesView& v = props.View();
  const char* password = props.PasswordPresent() ? "present" : "absent";
  if (asJson) {
    // PasswordKept is true only when the test is open, has a password, and that password is in the
    // keeper.
    json out{{"TestFileName", props.FullFileName()},
             {"Caption", Cp1251ToUtf8(v.Title)},
             {"Locked", v.Locked},
             {"TestInfo", v.Locked ? json(nullptr) : json(Cp1251ToUtf8(v.Comment))},
             {"FileSize", v.Size},
             {"TestQuestCount", v.Locked ? json(nullptr) : json(v.QuestCount)},
             {"CompressionRatio", v.Compression},
             {"Password", password},
             {"PasswordKept", !v.Locked && props.PasswordPresent() && props.PasswordKept()},
             {"TestSettings", v.Locked ? json(nullptr) : SettingsToJson(v.Settings)}};
    ctx.out << out.dump(2) << "\n";
    return;
  }
  ctx.out << "file: " << props.FullFileName() << "\n"
          << "title: " << Cp1251ToUtf8(v.Title) << "\n";
  if (v.Locked) {
    ctx.out << "locked: no password is known (orvnet keeper set); comment, questions and "
               "settings unavailable\n";
  } else {
    // The comment goes through EncodeLineBreaks before conversion, so that it is printed on the
    // single "comment:" line.
    ctx.out << "comment: " << Cp1251ToUtf8(EncodeLineBreaks(v.Comment)) << "\n"
            << "questions: " << v.QuestCount << "\n";
  }
  ctx.out << "size: " << v.Size << " bytes\n"
          << "compression: " << v.Compression << " %\n"
          << "password: " << password
          << (props.PasswordPresent() && !v.Locked && !props.PasswordKept() ? " (not remembered)"
                                                                            : "")
          << "\n";
  if (!v.Locked) ctx.out << SettingsToText(v.Settings);
}

}  // namespace

int TestPropsCommand(Args& args, Context& ctx) {
  TakeHome(args);
  const std::string file = args.TakePositional("test file");
  const auto title = args.TakeOption("title");
  const auto comment = args.TakeOption("comment");
  const auto rename = args.TakeOption("rename");
  const bool newPassword = args.TakeFlag("password-stdin");
  const bool keepPassword = args.TakeFlag("keep-password");
  const bool asJson = args.TakeFlag("json");
  std::vector<std::string> settings;
  while (auto pair = args.TakeOption("settings")) settings.push_back(*pair);
  // The pairs may also follow the first --settings as arguments of their own.
  for (const std::string& rest : args.TakeRest()) {
    // Arguments left after the options must each contain '=': "--settings A=1 B=2" gives both
    // pairs, and a bare word is refused.
    if (rest.find('=') == std::string::npos) throw CliError("unexpected argument '" + rest + "'");
    settings.push_back(rest);
  }
  // An empty first pair, as from --settings "", is refused.
  if (!settings.empty() && settings.front().empty()) throw CliError("--settings needs KEY=VALUE");

  RequireInputFile(file, "a test");
  TGlobalOptions options;
  LoadOptions(options, SuiteFile(kOptionsFileName));
  TZipTest test;
  test.SetTempBase(options.TmpDir);
  // The pack level from the suite options applies when the test is repacked by Apply.
  test.SetPackLevel(options.DefPackLevel);
  TPassesKeeper keeper(SuiteFile(kKeeperFileName), TPassesKeeper::Writable,
                       SuiteFile(kOptionsFileName));
  TTestProperties props(test, keeper);
  // The test is opened with the keeper's remembered password. Staying locked for lack of a
  // password (zeNoPassword) is accepted; any other open error stops here.
  const TPropertiesView& view = props.Load(file);
  if (view.Locked && view.OpenError != zeNoPassword)
    throw CliError(file + ": " + ArchiveErrorText(view.OpenError, view.OpenErrorDetail));

  // With no change requested, the properties are only printed. --keep-password is refused on its
  // own because it affects only a new password.
  const bool changes = title || comment || rename || newPassword || !settings.empty();
  if (!changes) {
    if (keepPassword) throw CliError("--keep-password goes with --password-stdin");
    Print(props, asJson, ctx);
    return 0;
  }
  // Comment, settings and password need the test's contents open, so a locked test allows only a
  // new title or file name.
  if (view.Locked && (comment || newPassword || !settings.empty()))
    throw CliError(file +
                   ": the test is protected and no password is known: only --title and --rename "
                   "can change it (orvnet keeper set remembers its password)");

  TPropertiesEdits edits;
  // Every field of edits is filled: an option not given keeps the loaded value. Settings are set
  // only when the test is open.
  edits.FileName = rename ? *rename : view.FileName;
  edits.Title = title ? Cp1251Of(*title, "--title") : view.Title;
  edits.Comment = comment ? Cp1251Of(CrLf(*comment), "--comment") : view.Comment;
  if (!view.Locked) {
    TTestSettings s = view.Settings;
    // Pairs are applied in order, so a later pair for the same key overrides an earlier one.
    for (const std::string& pair : settings) ApplySetting(s, pair);
    edits.Settings = s;
  }
  // A new password is held as pending and is kept only with --keep-password. Without a new
  // password, the current one stays kept or not kept as it was.
  if (newPassword) {
    const std::string typed = ReadPasswordFromStdin();
    props.SetPendingPassword(Cp1251Of(typed, "the password"));
    edits.SavePassword = keepPassword;
  } else {
    edits.SavePassword = props.PasswordKept();
  }
  const TApplyResult r = props.Apply(edits);
  // What was applied before a failure is kept, and so is the keeper's part.
  if (props.Applied() && !keeper.Save())
    ctx.err << "warning: " << keeper.FileName() << " could not be written\n";
  if (!r.Ok())
    throw CliError(Cp1251ToUtf8(r.Message) + (r.Detail.empty() ? "" : " (" + r.Detail + ")"));
  // The note is printed when a new password was given without --keep-password, is no longer
  // pending, and the keeper still reports a remembered password.
  if (newPassword && !props.PendingPassword() && !keepPassword &&
      !props.RememberedPassword().empty())
    ctx.err << "note: the new password is not remembered (--keep-password remembers it); "
               "keep it, or the test cannot be opened without it\n";
  if (!asJson) ctx.out << "changed " << props.FullFileName() << "\n";
  // The properties are printed again as they stand after the changes.
  Print(props, asJson, ctx);
  return 0;
}

}  // namespace orv::cli
