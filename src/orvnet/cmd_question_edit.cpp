// orvnet test question FILE show|replace|move|enable|disable|delete N ...:
// one question of a test, edited in place through TZipTest as the question
// editor does it.

#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>

#include "model/ConstantsUnit.h"
#include "model/IniText.h"
#include "model/TestUnit.h"
#include "orvnet/JsonInput.h"
#include "orvnet/QuestionEditCommand.h"
#include "orvnet/QuestionJson.h"
#include "orvnet/TestPassword.h"

namespace orv::cli {
namespace {

namespace fs = std::filesystem;

[[noreturn]] void Fail(const std::string& what, const TZipTest& zt) {
  throw CliError(what + ": " + ArchiveErrorText(zt.LastError(), zt.LastErrorDetail()));
}

// A question number of the test (1-based) from the command line; `what` names
// the argument in the message.
int QuestionNumber(const std::string& text, int count, const std::string& what) {
  std::int32_t n = 0;
  if (count == 0) throw CliError(what + " " + text + ": the test has no questions");
  if (!ParseIniInteger(text, n) || n < 1 || n > count)
    throw CliError(what + " " + text + ": expected 1 to " + std::to_string(count) +
                   " (the test's questions)");
  return n;
}

// The question of a JSON file, read and checked whole before the test is
// touched. Attachment paths are taken relative to the JSON file's folder; a
// bare name among `ownEntries` (the attachments the question has now, as
// "show --json" prints them) keeps that attachment.
TTestQuestion ReadQuestionJson(const std::string& jsonFile, const std::set<std::string>& ownEntries,
                               bool& enabled, bool& enabledGiven) {
  const nlohmann::json j = ReadJsonFile(jsonFile);
  TTestQuestion q;
  try {
    q = QuestionFromJson(j);
    enabled = QuestionEnabledFromJson(j);
  } catch (const CliError& e) {
    throw CliError(jsonFile + ": " + e.what());
  }
  enabledGiven = j.contains("Enabled");
  const fs::path base = fs::path(jsonFile).parent_path();
  const auto resolve = [&](std::string& attach) {
    if (attach.empty() || attach == kNoAttachFile) {
      attach = std::string(kNoAttachFile);
      return;
    }
    if (ownEntries.count(attach)) return;
    fs::path p(attach);
    if (p.is_relative()) p = base / p;
    std::error_code ec;
    if (!fs::is_regular_file(p, ec))
      throw CliError(jsonFile + ": " + attach + ": attachment file not found");
    attach = p.string();
  };
  resolve(q.AttachFile);
  for (TTestAnswer& a : q.Answers) resolve(a.AttachFile);
  return q;
}

int TestQuestion(Args& args, Context& ctx) {
  const std::string file = args.TakePositional("test file");
  const std::string action =
      args.TakePositional("question action (show, replace, move, enable, disable, delete)");
  const std::string password = TakePassword(args).value_or("");
  if (action != "show" && action != "replace" && action != "move" && action != "enable" &&
      action != "disable" && action != "delete")
    throw CliError("unknown question action '" + action + "'");
  const bool asJson = action == "show" && args.TakeFlag("json");
  const std::string number = args.TakePositional("question number");
  std::string second;
  if (action == "replace") second = args.TakePositional("question JSON file");
  if (action == "move") second = args.TakePositional("new place of the question");
  args.ExpectEnd();

  TZipTest zt;
  zt.ShowDisabled = true;
  OpenTestOrFail(zt, file, password);
  const int n = QuestionNumber(number, zt.QuestCount(), "question");
  const int index = n - 1;
  const std::string where = file + " question " + std::to_string(n);

  if (action == "show") {
    TTestQuestion q;
    zt.ReadQuestion(index, q);
    if (zt.LastError() != zeNone) Fail(where, zt);
    if (asJson) {
      nlohmann::ordered_json j = QuestionToJson(q);
      j["Enabled"] = zt.IsQuestionEnabled(index);
      ctx.out << j.dump(2) << "\n";
    } else {
      ctx.out << "#" << n << " " << zt.QuestionName(index)
              << (zt.IsQuestionEnabled(index) ? "" : " (disabled)") << "\n"
              << QuestionToText(q);
    }
    return 0;
  }
  if (action == "replace") {
    // The attachments the question has now: a JSON that names them by their
    // entries (as show --json prints them) keeps them.
    TTestQuestion old;
    zt.ReadQuestion(index, old);
    std::set<std::string> own;
    if (zt.LastError() == zeNone) {
      own.insert(old.AttachFile);
      for (const TTestAnswer& a : old.Answers) own.insert(a.AttachFile);
      own.erase(std::string(kNoAttachFile));
    }
    bool enabled = true;
    bool enabledGiven = false;
    TTestQuestion q = ReadQuestionJson(second, own, enabled, enabledGiven);
    zt.WriteQuestion(index, std::move(q));
    if (zt.LastError() != zeNone) Fail(where, zt);
    if (enabledGiven && enabled != zt.IsQuestionEnabled(index)) {
      zt.SetQuestionEnabled(index, enabled);
      if (zt.LastError() != zeNone) Fail(where, zt);
    }
    ctx.out << "replaced question " << n << " of " << zt.QuestCount() << "\n";
    return 0;
  }
  if (action == "move") {
    const int to = QuestionNumber(second, zt.QuestCount(), "new place");
    zt.MoveQuestion(index, to - 1);
    // The numbers are the test's as it is: when another program changed it
    // since the open, the move is made again on the test read anew.
    for (int attempt = 1; zt.LastChangeRaced() && attempt < 3; ++attempt) {
      OpenTestOrFail(zt, file, password);
      QuestionNumber(number, zt.QuestCount(), "question");
      QuestionNumber(second, zt.QuestCount(), "new place");
      zt.MoveQuestion(index, to - 1);
    }
    if (zt.LastError() != zeNone) Fail(where, zt);
    ctx.out << "moved question " << n << " to " << to << "\n";
    return 0;
  }
  if (action == "delete") {
    zt.DeleteQuestion(index);
    if (zt.LastError() != zeNone) Fail(where, zt);
    ctx.out << "deleted question " << n << ", " << zt.QuestCount() << " left\n";
    return 0;
  }
  const bool enable = action == "enable";
  zt.SetQuestionEnabled(index, enable);
  if (zt.LastError() != zeNone) Fail(where, zt);
  ctx.out << (enable ? "enabled" : "disabled") << " question " << n << "\n";
  return 0;
}

}  // namespace

int TestQuestionCommand(Args& args, Context& ctx) {
  return TestQuestion(args, ctx);
}

}  // namespace orv::cli
