/*
 * Turns the password options into a Windows-1251 password, falls back to the password keeper, and
 * opens a test, turning its archive error code into a message. A command calls TakePassword while
 * parsing its arguments, then GivenOrRememberedPassword once it knows the file, then
 * OpenTestOrFail with the result.
 */
#include "orvnet/TestPassword.h"

#include <filesystem>
#include <iostream>

#include "model/Cp1251.h"
#include "model/TestToolsUnit.h"
#include "orvnet/JsonInput.h"
#include "settings/PassKeeperUnit.h"
#include "settings/SuiteFolder.h"

namespace orv::cli {

std::string ReadPasswordFromStdin() {
  std::string line;
  if (!std::getline(std::cin, line))
    throw CliError("--password-stdin: standard input holds no password");
  // A line ended with CR LF would otherwise keep the '\r' in the password; an empty line gives an
  // empty password, and only input with no line at all throws.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

std::optional<std::string> TakePassword(Args& args) {
  const auto given = args.TakeOption("password");
  const bool fromStdin = args.TakeFlag("password-stdin");
  if (given && fromStdin) throw CliError("give either --password or --password-stdin, not both");
  if (!given && !fromStdin) return std::nullopt;
  const std::string utf8 = given ? *given : ReadPasswordFromStdin();
  // Checked before converting, so a character outside Windows-1251 is refused with a message
  // rather than converted into something else.
  if (!IsCp1251Representable(utf8))
    throw CliError("the password has characters Windows-1251 cannot hold");
  return Utf8ToCp1251(utf8);
}

std::string GivenOrRememberedPassword(const std::optional<std::string>& given,
                                      const std::string& file) {
  if (given) return *given;
  // The keeper is opened read-only, so looking a password up never writes the keeper file.
  const TPassesKeeper keeper(SuiteFile(kKeeperFileName), TPassesKeeper::ReadOnly,
                             SuiteFile(kOptionsFileName));
  return keeper.GetPassword(file);
}

std::string ArchiveErrorText(std::uint8_t code, const std::string& detail) {
  std::string text = Cp1251ToUtf8(ZipErrorText(code));
  // A code with no text of its own is told with the text of zeUnknown.
  if (text.empty()) text = Cp1251ToUtf8(ZipErrorText(zeUnknown));
  if (!detail.empty()) text += " (" + detail + ")";
  return text;
}

std::string OpenFailureText(const std::string& file, std::uint8_t code, const std::string& password,
                            const std::string& detail) {
  // Only an empty password gets kNoPasswordKnown; a wrong non-empty one gets the archive's own
  // text.
  if (code == zeNoPassword && password.empty()) return file + ": " + kNoPasswordKnown;
  return file + ": " + ArchiveErrorText(code, detail);
}

void OpenTestOrFail(TZipTest& test, const std::string& file, const std::string& password) {
  std::error_code ec;
  // Tested before RequireInputFile so that a folder gets its own message; an error from the test
  // leaves it false.
  if (std::filesystem::is_directory(file, ec)) throw CliError(file + ": is a folder, not a test");
  RequireInputFile(file, "a test");
  if (!test.Open(file, password))
    throw CliError(OpenFailureText(file, test.LastError(), password, test.LastErrorDetail()));
}

}  // namespace orv::cli
