#pragma once
// What the local tester needs of a test archive and of the password keeper.
// Adapters over TZipTest and TPassesKeeper implement these (ZipTestArchive.h);
// tests use in-memory ones.

#include <cstdint>
#include <string>
#include <string_view>

#include "model/TestTypes.h"

namespace orv {

class TTestArchive {
 public:
  virtual ~TTestArchive() = default;
  // Opens the test file with a password: 0, or the archive's error code.
  virtual std::uint8_t Open(const std::string& fileName, const std::string& password) = 0;
  virtual std::string GetCaption() = 0;   // the title (archive comment)
  virtual std::string GetTestInfo() = 0;  // the comment shown in the test choice
  virtual TTestSettings ReadSettings() = 0;
  virtual std::int32_t QuestCount() = 0;
  // Reads question i (attachments extracted while that is switched on): 0, or
  // the archive's error code.
  virtual std::uint8_t ReadQuestion(std::int32_t index, TTestQuestion& question) = 0;
  virtual void SetExtractAttaches(bool extract) = 0;
};

class TPasswordLookup {
 public:
  virtual ~TPasswordLookup() = default;
  // The password remembered for a test file name; empty when none.
  virtual std::string PasswordFor(const std::string& fileName) = 0;
};

}  // namespace orv
