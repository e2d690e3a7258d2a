#pragma once
// A suite folder of the test's own for the Editor's window tests: options
// whose working folder lies inside it, an installation identifier and an
// empty test folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "settings/GlobalOptionsUnit.h"
#include "settings/SuiteFolder.h"
#include "support/TempDir.h"

namespace orv::test {

class EditorSuite : public ::testing::Test {
 protected:
  EditorSuite() {
    SetSuiteFolderOverride(dir.path().string());
    TGlobalOptions options;
    LoadOptions(options, OptionsFile());
    options.TmpDir = (dir / "tmp").string() + "/";
    SaveOptions(options, OptionsFile());
    NewProgID(OptionsFile());
    std::filesystem::create_directories(dir / "Tests");
  }
  ~EditorSuite() override { SetSuiteFolderOverride(""); }

  std::string OptionsFile() const { return (dir / "ORVNet.cin").string(); }
  std::string Tests(const std::string& name) const { return (dir / "Tests" / name).string(); }

  TempDir dir;
};

}  // namespace orv::test
