// orvnet init [--home DIR] [--admin-password-stdin] [--forget-passwords]
//
// What the Editor's first run does, without windows: the suite folder made,
// the administrator password stored in the options (empty unless given on
// standard input), a new installation identifier. Remembered test passwords
// are removed only with --forget-passwords; kept, they keep the installation
// identifier they are filed under.

#include "editing/FirstRun.h"
#include "model/Cp1251.h"
#include "orvnet/Command.h"
#include "orvnet/SuiteHome.h"
#include "orvnet/TestPassword.h"
#include "settings/SuiteFolder.h"

namespace orv::cli {
namespace {

int Init(Args& args, Context& ctx) {
  TakeHome(args);
  const bool passwordFromStdin = args.TakeFlag("admin-password-stdin");
  const bool forget = args.TakeFlag("forget-passwords");
  args.ExpectEnd();

  TFirstRunRequest request;
  request.SuiteFolder = SuiteFolder();
  request.ForgetPasswords = forget;
  if (passwordFromStdin) {
    const std::string utf8 = ReadPasswordFromStdin();
    if (!IsCp1251Representable(utf8))
      throw CliError("the password has characters Windows-1251 cannot hold");
    request.AdminPassword = Utf8ToCp1251(utf8);
  }
  const TFirstRunResult r = FirstRun(request);
  if (!r.Ok) throw CliError(r.Error);

  ctx.out << "suite folder: " << request.SuiteFolder << "\n"
          << "administrator password: " << (request.AdminPassword.empty() ? "none" : "set") << "\n";
  if (r.KeeperPasswords > 0 && !r.KeeperRemoved)
    ctx.out << "remembered test passwords: " << r.KeeperPasswords
            << " kept, with the installation identifier " << r.ProgID
            << " (--forget-passwords removes them)\n";
  else if (r.KeeperRemoved)
    ctx.out << "remembered test passwords: " << r.KeeperPasswords << " removed\n";
  if (r.NewProgID) ctx.out << "new installation identifier: " << r.ProgID << "\n";
  return 0;
}

const Registrar registrar(
    "init",
    "init [--home DIR] [--admin-password-stdin] [--forget-passwords]   (the Editor's first run "
    "without windows: the administrator password from standard input; remembered test passwords "
    "are removed only with --forget-passwords)",
    Init);

}  // namespace
}  // namespace orv::cli
