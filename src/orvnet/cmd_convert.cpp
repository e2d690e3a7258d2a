// orvnet test convert OLD.tst NEW.ts2 [--force]
//
// A test of the older kind converted into a test of the current kind, as the
// Editor converts it when a ".tst" file is added. The new test is built
// beside NEW.ts2 and renamed into place: a failure leaves NEW.ts2 as it was.

#include <unistd.h>

#include <filesystem>

#include "editing/Converter.h"
#include "model/Cp1251.h"
#include "orvnet/Command.h"
#include "orvnet/ConvertCommand.h"
#include "orvnet/JsonInput.h"

namespace orv::cli {

namespace fs = std::filesystem;

int ConvertTestCommand(Args& args, Context& ctx) {
  const bool force = args.TakeFlag("force");
  const std::string source = args.TakePositional("older test file (.tst)");
  const std::string target = args.TakePositional("new test file (.ts2)");
  args.ExpectEnd();
  std::error_code ec;
  RequireInputFile(source, "an older test");
  if (fs::is_directory(target, ec)) throw CliError(target + ": is a folder");
  // A test holds an author's work: replacing one is asked for, never assumed.
  if (fs::exists(fs::symlink_status(target, ec)) && !force)
    throw CliError(target + ": the file exists; --force replaces it with the converted test");

  TConverter converter;
  const bool tty = ::isatty(2) == 1;
  int last = -1;
  if (tty)
    converter.OnProgress = [&](int percent) {
      if (percent == last) return;
      last = percent;
      ctx.err << "\rconvert " << percent << "%" << std::flush;
    };
  const bool ok = converter.Convert(source, target);
  if (tty && last >= 0) ctx.err << "\n";
  if (!ok)
    throw CliError(source + ": not converted (" + Cp1251ToUtf8(converter.ErrorText()) + "); " +
                   target + " is as it was");
  if (!converter.WarningText().empty())
    ctx.err << "warning: " << Cp1251ToUtf8(converter.WarningText()) << "\n";
  ctx.out << "converted " << source << " into " << target << "\n";
  return 0;
}

}  // namespace orv::cli
