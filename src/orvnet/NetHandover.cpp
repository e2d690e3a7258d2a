// serve, load and stat print in orvnet: the process becomes orvnet-qt, found
// beside this program, with the same command line (and so the same process,
// standard streams and signals).

#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <system_error>

#include "orvnet/Command.h"
#include "orvnet/NetUsage.h"

namespace orv::cli {
namespace {

namespace fs = std::filesystem;

fs::path ThisProgram() {
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec || self.empty()) self = fs::absolute(CommandLine().front(), ec);
  return self;
}

int HandOver(Args&, Context& ctx) {
  const fs::path program = ThisProgram().parent_path() / kNetProgram;
  std::vector<std::string> line = CommandLine();
  line.front() = program.string();
  std::vector<char*> argv;
  for (std::string& arg : line) argv.push_back(arg.data());
  argv.push_back(nullptr);
  ctx.out.flush();
  ctx.err.flush();
  ::execv(argv.front(), argv.data());
  const std::error_code error(errno, std::generic_category());
  throw CliError("cannot start " + program.string() + ": " + error.message());
}

const Registrar serve("serve", kServeUsage, HandOver);
const Registrar load("load", kLoadUsage, HandOver);
const bool statPrint = (StatPrintCommand() = HandOver, true);

}  // namespace
}  // namespace orv::cli
