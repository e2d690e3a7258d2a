#pragma once
// The demo test a first start puts into an empty test folder, so that a new
// user has something to take at once.

#include <string>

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

}  // namespace orv
