/*
 * Replaces the running process with a program in the same folder as this one, keeping the command
 * line: ThisProgram locates the running binary, and HandOverTo puts the sibling's path in place of
 * the first word and calls execv.
 */
#include "orvnet/HandOver.h"

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace orv::cli {
namespace {

namespace fs = std::filesystem;

fs::path ThisProgram() {
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  // When /proc cannot be read, the first command-line word made absolute is used instead.
  if (ec || self.empty()) self = fs::absolute(CommandLine().front(), ec);
  return self;
}

}  // namespace

void HandOverTo(std::string_view name, Context& ctx) {
  const fs::path program = ThisProgram().parent_path() / name;
  std::vector<std::string> line = CommandLine();
  line.front() = program.string();
  std::vector<char*> argv;
  for (std::string& arg : line) argv.push_back(arg.data());
  argv.push_back(nullptr);
  // Flushed first, because execv discards anything still buffered.
  ctx.out.flush();
  ctx.err.flush();
  ::execv(argv.front(), argv.data());
  const std::error_code error(errno, std::generic_category());
  throw CliError("cannot start " + program.string() + ": " + error.message());
}

}  // namespace orv::cli
