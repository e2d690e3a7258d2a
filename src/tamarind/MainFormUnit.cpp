/*
 * The self-running tester's window: the constructor prepares the test reader and the statistics
 * store, and RunSession wires a TKestrelCycle to the engine, the block's password and settings,
 * and StoreRecord, then runs it until the test-taker leaves or a termination signal calls Stop.
 */
#include "tamarind/MainFormUnit.h"

#include <QApplication>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <memory>

#include "model/Cp1251.h"
#include "model/UtilsUnit.h"
#include "qtsupport/SignalNotifier.h"
#include "session/KestrelCycle.h"
#include "session/SessionTexts.h"
#include "session/SessionTypes.h"
#include "session/widgets/LoginFormUnit.h"
#include "session/widgets/ResultFormUnit.h"
#include "tamarind/TamarindTexts.h"

namespace orv {

TfTamarind::TfTamarind(const TTamarindSetup& setup, QWidget* parent)
    : TfTesting(LookFromBlock(setup.Block), parent),
      setup_(setup),
      archive_(test_),
      password_(setup.Block.Password),
      store_(StatisticStorePath(setup.Options, setup.SuiteFolder)) {
  setObjectName(QStringLiteral("fMain"));
  // Extracted test files go into the private work folder, which is removed with its contents when
  // the setup is destroyed.
  test_.SetTempBase(setup_.Work.Path());
  test_.ExtractAttaches = true;
  test_.CleanTempOnRead = true;
  // Gives the store its ProgID and spool, so a failed addition can keep the record in the suite
  // folder's spool.
  SetUpStore(setup_, store_);
}

TfTamarind::~TfTamarind() = default;

void TfTamarind::Stop() {
  Engine().Stop();
  // Each modal window runs its own loop; closing up to eight of them lets the code that opened
  // each one return and see that the engine is stopping.
  for (int i = 0; i < 8; ++i) {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr) break;
    modal->close();
  }
}

void TfTamarind::StoreRecord(const TStatItem& item) {
  if (store_.AddRecord(item)) {
    // The store's upkeep waits until the result is on the screen.
    QTimer::singleShot(0, this, [this] { store_.Compact(); });
    return;
  }
  const std::string text =
      FormatText(tamarind_texts::kRecordNotStored, Utf8ToCp1251(store_.FileName()));
  // After a termination signal no dialog is opened; the text goes to stderr in UTF-8.
  if (Engine().Stopping()) {
    std::fprintf(stderr, "%s\n", Cp1251ToUtf8(text).c_str());
    return;
  }
  Messages().Show(text, std::string(session_texts::kCaptionError), TMsgIcon::Error,
                  TMsgButtons::Ok);
}

void TfTamarind::RunSession() {
  TSignalNotifier terminations({SIGTERM, SIGINT, SIGHUP});
  connect(&terminations, &TSignalNotifier::Received, this, &TfTamarind::Stop);
  auto login = std::make_unique<TfLogin>(this);
  login->SetOtherInfoCaption(setup_.Block.Addition);
  login_ = login.get();

  const TLocalOptions local = LocalOptionsFromBlock(setup_.Block);
  TKestrelCycle cycle;
  cycle.Login = login.get();
  cycle.CommandLineTest = setup_.TestFile;
  // Captures `local` and the others by reference, which is sound because the cycle runs and ends
  // within this call.
  cycle.RunTest = [&](const std::string& fileName, const TTakerInfo& taker) {
    Engine().SetTaker(taker);
    return RunTest(Engine(), archive_, password_, local, Messages(), fileName);
  };
  cycle.StatItem = [this] { return Engine().StatItem(); };
  cycle.AddRecord = [this](const TStatItem& item) { StoreRecord(item); };
  cycle.Stopping = [this] { return Engine().Stopping(); };
  cycle.Result = ResultWindow();
  RunKestrelSession(cycle);
  // `login` is destroyed when this function returns, so the pointer tests read must not outlive
  // it.
  login_ = nullptr;
}

}  // namespace orv
