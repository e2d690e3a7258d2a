// orvnet init [--home DIR] [--admin-password-stdin] [--forget-passwords] [--no-desktop]
//
// What the Editor's first run does, without windows: the suite folder made,
// the administrator password stored in the options (empty unless given on
// standard input), a new installation identifier, the suite's programs and
// its test files made known to the user's desktop (not with --no-desktop). Remembered test
// passwords are removed only with --forget-passwords; kept, they keep the installation identifier
// they are filed under.

#include "editing/DesktopEntries.h"
#include "editing/FirstRun.h"
#include "editing/SuitePrograms.h"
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
  const bool desktop = !args.TakeFlag("no-desktop");
  args.ExpectEnd();

  TFirstRunRequest request;
  request.SuiteFolder = SuiteFolder();
  request.ForgetPasswords = forget;
  if (desktop)
    request.WriteDesktopEntries = [](std::string& error) {
      return WriteUserDesktopEntries(OwnProgramFolder(), error);
    };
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
  if (desktop && r.DesktopWritten)
    ctx.out << "desktop entries written under " << UserDataFolder() << "\n";
  if (!r.DesktopError.empty())
    ctx.err << (r.DesktopWritten ? "warning: " : "desktop entries not written: ")
            << Cp1251ToUtf8(r.DesktopError) << "\n";
  return 0;
}

const Registrar registrar(
    "init",
    "init [--home DIR] [--admin-password-stdin] [--forget-passwords] [--no-desktop]   (the "
    "Editor's first run without windows: the administrator password from standard input; "
    "remembered test passwords are removed only with --forget-passwords; the programs are added "
    "to the desktop's menu unless --no-desktop)",
    Init);

}  // namespace
}  // namespace orv::cli
