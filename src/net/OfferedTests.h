#pragma once
// The tests a server offers: every test archive of the test folder that opens
// with the password remembered for it, those whose password is not known
// listed as locked until it is typed, and the examiner's choice kept in
// "NetTests.txt" by bare file name.

#include <functional>
#include <string>
#include <vector>

#include "net/NetTypes.h"

namespace orv {

struct TOfferedTest {
  TAvailableTest Test;
  bool Locked = false;  // did not open with the remembered password
  bool Checked = false;
};

class TOfferedTests {
 public:
  using PasswordLookup = std::function<std::string(const std::string& fileName)>;

  // tmpDir: the base of the test archive's working folder.
  TOfferedTests(std::string tmpDir, PasswordLookup passwordFor);

  // Lists every "*.ts2" of the folder, sorted by title (descending, Latin
  // letters compared without case). Tests that fail to open for another
  // reason than the password are left out.
  void Scan(const std::string& testDir);
  // Checks the first unlocked test of each bare name the file lists (case
  // ignored); with no file, every unlocked test.
  void RestoreChecks(const std::string& chosenFile);
  // Writes the bare names of the checked tests, one per line, in list order.
  bool SaveChecks(const std::string& chosenFile) const;
  // Opens a locked test with a typed password; on success it is unlocked and
  // keeps that password for this run.
  bool Unlock(std::size_t index, const std::string& password);
  // The checked, unlocked tests in list order.
  TAvailableTests GetChosenTests() const;

  std::vector<TOfferedTest>& Items() { return items_; }
  const std::vector<TOfferedTest>& Items() const { return items_; }

 private:
  std::string tmpDir_;
  PasswordLookup passwordFor_;
  std::vector<TOfferedTest> items_;
};

}  // namespace orv
