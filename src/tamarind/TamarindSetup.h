#pragma once
// What the self-running tester runs: the block at the end of its own
// executable, the embedded test written to a private temporary folder, and
// the statistics store of the suite folder on this computer.

#include <iosfwd>
#include <string>

#include "editing/Package.h"
#include "session/LocalQuestionSource.h"
#include "session/TestArchive.h"
#include "session/widgets/TestingFormUnit.h"
#include "settings/GlobalOptionsUnit.h"
#include "statistics/StatisticUnit.h"

namespace orv {

// The environment variable naming an answers file (the format of "orvnet
// take"): the tester then runs one attempt without windows, for tests.
inline constexpr const char* kTamarindAnswersVariable = "ORVNET_TAMARIND_ANSWERS";

// A folder only this user can enter (mkdtemp), removed with its contents.
class TPrivateTempFolder {
 public:
  TPrivateTempFolder() = default;
  ~TPrivateTempFolder();
  TPrivateTempFolder(const TPrivateTempFolder&) = delete;
  TPrivateTempFolder& operator=(const TPrivateTempFolder&) = delete;
  // Makes "orvnet-tamarind-XXXXXX" in $TMPDIR (else /tmp); false with the
  // system's reason.
  bool Make(std::string& error);
  const std::string& Path() const { return path_; }  // with a trailing separator

 private:
  std::string path_;
};

struct TTamarindSetup {
  TPackageBlock Block;
  TPrivateTempFolder Work;
  std::string TestFile;     // the embedded test, in Work
  std::string SuiteFolder;  // with a trailing separator
  TGlobalOptions Options;   // the suite folder's options (defaults without a file)
};

enum class TTamarindLoad : std::uint8_t { Ok, NoBlock, BadBlock, NoWorkFolder };

// Reads the block of `executable` and writes its test into a private
// temporary folder. `error` (Windows-1251) is the text to show on failure.
TTamarindLoad LoadTamarind(const std::string& executable, TTamarindSetup& setup,
                           std::string& error);

// The look, and the settings and bonus in force, from the block.
TTestingLook LookFromBlock(const TPackageBlock& block);
TLocalOptions LocalOptionsFromBlock(const TPackageBlock& block);

// The password the block carries, whatever the test file's name.
class TBlockPassword : public TPasswordLookup {
 public:
  explicit TBlockPassword(std::string password) : password_(std::move(password)) {}
  std::string PasswordFor(const std::string&) override { return password_; }

 private:
  std::string password_;
};

// The suite folder's statistics store, as Kestrel stores into it.
void SetUpStore(const TTamarindSetup& setup, TStatistic& store);

// One attempt without windows from an answers file; the record stored. The
// mark goes to `out`, what went wrong to `err`. The process's exit code.
int RunScriptedTamarind(const TTamarindSetup& setup, const std::string& answersFile,
                        std::ostream& out, std::ostream& err);

}  // namespace orv
