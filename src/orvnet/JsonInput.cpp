#include "orvnet/JsonInput.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "model/InputFile.h"
#include "orvnet/Command.h"

namespace orv::cli {

namespace {

// The library's text reads "[json.exception.parse_error.101] parse error at
// line 1, column 5: syntax error ..."; the user needs only the place and the
// reason.
std::string ParseErrorText(const nlohmann::json::parse_error& e) {
  std::string text = e.what();
  if (const std::size_t at = text.find(" at line "); at != std::string::npos)
    return text.substr(at + 4);
  if (const std::size_t bracket = text.find("] "); bracket != std::string::npos)
    text.erase(0, bracket + 2);
  return "byte " + std::to_string(e.byte) + ": " + text;
}

}  // namespace

nlohmann::json ParseJsonText(const std::string& text, const std::string& where) {
  try {
    return nlohmann::json::parse(text);
  } catch (const nlohmann::json::parse_error& e) {
    throw CliError(where + ": not JSON: " + ParseErrorText(e));
  } catch (const nlohmann::json::exception& e) {
    throw CliError(where + ": not JSON");
  }
}

void RequireInputFile(const std::string& file, std::string_view what) {
  std::error_code ec;
  if (std::filesystem::is_directory(file, ec))
    throw CliError(file + ": is a folder, not " + std::string(what));
  TInputFile input;
  if (!input.Open(file)) throw CliError(file + ": " + input.Reason());
}

nlohmann::json ReadJsonFile(const std::string& file) {
  RequireInputFile(file, "a JSON file");
  // A question file is a few kilobytes; a whole test of them a few megabytes.
  constexpr std::uint64_t kMostJsonBytes = std::uint64_t{256} << 20;
  std::string text, reason;
  if (!ReadInputFile(file, kMostJsonBytes, text, reason))
    throw CliError(file + ": cannot be read (" + reason + ")");
  return ParseJsonText(text, file);
}

void ExpectKnownKeys(const nlohmann::json& j, std::initializer_list<std::string_view> known,
                     const std::string& where) {
  for (const auto& [key, value] : j.items())
    if (std::find(known.begin(), known.end(), key) == known.end())
      throw CliError(where + ": unknown key \"" + key + "\"");
}

}  // namespace orv::cli
