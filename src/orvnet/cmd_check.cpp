// orvnet test check TEST.ts2 [--password P | --password-stdin] [--json] [--home DIR]
//
// Before an exam: for every question, whether its right answer scores 1 when
// judged as a test-taker's answer, and whether any answer can. Exit code 1
// when a question needs the author.

#include <cstdio>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>

#include "model/Cp1251.h"
#include "model/FileLock.h"
#include "model/TestToolsUnit.h"
#include "model/TestUnit.h"
#include "orvnet/Command.h"
#include "orvnet/QuestionJson.h"
#include "orvnet/SuiteHome.h"
#include "orvnet/TestCheckCommand.h"
#include "orvnet/TestPassword.h"
#include "session/TestCheck.h"
#include "settings/GlobalOptionsUnit.h"
#include "settings/SuiteFolder.h"

namespace orv::cli {
namespace {

std::string ScoreText(long double score) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3Lg", score);
  return buf;
}

}  // namespace

int CheckTestCommand(Args& args, Context& ctx) {
  TakeHome(args);
  const bool asJson = args.TakeFlag("json");
  const auto password = TakePassword(args);
  const std::string file = args.TakePositional("test file");
  args.ExpectEnd();

  TGlobalOptions options;
  LoadOptions(options, SuiteFile(kOptionsFileName));
  TZipTest test;
  test.SetTempBase(options.TmpDir);
  const std::string pass = GivenOrRememberedPassword(password, file);
  OpenTestOrFail(test, file, pass);

  // Every entry read whole (inflated, CRC checked): a damaged attachment is
  // found here, before an attempt would show its question without it.
  std::map<std::string, std::string> damaged;
  for (const auto& d : test.VerifyEntries()) damaged[d.Name] = d.Detail;
  const int count = test.QuestCount();
  const std::string caption = Cp1251ToUtf8(test.GetCaption());

  // Each question is told as soon as it is checked: a test of tens of
  // thousands of questions is never held whole.
  std::optional<TJsonArrayWriter> jsonOut;
  if (asJson)
    jsonOut.emplace(
        ctx.out,
        nlohmann::ordered_json{{"test", caption}, {"questions", nlohmann::ordered_json::array()}});
  else
    ctx.out << "test: " << caption << " (" << count << " questions)\n";
  std::vector<int> problems;
  test.ReadQuestions(0, count, [&](int i, TTestQuestion& q) {
    TQuestionCheck c;
    if (test.LastError() != 0) {
      c.Readable = false;
      c.Problem = "cannot be read: " + ArchiveErrorText(test.LastError(), test.LastErrorDetail());
    } else {
      c = CheckQuestion(q);
      std::vector<std::string> attachments{q.AttachFile};
      for (const auto& a : q.Answers) attachments.push_back(a.AttachFile);
      for (const auto& name : attachments) {
        const auto found = damaged.find(name);
        if (found == damaged.end()) continue;
        c.Problem += (c.Problem.empty() ? "" : "; ") +
                     ("attachment " + name + " is damaged: " + found->second);
        damaged.erase(found);
      }
    }
    damaged.erase(test.QuestionName(i));
    c.Number = i + 1;
    if (!c.Problem.empty()) problems.push_back(c.Number);
    if (jsonOut) {
      nlohmann::ordered_json j;
      j["number"] = c.Number;
      j["readable"] = c.Readable;
      if (c.Readable) {
        j["QuestType"] = c.QuestType;
        j["bestAnswer"] = Cp1251ToUtf8(c.BestAnswer);
        j["bestScore"] = static_cast<double>(c.BestScore);
        j["canReachOne"] = c.CanReachOne;
        j["everyAnswerRight"] = c.EveryAnswerRight;
      }
      j["problem"] = c.Problem;
      jsonOut->Add(j);
      return true;
    }
    ctx.out << "question " << c.Number << ": ";
    if (!c.Readable) {
      ctx.out << c.Problem << "\n";
      return true;
    }
    ctx.out << "best answer scores " << ScoreText(c.BestScore)
            << (c.CanReachOne ? ", score 1 reachable" : ", score 1 NOT reachable");
    if (!c.Problem.empty()) ctx.out << " -- " << c.Problem;
    if (c.EveryAnswerRight) ctx.out << " (note: every answer scores 1)";
    ctx.out << "\n";
    return true;
  });
  // Damaged entries no question names (the index, the settings, leftovers).
  for (const auto& [name, detail] : damaged)
    ctx.err << "warning: entry " << name << " is damaged: " << detail << "\n";

  // Copies of the file kept when it was found damaged (a change cut short):
  // the author decides whether anything in them is still wanted.
  std::vector<std::string> copies;
  for (const auto& copy : DamagedCopiesOf(file)) copies.push_back(copy.string());
  if (jsonOut) {
    jsonOut->End({{"problems", problems}, {"damagedCopies", copies}});
  } else {
    for (const auto& copy : copies)
      ctx.out << "kept copy of the test from when it was found damaged: " << copy << "\n";
    if (problems.empty()) {
      ctx.out << "all questions can be answered right\n";
    } else {
      ctx.out << "questions to look at:";
      for (int n : problems) ctx.out << " " << n;
      ctx.out << "\n";
    }
  }
  return problems.empty() && damaged.empty() ? 0 : 1;
}

}  // namespace orv::cli
