#pragma once
// Runs the orvnet tool as a user would and captures what it prints.

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "support/TempDir.h"

namespace orv::test {

struct CliResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

inline std::string ShellQuote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Standard input is `input` when given, else empty (a command that reads it
// must not wait for a terminal).
inline CliResult RunOrvnet(const std::vector<std::string>& args,
                           const std::optional<std::string>& input = std::nullopt) {
  TempDir dir;
  std::string command = ShellQuote(ORVNET_BIN);
  for (const auto& a : args) command += " " + ShellQuote(a);
  WriteFileBytes(dir / "in", input.value_or(""));
  command += " <" + ShellQuote((dir / "in").string());
  command += " >" + ShellQuote((dir / "out").string()) + " 2>" + ShellQuote((dir / "err").string());
  const int status = std::system(command.c_str());
  CliResult r;
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.out = ReadFileBytes(dir / "out");
  r.err = ReadFileBytes(dir / "err");
  return r;
}

}  // namespace orv::test
