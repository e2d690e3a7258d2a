// orvnet test copy-questions FROM TO --rows A-B: questions of one test
// appended to another, as the Editor's "Из теста" copies them.

#include "editing/CopyQuestions.h"
#include "model/Cp1251.h"
#include "model/IniText.h"
#include "model/TestUnit.h"
#include "orvnet/QuestionEditCommand.h"
#include "orvnet/SuiteHome.h"
#include "orvnet/TestPassword.h"

namespace orv::cli {
namespace {

// "A-B" or "A", 1-based; a range the source does not hold is refused with
// the rows it has.
std::pair<int, int> Rows(const std::string& text, int count, const std::string& from) {
  // With no dash the whole text is one number, giving the one-row range A-A.
  const std::size_t dash = text.find('-');
  std::int32_t a = 0;
  std::int32_t b = 0;
  // The comma expression copies a into b only after a parsed, so "5" gives (5, 5) and "3-7" gives
  // (3, 7).
  const bool parsed = dash == std::string::npos ? ParseIniInteger(text, a) && (b = a, true)
                                                : ParseIniInteger(text.substr(0, dash), a) &&
                                                      ParseIniInteger(text.substr(dash + 1), b);
  if (!parsed) throw CliError("--rows " + text + ": expected A-B, two question numbers");
  // Checked after parsing, so malformed text is reported even for an empty source.
  if (count == 0) throw CliError(from + ": the test has no questions");
  // With count 10, "4-12" is refused because 12 > 10, and "7-4" because B < A.
  if (a < 1 || b < a || b > count)
    throw CliError("--rows " + text + ": expected A-B with 1 <= A <= B <= " +
                   std::to_string(count) + " (the questions of " + from + ")");
  // Still 1-based; the caller subtracts 1 for CopyQuestions.
  return {a, b};
}

// The target password comes only from --to-password, with no standard-input form, converted to
// Windows-1251 as TakePassword does.
std::optional<std::string> TakeTargetPassword(Args& args) {
  const auto given = args.TakeOption("to-password");
  if (!given) return std::nullopt;
  if (!IsCp1251Representable(*given))
    throw CliError("--to-password: the password has characters Windows-1251 cannot hold");
  return Utf8ToCp1251(*given);
}

}  // namespace

int CopyQuestionsCommand(Args& args, Context& ctx) {
  TakeHome(args);
  const std::string from = args.TakePositional("test to copy from");
  const std::string to = args.TakePositional("test to copy to");
  const auto rows = args.TakeOption("rows");
  if (!rows) throw CliError("--rows A-B is required");
  const auto fromPassword = TakePassword(args);
  const auto toPassword = TakeTargetPassword(args);
  args.ExpectEnd();

  TZipTest source;
  // Disabled questions are counted too, so --rows refers to the same numbers in the source as the
  // listing does.
  source.ShowDisabled = true;  // numbered as "test show" numbers them
  OpenTestOrFail(source, from, GivenOrRememberedPassword(fromPassword, from));
  // The range is checked before the target is opened, so a bad --rows fails without touching the
  // target.
  const auto [a, b] = Rows(*rows, source.QuestCount(), from);
  TZipTest target;
  target.ShowDisabled = true;
  OpenTestOrFail(target, to, GivenOrRememberedPassword(toPassword, to));
  // Taken before copying, so the appended questions are numbered before+1 to before+Appended in
  // the message.
  const int before = target.QuestCount();

  const TCopyResult r = CopyQuestions(source, a - 1, b - 1, target);
  // A source question that failed to read means nothing was copied; its 0-based index is shown
  // 1-based.
  if (r.FailedQuestion >= 0)
    throw CliError(from + " question " + std::to_string(r.FailedQuestion + 1) + ": " +
                   ArchiveErrorText(r.Code, r.Detail) + "; nothing was copied");
  // No question appended and no source failure means the target itself could not be written.
  if (r.Appended == 0) throw CliError(to + ": " + ArchiveErrorText(r.Code, r.Detail));
  ctx.out << "copied questions " << a << " to " << b << " of " << from << " to " << to
          << " as questions " << before + 1 << " to " << before + r.Appended << "\n";
  // Some questions were appended but the result is not Ok: the copy is reported, then the error,
  // with exit code 1.
  if (!r.Ok()) {
    ctx.err << "orvnet: " << to << ": " << ArchiveErrorText(r.Code, r.Detail) << "\n";
    return 1;
  }
  return 0;
}

}  // namespace orv::cli
