#pragma once
// JSON files given to the tool: read whole, parsed, and checked key by key.
// Nothing is guessed: a key the reader does not know is an error naming it.

#include <initializer_list>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace orv::cli {

// Throws CliError unless `file` is a regular file that can be opened for
// reading: "no such file", "not a regular file (a FIFO)", or the system's
// reason. Never waits on a FIFO. A folder is "is a folder, not <what>".
void RequireInputFile(const std::string& file, std::string_view what = "a file");

// Parses the JSON file `file`. Throws CliError when it is missing, a folder,
// unreadable or not JSON; a syntax error is given with its line and column.
nlohmann::json ReadJsonFile(const std::string& file);

// Parses text already read; `where` names its source in messages.
nlohmann::json ParseJsonText(const std::string& text, const std::string& where);

// Throws CliError when the object `j` holds a key not in `known`; `where`
// names the object in the message.
void ExpectKnownKeys(const nlohmann::json& j, std::initializer_list<std::string_view> known,
                     const std::string& where);

}  // namespace orv::cli
