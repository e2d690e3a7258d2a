#pragma once
// The demo test a first start puts into an empty test folder, so that a new
// user has something to take at once.

#include <string>
#include <string_view>

namespace orv {

// True when the folder holds at least one "*.ts2" file.
bool TestFolderHasTests(const std::string& testDir);

// Writes the demo test (four question kinds and a drawn picture) into the
// folder, made when missing. `workDir` holds the picture while the test is
// written. The path of the new test, or empty when it could not be written
// (then nothing is left behind).
std::string WriteDemoTest(const std::string& testDir, const std::string& workDir);

// The demo test when the folder holds no test yet; empty otherwise.
std::string EnsureDemoTest(const std::string& testDir, const std::string& workDir);

// The first-run mark of the demo test in the options file: whichever program
// of the suite starts first places it, once for an installation.
inline constexpr std::string_view kDemoTestMark = "KestrelDemoTest";

// Places the demo test into `testDir` on the installation's first start of
// Kestrel or the Editor: the mark is set before the test is written, so when
// it cannot be kept the demo test is not placed at all rather than placed
// again at every start. The path of the new test, or empty.
std::string PlaceDemoTestOnce(const std::string& optionsFile, const std::string& testDir,
                              const std::string& tmpDir);

}  // namespace orv
