#pragma once
// Where the suite's programs are: beside the program that asks (an installed
// suite keeps them in one folder), in the build tree's folder of each program
// (a suite run from its build), or on the PATH.

#include <string>
#include <string_view>

namespace orv {

// The executable names of the suite's programs.
inline constexpr std::string_view kEditorProgram = "orvnet-editor";
inline constexpr std::string_view kKestrelProgram = "kestrel";
inline constexpr std::string_view kHalyardProgram = "halyard";
inline constexpr std::string_view kWrenProgram = "wren";
inline constexpr std::string_view kStatisticProgram = "statistic";
// The self-running tester's template, which packages are made of.
inline constexpr std::string_view kTamarindProgram = "orvnet-tamarind";

// The folder of the running executable, with a trailing separator; empty
// when the system does not say.
std::string OwnProgramFolder();

// The full path of program `name` (one of the names above), looked for
// beside `selfFolder`, then in the build tree's folder of that program next to
// `selfFolder`'s folder, then on the PATH; empty when it is nowhere.
std::string FindSuiteProgram(std::string_view name, std::string_view selfFolder);

}  // namespace orv
