// orvnet question show FILE.QST [--json]

#include <fstream>
#include <iterator>

#include "model/QuestionFile.h"
#include "orvnet/Command.h"
#include "orvnet/JsonInput.h"
#include "orvnet/QuestionJson.h"

namespace orv::cli {
namespace {

// The action is checked before anything else, so an unknown action is reported even when other
// arguments are wrong.
int Question(Args& args, Context& ctx) {
  const std::string action = args.TakePositional("action (show)");
  if (action != "show") throw CliError("unknown question action '" + action + "'");
  const bool asJson = args.TakeFlag("json");
  const std::string file = args.TakePositional("question file");
  args.ExpectEnd();

  RequireInputFile(file, "a question file");
  TTestQuestion q;
  // The whole question is read into q. A read that fails is reported as a damaged or truncated
  // file, and nothing is printed.
  if (!ReadQuestionFile(file, q))
    throw CliError(file + ": not a readable question file (truncated or damaged)");
  // Output is either indented JSON or the plain text form of the same question.
  if (asJson)
    ctx.out << QuestionToJson(q).dump(2) << "\n";
  else
    ctx.out << QuestionToText(q);
  return 0;
}

const Registrar registrar("question", "question show FILE.QST [--json]", Question);

}  // namespace
}  // namespace orv::cli
