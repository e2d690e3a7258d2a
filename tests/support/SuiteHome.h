#pragma once
// A fresh suite folder for one test: ORVNET_HOME points at a temporary folder
// (and back afterwards), and no override of the process hides it.

#include <filesystem>

#include "settings/SuiteFolder.h"
#include "support/EnvVar.h"
#include "support/TempDir.h"

namespace orv::test {

class SuiteHome {
 public:
  SuiteHome() { SetSuiteFolderOverride(""); }
  const std::filesystem::path& path() const { return dir_.path(); }

 private:
  TempDir dir_;
  EnvVar home_{"ORVNET_HOME", dir_.path().string()};
};

}  // namespace orv::test
