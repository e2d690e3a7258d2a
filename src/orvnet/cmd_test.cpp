// orvnet test new|show|add|settings|repack|extract: test archives (".ts2")
// through TZipTest, as the editor and the testers use them.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>

#include "model/ConstantsUnit.h"
#include "model/Cp1251.h"
#include "model/IniText.h"
#include "model/TestToolsUnit.h"
#include "model/TestUnit.h"
#include "model/UtilsUnit.h"
#include "orvnet/Command.h"
#include "orvnet/ConvertCommand.h"
#include "orvnet/ExchangeCommand.h"
#include "orvnet/JsonInput.h"
#include "orvnet/PackCommand.h"
#include "orvnet/PropsCommand.h"
#include "orvnet/QuestionEditCommand.h"
#include "orvnet/QuestionJson.h"
#include "orvnet/TestCheckCommand.h"
#include "orvnet/TestListCommand.h"
#include "orvnet/TestPassword.h"
#include "orvnet/TestSettingsArgs.h"
#include "orvnet/ValueRanges.h"

namespace orv::cli {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

// The Russian text of the test archive's error, then what exactly failed.
[[noreturn]] void Fail(const std::string& file, const TZipTest& zt, std::uint8_t code = zeNone) {
  // A code other than zeNone replaces the archive's last error, for calls that only return false;
  // for example CreateNew failing is reported as zeReadWrite.
  throw CliError(file + ": " +
                 ArchiveErrorText(code == zeNone ? zt.LastError() : code, zt.LastErrorDetail()));
}

// No password given becomes the empty string, which every action passes on as the test's password.
std::string Password(Args& args) {
  return TakePassword(args).value_or("");
}

// Opens a test the way the editor does: disabled questions listed too.
void OpenTest(TZipTest& zt, const std::string& file, const std::string& password) {
  // Set before the open, so the question count and the indexes used by Show and Add include
  // disabled questions.
  zt.ShowDisabled = true;
  OpenTestOrFail(zt, file, password);
}

// The title and comment are checked before any file is touched: the title must be given, not blank
// and held by Windows-1251, and an existing file is replaced only with --force.
int New(Args& args, Context& ctx) {
  const std::string file = args.TakePositional("test file");
  const auto title = args.TakeOption("title");
  if (!title) throw CliError("--title is required");
  // A title made only of spaces, tabs or line breaks counts as empty.
  if (title->find_first_not_of(" \t\r\n") == std::string::npos)
    throw CliError("--title: a test needs a title that is not empty");
  if (!IsCp1251Representable(*title))
    throw CliError("--title: the title has characters Windows-1251 cannot hold");
  const auto comment = args.TakeOption("comment");
  if (comment && !IsCp1251Representable(*comment))
    throw CliError("--comment: the comment has characters Windows-1251 cannot hold");
  const std::string password = Password(args);
  const bool force = args.TakeFlag("force");
  args.ExpectEnd();
  std::error_code ec;
  if (fs::is_directory(file, ec)) throw CliError(file + ": is a folder");
  // A test holds an author's work: replacing one is asked for, never assumed.
  if (fs::exists(fs::symlink_status(file, ec)) && !force)
    throw CliError(file + ": the file exists; --force replaces it with an empty test");
  TZipTest zt;
  // The empty archive is written, then opened again so the caption and comment can be set; a
  // failed open reports the archive's own error, the other steps report zeReadWrite.
  if (!zt.CreateNew(file, password)) Fail(file, zt, zeReadWrite);
  if (!zt.Open(file, password)) Fail(file, zt);
  if (!zt.SetCaption(Utf8ToCp1251(*title))) Fail(file, zt, zeReadWrite);
  // Converted to Windows-1251 with its line breaks encoded, the reverse of what Show decodes when
  // it prints TestInfo.
  if (comment && !zt.SetTestInfo(EncodeLineBreaks(Utf8ToCp1251(*comment))))
    Fail(file, zt, zeReadWrite);
  ctx.out << "created " << file << "\n";
  return 0;
}

int Show(Args& args, Context& ctx) {
  const std::string file = args.TakePositional("test file");
  const std::string password = Password(args);
  const bool asJson = args.TakeFlag("json");
  args.ExpectEnd();
  TZipTest zt;
  OpenTest(zt, file, password);
  TTestSettings settings;
  zt.ReadSettings(settings);
  const std::string caption = Cp1251ToUtf8(zt.GetCaption());
  // The count is read once, before any question, and bounds the reading below.
  const int count = zt.QuestCount();
  // Question by question, each printed as soon as it is read: a test of
  // tens of thousands of questions is never held whole, nor its JSON.
  const auto eachQuestion = [&](const std::function<void(int, const TTestQuestion&)>& put) {
    // Called for each question in turn; the first question that fails stops the command with its
    // number counted from 1, so a failure at index 2 reads as question 3. Returning true goes on
    // to the next.
    zt.ReadQuestions(0, count, [&](int i, TTestQuestion& q) {
      if (zt.LastError() != zeNone) Fail(file + " question " + std::to_string(i + 1), zt);
      put(i, q);
      return true;
    });
  };
  if (asJson) {
    // The head fields are written with an empty Questions array; each question then goes through
    // out.Add, and End finishes the output.
    TJsonArrayWriter out(ctx.out, {{"Caption", caption},
                                   {"TestInfo", Cp1251ToUtf8(DecodeLineBreaks(zt.GetTestInfo()))},
                                   {"PackLevel", zt.GetPackLevel()},
                                   {"TestSettings", SettingsToJson(settings)},
                                   {"Questions", json::array()}});
    eachQuestion([&](int i, const TTestQuestion& q) {
      json j = QuestionToJson(q);
      // Whether a question is enabled comes from the archive, not from the question; Add reads the
      // same key back through QuestionEnabledFromJson.
      j["Enabled"] = zt.IsQuestionEnabled(i);
      out.Add(j);
    });
    out.End();
    return 0;
  }
  // The text form decodes line breaks with DecodeLineBreaksLF, the JSON form with
  // DecodeLineBreaks.
  ctx.out << "Caption: " << caption
          << "\nTestInfo: " << Cp1251ToUtf8(DecodeLineBreaksLF(zt.GetTestInfo()))
          << "\nPackLevel: " << zt.GetPackLevel() << "\nTestSettings:\n";
  std::istringstream lines(SettingsToText(settings));
  // Each settings line indented by two spaces under its heading.
  for (std::string line; std::getline(lines, line);) ctx.out << "  " << line << "\n";
  ctx.out << "Questions: " << count << "\n";
  eachQuestion([&](int i, const TTestQuestion& q) {
    // Questions numbered from 1, with disabled ones marked.
    ctx.out << "\n#" << i + 1 << " " << zt.QuestionName(i)
            << (zt.IsQuestionEnabled(i) ? "" : " (disabled)") << "\n"
            << QuestionToText(q);
  });
  return 0;
}

// The JSON file is read and checked, and its attachments found, before the test is opened, so a
// bad question leaves the test unchanged.
int Add(Args& args, Context& ctx) {
  const std::string file = args.TakePositional("test file");
  const std::string jsonFile = args.TakePositional("question JSON file");
  const std::string password = Password(args);
  const auto position = args.TakeOption("position");
  args.ExpectEnd();
  const nlohmann::json j = ReadJsonFile(jsonFile);
  TTestQuestion q;
  bool enabled = true;
  try {
    q = QuestionFromJson(j);
    enabled = QuestionEnabledFromJson(j);
  } catch (const CliError& e) {
    // The JSON file's name is put before the reason so the message says which file failed.
    throw CliError(jsonFile + ": " + e.what());
  }
  // Attachment paths are taken relative to the JSON file's folder.
  const fs::path base = fs::path(jsonFile).parent_path();
  const auto resolve = [&](std::string& attach) {
    // Empty and kNoAttachFile both mean no attachment and are stored as kNoAttachFile.
    if (attach.empty() || attach == kNoAttachFile) {
      attach = std::string(kNoAttachFile);
      return;
    }
    fs::path p(attach);
    // Only relative paths are joined to the JSON file's folder: with the JSON in q/one.json,
    // img.png becomes q/img.png, while an absolute path is kept as given.
    if (p.is_relative()) p = base / p;
    std::error_code ec;
    // A missing attachment fails now, before the test is opened.
    if (!fs::is_regular_file(p, ec)) throw CliError(attach + ": attachment file not found");
    attach = p.string();
  };
  resolve(q.AttachFile);
  for (TTestAnswer& a : q.Answers) resolve(a.AttachFile);

  TZipTest zt;
  int at = 0;
  // Another program may change the test between its open and this change:
  // the change is then made again on the test as it is (a few times).
  for (int attempt = 1;; ++attempt) {
    OpenTest(zt, file, password);
    if (position) {
      std::int32_t n = 0;
      // Places run from 0 to the question count inclusive: with 5 questions, 0 puts the new one
      // first, 5 puts it last and 6 is refused.
      if (!ParseIniInteger(*position, n) || n < 0 || n > zt.QuestCount())
        throw CliError("--position: expected 0 to " + std::to_string(zt.QuestCount()) +
                       " (the place among the test's questions)");
      at = n;
      zt.InsertQuestion(q, at);
    } else {
      zt.AddQuestion(q);  // at the end as the test is when the change is made
      at = zt.QuestCount() - 1;
    }
    if (zt.LastError() == zeNone) break;
    // Any other error, or a race on the third try, ends the command.
    if (!zt.LastChangeRaced() || attempt == 3) Fail(file, zt);
  }
  // Disabling is a second change made after the question is in, at the index found above, and is
  // not retried.
  if (!enabled) {
    zt.SetQuestionEnabled(at, false);
    if (zt.LastError() != zeNone) Fail(file, zt);
  }
  // Shown counted from 1.
  ctx.out << "added question " << at + 1 << " of " << zt.QuestCount() << "\n";
  return 0;
}

// Without pairs the settings are only printed; with pairs they are applied in order, so a later
// pair for the same key wins, and then written.
int Settings(Args& args, Context& ctx) {
  const std::string file = args.TakePositional("test file");
  const std::string password = Password(args);
  // TakeRest refuses any argument left that starts with "--", so a misspelled option is not taken
  // as a pair.
  const std::vector<std::string> pairs = args.TakeRest();
  TZipTest zt;
  OpenTest(zt, file, password);
  TTestSettings s;
  zt.ReadSettings(s);
  if (!pairs.empty()) {
    for (const std::string& pair : pairs) ApplySetting(s, pair);
    zt.WriteSettings(s);
    if (zt.LastError() != zeNone) Fail(file, zt);
    // Read again after writing, so the printout shows what the test now holds.
    zt.ReadSettings(s);
  }
  ctx.out << SettingsToText(s);
  return 0;
}

int Repack(Args& args, Context& ctx) {
  const std::string file = args.TakePositional("test file");
  const auto level = args.TakeOption("level");
  if (!level) throw CliError("--level is required");
  std::int32_t n = 0;
  // Levels 0 to 9 only; anything else, or text that is not a number, is refused.
  if (!ParseIniInteger(*level, n) || n < 0 || n > 9) throw CliError("--level: expected 0 to 9");
  const std::string password = Password(args);
  const auto newPassword = args.TakeOption("new-password");
  if (newPassword && !IsCp1251Representable(*newPassword))
    throw CliError("--new-password: the password has characters Windows-1251 cannot hold");
  args.ExpectEnd();
  TZipTest zt;
  OpenTest(zt, file, password);
  // Without --new-password the current password is kept.
  if (!zt.Repack(newPassword ? Utf8ToCp1251(*newPassword) : password, n)) Fail(file, zt);
  ctx.out << "repacked " << file << " at level " << n << ", " << zt.ArchiveSize() << " bytes\n";
  return 0;
}

int Extract(Args& args, Context& ctx) {
  const std::string file = args.TakePositional("test file");
  const std::string folder = args.TakePositional("folder");
  const std::string password = Password(args);
  args.ExpectEnd();
  TZipTest zt;
  OpenTest(zt, file, password);
  std::error_code ec;
  // An error creating the folder is not checked here; only whether a folder then exists decides,
  // so an existing folder is accepted.
  fs::create_directories(folder, ec);
  if (!fs::is_directory(folder, ec)) throw CliError(folder + ": cannot create the folder");
  zt.ExtractAttachmentsTo(folder);
  if (zt.LastError() != zeNone) Fail(file, zt);
  ctx.out << "extracted the attachments into " << folder << "\n";
  return 0;
}

int Test(Args& args, Context& ctx) {
  // The action is the first argument not starting with "--"; everything else is left for the
  // action to take.
  const std::string action = args.TakePositional(
      "action (new, show, add, settings, repack, extract, check, export, "
      "import, convert, props, list, question, copy-questions, pack, unpack)");
  if (action == "new") return New(args, ctx);
  if (action == "show") return Show(args, ctx);
  if (action == "add") return Add(args, ctx);
  if (action == "settings") return Settings(args, ctx);
  if (action == "repack") return Repack(args, ctx);
  if (action == "extract") return Extract(args, ctx);
  if (action == "check") return CheckTestCommand(args, ctx);
  if (action == "export") return ExportTestCommand(args, ctx);
  if (action == "import") return ImportTestCommand(args, ctx);
  if (action == "convert") return ConvertTestCommand(args, ctx);
  if (action == "props") return TestPropsCommand(args, ctx);
  if (action == "list") return TestListCommand(args, ctx);
  if (action == "question") return TestQuestionCommand(args, ctx);
  if (action == "copy-questions") return CopyQuestionsCommand(args, ctx);
  if (action == "pack") return PackTestCommand(args, ctx);
  if (action == "unpack") return UnpackTestCommand(args, ctx);
  throw CliError("unknown test action '" + action + "'");
}

// The usage lists the six actions defined here, then the usage texts of the other actions in the
// order they are dispatched.
const Registrar registrar(
    "test",
    "test new FILE --title T [--comment C] [--password P] [--force]   (--force replaces an "
    "existing file)\n"
    "  test show FILE [PASSWORD] [--json]\n"
    "  test add FILE QUESTION.json [PASSWORD] [--position N]   (attachment paths relative to "
    "the JSON file)\n"
    "  test settings FILE [PASSWORD] [KEY=VALUE ...]\n"
    "  test repack FILE --level N [PASSWORD] [--new-password Q]\n"
    "  test extract FILE FOLDER [PASSWORD]\n" +
        std::string(kCheckTestUsage) + "\n" + kExchangeUsage + "\n" + kConvertUsage + "\n" +
        kPropsUsage + "\n" + kTestListUsage + "\n" + kQuestionEditUsage + "\n" +
        kCopyQuestionsUsage + "\n" + kPackUsage +
        "\n  (PASSWORD: --password P, or --password-stdin to read it from standard input)",
    Test);

}  // namespace
}  // namespace orv::cli
