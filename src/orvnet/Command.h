#pragma once
// The orvnet tool's commands. Each command file registers itself with a static
// Registrar, so adding a command touches no other file.

#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace orv::cli {

// A failure the user caused or can fix: printed as "orvnet: <message>" with exit code 1.
struct CliError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The arguments after the command's name, with options pulled out on demand.
class Args {
 public:
  explicit Args(std::vector<std::string> args) : args_(std::move(args)) {}

  // Removes "--name VALUE" (or "--name=VALUE") and returns VALUE.
  std::optional<std::string> TakeOption(std::string_view name);
  // Removes the flag "--name" and returns whether it was there.
  bool TakeFlag(std::string_view name);
  // The next positional argument; throws CliError naming `what` when missing.
  std::string TakePositional(std::string_view what);
  std::optional<std::string> TakeOptionalPositional();
  // Everything left; throws on an unknown option.
  std::vector<std::string> TakeRest();
  // Fails when anything is left.
  void ExpectEnd() const;
  bool Empty() const { return args_.empty(); }

 private:
  std::vector<std::string> args_;
};

struct Context {
  std::ostream& out;
  std::ostream& err;
};

using Handler = std::function<int(Args&, Context&)>;

struct Registrar {
  Registrar(std::string name, std::string usage, Handler handler);
};

// The command line as the program was started (the program's path first).
const std::vector<std::string>& CommandLine();

}  // namespace orv::cli
