/*
 * Loads the package carried by the executable and prepares what both tester modes use.
 * LoadTamarind reads the block, writes its test into a private temporary folder, checks it, and
 * then finds the suite folder and its options. LookFromBlock, LocalOptionsFromBlock and SetUpStore
 * turn the block and the options into the window's look, the attempt's settings and the store's
 * setup. RunScriptedTamarind runs one attempt from an answers file without windows, stores it the
 * same way, and returns the process's exit code.
 */
#include "tamarind/TamarindSetup.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <ostream>

#include "model/AtomicFile.h"
#include "model/Cp1251.h"
#include "model/TestUnit.h"
#include "model/UtilsUnit.h"
#include "orvnet/Command.h"
#include "orvnet/TakeScript.h"
#include "session/LoginModel.h"
#include "session/ScriptedTaker.h"
#include "session/SessionTexts.h"
#include "session/SessionTypes.h"
#include "session/ZipTestArchive.h"
#include "settings/SuiteFolder.h"
#include "statistics/StatSpool.h"
#include "tamarind/TamarindTexts.h"

namespace orv {

namespace fs = std::filesystem;

TPrivateTempFolder::~TPrivateTempFolder() {
  if (path_.empty()) return;
  // The error_code overload makes a failed removal silent; an empty path means Make never
  // succeeded, so there is nothing to remove.
  std::error_code ec;
  fs::remove_all(path_, ec);
}

bool TPrivateTempFolder::Make(std::string& error) {
  const char* tmp = std::getenv("TMPDIR");
  // TMPDIR is used only when it is absolute; an unset, empty or relative value falls back to /tmp.
  // For example, "/var/tmp" gives "/var/tmp/orvnet-tamarind-XXXXXX".
  std::string base = tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp";
  if (base.back() != '/') base += '/';
  std::string pattern = base + "orvnet-tamarind-XXXXXX";
  // mkdtemp replaces the six X characters in place, which is why it gets the string's writable
  // buffer.
  if (::mkdtemp(pattern.data()) == nullptr) {
    error = pattern + ": " + std::strerror(errno);
    return false;
  }
  // The trailing slash lets callers append file names directly, as LoadTamarind does with
  // "test.ts2".
  path_ = pattern + "/";
  return true;
}

TTamarindLoad LoadTamarind(const std::string& executable, TTamarindSetup& setup,
                           std::string& error) {
  std::string detail;
  const TPackageError read = ReadPackageFile(executable, setup.Block, &detail);
  // No mark means the executable is the bare template; any other failure means the block is there
  // but unreadable.
  if (read == TPackageError::NoMark) {
    error = tamarind_texts::kNoBlock;
    return TTamarindLoad::NoBlock;
  }
  if (read != TPackageError::None) {
    error = FormatText(tamarind_texts::kBadBlock, std::string(PackageErrorText(read)));
    return TTamarindLoad::BadBlock;
  }
  std::string why;
  // The folder is made only after the block has been read, so a bare template creates none.
  if (!setup.Work.Make(why)) {
    error = FormatText(tamarind_texts::kNoWorkFolder, Utf8ToCp1251(why));
    return TTamarindLoad::NoWorkFolder;
  }
  setup.TestFile = setup.Work.Path() + "test.ts2";
  if (!WriteFileAtomic(setup.TestFile, setup.Block.Test)) {
    error = FormatText(tamarind_texts::kNoWorkFolder, Utf8ToCp1251(setup.TestFile));
    return TTamarindLoad::NoWorkFolder;
  }
  // Questions with values the model does not know would give marks that
  // mean nothing: such a test is not run.
  if (const TPackageError bad = CheckPackageTestFile(setup.TestFile, setup.Block.Password, &detail);
      bad != TPackageError::None) {
    error = FormatText(tamarind_texts::kBadBlock,
                       std::string(PackageErrorText(bad)) + ": " + Utf8ToCp1251(detail));
    return TTamarindLoad::BadBlock;
  }
  // The suite folder and its options are looked up only once the test has been accepted.
  setup.SuiteFolder = SuiteFolder();
  LoadOptions(setup.Options, SuiteFile(kOptionsFileName));
  return TTamarindLoad::Ok;
}

TTestingLook LookFromBlock(const TPackageBlock& block) {
  TTestingLook look;
  look.BackColor = block.BackColor;
  look.QuestFontSize = block.QuestFontSize;
  look.AnswerFontSize = block.AnswerFontSize;
  look.ShowPreMark = block.ShowPreMark;
  look.OtherInfoCaption = block.Addition;
  look.AnimateSpeed = block.AnimateSpeed;
  return look;
}

TLocalOptions LocalOptionsFromBlock(const TPackageBlock& block) {
  // The block holds the settings in force: the test's own or the global ones
  // the package was made with.
  return {true, block.Settings, block.BonusSystem};
}

void SetUpStore(const TTamarindSetup& setup, TStatistic& store) {
  // For example, a TmpDir of "/tmp" gives "/tmp/STAT/"; the store only creates this folder.
  store.SetTempFolder(IncludeBackslash(setup.Options.TmpDir) + "STAT" + kPathSeparator);
  store.ProgID = ReadProgID(setup.SuiteFolder + std::string(kOptionsFileName));
  store.SpoolFile = setup.SuiteFolder + std::string(kStatisticSpoolName);
}

namespace {

// Turns any message that CheckLogin would show into a CliError, so a login the script gets wrong
// ends with exit code 2 before the test runs.
class LoginRefusal : public TMessageBox {
 public:
  bool Show(const std::string& text, const std::string&, TMsgIcon, TMsgButtons) override {
    throw cli::CliError("answers: " + Cp1251ToUtf8(text));
  }
};

}  // namespace

int RunScriptedTamarind(const TTamarindSetup& setup, const std::string& answersFile,
                        std::ostream& out, std::ostream& err) {
  try {
    const cli::TakeScript script = cli::ParseTakeScript(answersFile);
    const TPackageBlock& block = setup.Block;
    LoginRefusal refusal;
    CheckLogin(script.fio, script.otherInf, std::string(session_texts::kLoginFIO), block.Addition,
               refusal);
    TZipTest test;
    test.SetTempBase(setup.Work.Path());
    test.CleanTempOnRead = true;
    TZipTestArchive archive(test);
    TBlockPassword password(block.Password);
    TScriptedAttempt attempt(script.actions);
    TSessionEngine& engine = attempt.Engine;
    engine.SetShowPreMark(block.ShowPreMark);
    engine.SetTaker(
        {std::string(session_texts::kLoginFIO), script.fio, block.Addition, script.otherInf});
    cli::TakeScriptClock clock(engine);
    // The scripted clock is installed only while the test runs and is reset on every path,
    // including an exception, because it is a local object.
    SetClock(&clock);
    bool ran = false;
    try {
      ran = RunTest(engine, archive, password, LocalOptionsFromBlock(block), attempt.Taker,
                    setup.TestFile);
    } catch (...) {
      SetClock(nullptr);
      throw;
    }
    SetClock(nullptr);
    // Exit code 1, with the last message the scripted taker received, when there is one.
    if (!ran) {
      err << "orvnet-tamarind: the test cannot be run"
          << (attempt.Taker.Messages().empty()
                  ? std::string()
                  : ": " + Cp1251ToUtf8(attempt.Taker.Messages().back()))
          << "\n";
      return 1;
    }
    // The store is opened only after a successful run, so an attempt that could not run never
    // touches it.
    TStatistic store(StatisticStorePath(setup.Options, setup.SuiteFolder));
    SetUpStore(setup, store);
    const TStatItem& item = engine.StatItem();
    out << "mark: " << item.Mark << " of " << item.BonusSys << "\n";
    if (!store.AddRecord(item)) {
      err << "orvnet-tamarind: the record could not be stored in " << store.FileName() << "\n";
      return 1;
    }
    out << "stored in " << store.FileName() << "\n";
    // The output is flushed before Compact, so the result is visible before the store's upkeep
    // runs.
    out.flush();
    store.Compact();
    return 0;
  } catch (const TTakeError& e) {
    err << "orvnet-tamarind: " << e.what() << "; nothing was stored\n";
  } catch (const cli::CliError& e) {
    err << "orvnet-tamarind: " << e.what() << "\n";
  }
  return 2;
}

}  // namespace orv
