// orvnet: the suite's command-line tool for scripting and inspection.

#include <algorithm>
#include <iostream>
#include <map>
#include <utility>

#include "orvnet/Command.h"

namespace orv::cli {

namespace {
// A command's usage line and the function that runs it.
struct Entry {
  std::string usage;
  Handler handler;
};
// A function-local static, so a Registrar running in another file's static initialization finds
// the map made whatever the order of files; the map keeps names sorted, so the usage lists
// commands alphabetically.
std::map<std::string, Entry>& Commands() {
  static std::map<std::string, Entry> commands;
  return commands;
}
// The whole command line, program name included, filled at the start of main.
std::vector<std::string>& CommandLineStore() {
  static std::vector<std::string> line;
  return line;
}
}  // namespace

const std::vector<std::string>& CommandLine() {
  return CommandLineStore();
}

Registrar::Registrar(std::string name, std::string usage, Handler handler) {
  // A second registration under the same name replaces the first.
  Commands()[std::move(name)] = {std::move(usage), std::move(handler)};
}

// Takes both "--name value" and "--name=value"; only the first match is removed, so a repeated
// option stays behind and ExpectEnd later reports it. For example {"--level", "5"} gives "5" and
// leaves the list empty, while "--level" as the last argument is an error.
std::optional<std::string> Args::TakeOption(std::string_view name) {
  const std::string flag = "--" + std::string(name);
  for (auto it = args_.begin(); it != args_.end(); ++it) {
    if (*it == flag) {
      if (it + 1 == args_.end()) throw CliError(flag + " needs a value");
      std::string value = *(it + 1);
      args_.erase(it, it + 2);
      return value;
    }
    // rfind at position 0 is a prefix test.
    if (it->rfind(flag + "=", 0) == 0) {
      std::string value = it->substr(flag.size() + 1);
      args_.erase(it);
      return value;
    }
  }
  return std::nullopt;
}

bool Args::TakeFlag(std::string_view name) {
  const std::string flag = "--" + std::string(name);
  for (auto it = args_.begin(); it != args_.end(); ++it)
    if (*it == flag) {
      // Only the first occurrence is removed.
      args_.erase(it);
      return true;
    }
  return false;
}

std::optional<std::string> Args::TakeOptionalPositional() {
  for (auto it = args_.begin(); it != args_.end(); ++it)
    if (it->size() < 2 || it->rfind("--", 0) != 0) {
      std::string value = *it;
      args_.erase(it);
      return value;
    }
  return std::nullopt;
}

std::string Args::TakePositional(std::string_view what) {
  auto value = TakeOptionalPositional();
  if (!value) throw CliError("missing " + std::string(what));
  return *value;
}

std::vector<std::string> Args::TakeRest() {
  for (const auto& a : args_)
    if (a.size() > 2 && a.rfind("--", 0) == 0) throw CliError("unknown option " + a);
  return std::exchange(args_, {});
}

void Args::ExpectEnd() const {
  if (!args_.empty()) throw CliError("unexpected argument " + args_.front());
}

}  // namespace orv::cli

namespace {
void PrintUsage(std::ostream& out) {
  out << "usage: orvnet COMMAND [ARGS]\n\ncommands:\n";
  for (const auto& [name, entry] : orv::cli::Commands()) out << "  " << entry.usage << "\n";
  out << "\n  --version          the tool's version\n"
         "  COMMAND --help     the usage of one command\n";
}

bool AsksForHelp(const std::vector<std::string>& args) {
  // Starts after args[0], the command name, so "orvnet --help" is handled before this.
  return std::find(args.begin() + 1, args.end(), "--help") != args.end();
}
}  // namespace

int main(int argc, char** argv) {
  using namespace orv::cli;
  CommandLineStore().assign(argv, argv + argc);
  std::vector<std::string> args(argv + 1, argv + argc);
  // No argument at all is an error: usage goes to standard error with exit code 2, while asking
  // for help prints it to standard output with 0.
  if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    PrintUsage(args.empty() ? std::cerr : std::cout);
    return args.empty() ? 2 : 0;
  }
  if (args[0] == "--version") {
    std::cout << "orvnet " << ORVNET_VERSION << "\n";
    return 0;
  }
  const auto it = Commands().find(args[0]);
  if (it == Commands().end()) {
    std::cerr << "orvnet: unknown command '" << args[0] << "'\n";
    PrintUsage(std::cerr);
    return 2;
  }
  // "--help" anywhere after a command shows that command's usage and does nothing else.
  if (AsksForHelp(args)) {
    std::cout << "usage: orvnet " << it->second.usage << "\n";
    return 0;
  }
  // The command name is dropped; the handler sees only its own arguments.
  Args rest(std::vector<std::string>(args.begin() + 1, args.end()));
  Context ctx{std::cout, std::cerr};
  // Every failure a handler throws, CliError or any other standard exception, becomes one
  // "orvnet:" line on standard error and exit code 1.
  try {
    return it->second.handler(rest, ctx);
  } catch (const CliError& e) {
    std::cerr << "orvnet: " << e.what() << "\n";
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "orvnet: " << e.what() << "\n";
    return 1;
  }
}
