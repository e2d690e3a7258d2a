#pragma once
// The test password a command is given: "--password P" on the command line
// or "--password-stdin" (the first line of standard input, so that it stays
// out of the process list), else the one the password keeper remembers.

#include <optional>
#include <string>

#include "model/TestUnit.h"
#include "orvnet/Command.h"

namespace orv::cli {

inline constexpr const char* kPasswordUsage = "[--password P | --password-stdin]";

// Said, in place of the archive's "wrong password" text, when a protected
// test was opened with no password at all.
inline constexpr const char* kNoPasswordKnown =
    "the test is protected and no password is known: use --password or orvnet keeper set";

// The first line of standard input without its line end; throws CliError
// when standard input is empty.
std::string ReadPasswordFromStdin();

// Takes --password P or --password-stdin (not both); the password in
// Windows-1251, or nothing when neither was given.
std::optional<std::string> TakePassword(Args& args);

// The password given, else the one the password keeper of the suite folder
// remembers for the test (empty when none).
std::string GivenOrRememberedPassword(const std::optional<std::string>& given,
                                      const std::string& file);

// Opens the test with the password; on failure throws CliError with the
// archive's text, or kNoPasswordKnown when a protected test got no password.
void OpenTestOrFail(TZipTest& test, const std::string& file, const std::string& password);

// The message for a test that did not open with `password`: the archive's
// Russian text and, in brackets, what exactly failed.
std::string OpenFailureText(const std::string& file, std::uint8_t code, const std::string& password,
                            const std::string& detail = {});
// The Russian text of a test archive's code, with the detail in brackets.
std::string ArchiveErrorText(std::uint8_t code, const std::string& detail);

}  // namespace orv::cli
