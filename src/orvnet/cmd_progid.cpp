// orvnet progid [--new] [--home DIR]

#include "orvnet/Command.h"
#include "orvnet/SuiteHome.h"
#include "settings/GlobalOptionsUnit.h"
#include "settings/SuiteFolder.h"

namespace orv::cli {
namespace {

int ProgId(Args& args, Context& ctx) {
  TakeHome(args);
  const bool makeNew = args.TakeFlag("new");
  args.ExpectEnd();
  const std::string archive = SuiteFile(kOptionsFileName);
  if (makeNew) {
    // NewProgID's success is judged by reading the identifier back: a write that did not land
    // leaves a different or empty value, and that is reported as a failure.
    const std::string id = NewProgID(archive);
    if (ReadProgID(archive) != id) throw CliError(archive + ": could not be written");
    ctx.out << id << "\n";
    return 0;
  }
  const std::string id = ReadProgID(archive);
  // Without --new, a missing identifier is only noted on stderr. An empty line is still printed
  // and the status is 0.
  if (id.empty()) ctx.err << "no installation identifier yet (orvnet progid --new makes one)\n";
  ctx.out << id << "\n";
  return 0;
}

const Registrar registrar("progid", "progid [--new] [--home DIR]", ProgId);

}  // namespace
}  // namespace orv::cli
