#pragma once
// Kestrel's main window: the testing window with the local question source
// (the test archive), the statistics store and the main cycle login -> test
// choice -> attempt -> record -> result.

#include <memory>
#include <string>

#include "model/TestUnit.h"
#include "session/AttemptJournal.h"
#include "session/LocalQuestionSource.h"
#include "session/ZipTestArchive.h"
#include "session/widgets/TestingFormUnit.h"
#include "settings/GlobalOptionsUnit.h"
#include "settings/PassKeeperUnit.h"
#include "statistics/StatisticUnit.h"

namespace orv {

class TfChooseTest;
class TfLogin;

// What the main window is made from: the options and the suite folder's files.
struct TKestrelSetup {
  TGlobalOptions Options;
  std::string SuiteFolder;  // with a trailing separator
  std::string OptionsFile;  // "ORVNet.cin", for the installation identifier
};

// Start-up: the options from the suite folder. On the suite's first run an
// empty test folder gets the demo test, so a new user finds something to
// take; once placed (or found unneeded) it is never offered again.
TKestrelSetup LoadKestrelSetup();

// The testing window's look from the options.
TTestingLook LookFromOptions(const TGlobalOptions& options);

class TfMain : public TfTesting {
  Q_OBJECT
 public:
  // `keeper` (read-only) must outlive the window.
  TfMain(const TKestrelSetup& setup, const TPassesKeeper& keeper, QWidget* parent = nullptr);
  ~TfMain() override;

  // The test named on the command line: used only when the file exists.
  // True when it was taken.
  bool SetCommandLineTest(const std::string& fileName);
  const std::string& CommandLineTest() const { return commandLineTest_; }

  // The main cycle; returns when the test-taker leaves, or after SIGTERM,
  // SIGINT or SIGHUP (an attempt then running is stored as interrupted).
  void RunSession();
  // What a termination signal does: the running attempt ends as interrupted
  // and modal windows close, so that the cycle stores it and returns.
  void Stop();

  // While RunSession runs (tests drive them); null otherwise.
  TfLogin* LoginWindow() const { return login_; }
  TfChooseTest* ChoiceWindow() const { return choice_; }
  const TStatistic& Store() const { return store_; }

 private:
  // Appends the attempt's record; when the store refuses it, says so (the
  // store's path, the reason, where the record waits) in a message box, and
  // on standard error when the program is ending.
  // True when the record was stored or waits in the spool.
  bool StoreRecord(const TStatItem& item);
  // Journals whose program is gone: each is offered to go on (when the
  // options allow and the test is as it was) or stored as interrupted. False
  // when the test-taker then leaves the program (the result window).
  // A journal that cannot be read is set aside with a note.
  bool DealWithLostAttempts(const TLocalOptions& local);
  // Goes on with a journaled attempt from where its answers, judged again,
  // left it; false when its test cannot be opened.
  bool ResumeAttempt(TOrphanJournal&& orphan, const TJournalReplay& replay, const TRejudged& judged,
                     const TLocalOptions& local);
  // One new attempt with its journal.
  bool RunJournaledTest(const std::string& fileName, const TTakerInfo& taker,
                        const TLocalOptions& local);

  TKestrelSetup setup_;
  TZipTest test_;
  TZipTestArchive archive_;
  TKeeperPasswords passwords_;
  TStatistic store_;
  TAttemptJournal journal_;
  std::string commandLineTest_;
  TfLogin* login_ = nullptr;
  TfChooseTest* choice_ = nullptr;
};

}  // namespace orv
