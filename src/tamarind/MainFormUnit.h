#pragma once
// The self-running tester's main window: Kestrel's testing window on the
// test the package carries, with the package's look and settings; the cycle
// login -> attempt -> record -> result, with no test choice.

#include <string>

#include "model/TestUnit.h"
#include "session/ZipTestArchive.h"
#include "session/widgets/TestingFormUnit.h"
#include "statistics/StatisticUnit.h"
#include "tamarind/TamarindSetup.h"

namespace orv {

class TfLogin;

class TfTamarind : public TfTesting {
  Q_OBJECT
 public:
  // `setup` must outlive the window.
  explicit TfTamarind(const TTamarindSetup& setup, QWidget* parent = nullptr);
  ~TfTamarind() override;

  // The main cycle; returns when the test-taker leaves, or after SIGTERM,
  // SIGINT or SIGHUP (an attempt then running is stored as interrupted).
  void RunSession();
  void Stop();

  // While RunSession runs (tests drive it); null otherwise.
  TfLogin* LoginWindow() const { return login_; }
  const TStatistic& Store() const { return store_; }

 private:
  void StoreRecord(const TStatItem& item);

  const TTamarindSetup& setup_;
  TZipTest test_;
  TZipTestArchive archive_;
  TBlockPassword password_;
  TStatistic store_;
  TfLogin* login_ = nullptr;
};

}  // namespace orv
