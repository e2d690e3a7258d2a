#pragma once
// The suite folder: where the programs keep the files they share (options,
// remembered test passwords, statistics, the server's and client's own
// settings and the default test folder). It is
//   $ORVNET_HOME when set and not empty, else
//   $XDG_DATA_HOME/orvnet when XDG_DATA_HOME is set to an absolute path, else
//   ~/.local/share/orvnet,
// unless the process overrides it (the tools' --home DIR).

#include <string>
#include <string_view>

namespace orv {

inline constexpr std::string_view kOptionsFileName = "ORVNet.cin";
inline constexpr std::string_view kKeeperFileName = "kptank.bin";
inline constexpr std::string_view kHalyardIniName = "Halyard.ini";
inline constexpr std::string_view kWrenIniName = "Wren.ini";
inline constexpr std::string_view kNetTestsName = "NetTests.txt";
inline constexpr std::string_view kTestsFolderName = "Tests";

// Replaces the folder the environment names for the rest of the process;
// an empty path returns to the environment's choice.
void SetSuiteFolderOverride(std::string_view folder);

// The suite folder with a trailing separator. It is created (with its parents)
// when missing, private to the user: the folders made here get mode 0700, and
// the files the suite then creates in it 0600 (see NewFileMode), since the
// options and the keeper are only obfuscated. A folder that exists keeps its
// mode. A failure to create it is not reported here, the first file
// operation in it reports it.
std::string SuiteFolder();

// The path of a file in the suite folder.
std::string SuiteFile(std::string_view name);

// The folder the environment names, without creating anything (for tests and
// messages). Trailing separator included.
std::string SuiteFolderFromEnvironment();

}  // namespace orv
