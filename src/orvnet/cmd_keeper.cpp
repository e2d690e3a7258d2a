// orvnet keeper set TEST | keeper forget TEST | keeper list   (all with [--home DIR])
//
// The remembered test passwords of the suite folder ("kptank.bin"), written
// as the editor writes them, so that the testers and the server open
// protected tests without asking.

#include <filesystem>

#include "model/Cp1251.h"
#include "model/TestUnit.h"
#include "model/UtilsUnit.h"
#include "orvnet/Command.h"
#include "orvnet/JsonInput.h"
#include "orvnet/SuiteHome.h"
#include "orvnet/TestPassword.h"
#include "settings/GlobalOptionsUnit.h"
#include "settings/PassKeeperUnit.h"
#include "settings/SuiteFolder.h"

namespace orv::cli {
namespace {

void NoteMissingProgId(Context& ctx) {
  if (ReadProgID(SuiteFile(kOptionsFileName)).empty())
    ctx.err << "note: the suite has no installation identifier yet; the keeper is written for "
               "it, so one made later (orvnet progid --new) leaves these passwords unread\n";
}

// The password comes from standard input only, so that it is never seen in
// the list of processes. It is remembered only when it opens the test.
int Set(Args& args, Context& ctx) {
  const std::string file = args.TakePositional("test file");
  args.ExpectEnd();
  const std::string utf8 = ReadPasswordFromStdin();
  if (utf8.empty()) throw CliError("the password is empty: nothing to remember");
  if (!IsCp1251Representable(utf8))
    throw CliError("the password has characters Windows-1251 cannot hold");
  const std::string password = Utf8ToCp1251(utf8);

  TGlobalOptions options;
  LoadOptions(options, SuiteFile(kOptionsFileName));
  TZipTest test;
  test.SetTempBase(options.TmpDir);
  RequireInputFile(file, "a test");
  if (!test.Open(file, password))
    throw CliError(OpenFailureText(file, test.LastError(), password, test.LastErrorDetail()) +
                   " (the password was not remembered)");

  TPassesKeeper keeper(SuiteFile(kKeeperFileName), TPassesKeeper::Writable,
                       SuiteFile(kOptionsFileName));
  keeper.SetPassword(file, password, true);
  if (!keeper.Save()) throw CliError(keeper.FileName() + ": could not be written");
  NoteMissingProgId(ctx);
  ctx.out << "remembered the password of " << ExtractFileName(file) << " in " << keeper.FileName()
          << "\n";
  return 0;
}

int Forget(Args& args, Context& ctx) {
  const std::string file = args.TakePositional("test file");
  args.ExpectEnd();
  TPassesKeeper keeper(SuiteFile(kKeeperFileName), TPassesKeeper::Writable,
                       SuiteFile(kOptionsFileName));
  const std::string name = ExtractFileName(file);
  if (keeper.GetPassword(name).empty()) throw CliError("no password is remembered for " + name);
  // A pair that is not kept is left out when the keeper is written.
  keeper.SetPassword(name, "", false);
  if (!keeper.Save()) throw CliError(keeper.FileName() + ": could not be written");
  ctx.out << "forgot the password of " << name << "\n";
  return 0;
}

int List(Args& args, Context& ctx) {
  args.ExpectEnd();
  const TPassesKeeper keeper(SuiteFile(kKeeperFileName), TPassesKeeper::ReadOnly,
                             SuiteFile(kOptionsFileName));
  for (const TPassPair& pair : keeper.Pairs()) ctx.out << pair.FileName << "\n";
  return 0;
}

int Keeper(Args& args, Context& ctx) {
  TakeHome(args);
  const std::string action = args.TakePositional("action (set, forget, list)");
  if (action == "set") return Set(args, ctx);
  if (action == "forget") return Forget(args, ctx);
  if (action == "list") return List(args, ctx);
  throw CliError("unknown keeper action '" + action + "'");
}

const Registrar registrar(
    "keeper",
    "keeper set TEST [--home DIR]   (the password from standard input; remembered when it "
    "opens TEST)\n"
    "  keeper forget TEST [--home DIR]\n"
    "  keeper list [--home DIR]   (the names of the tests whose passwords are remembered)",
    Keeper);

}  // namespace
}  // namespace orv::cli
