// Statistic, the viewer of recorded attempts: lists them with the log of
// each, sorts, deletes and clears them, exports them to text and spreadsheet
// files and prints them. One copy runs at a time.

#include <QMessageBox>
#include <cstring>

#include "qtsupport/QtLocale.h"
#include "qtsupport/SingleInstance.h"
#include "qtsupport/SuiteApplication.h"
#include "qtsupport/SuiteStyle.h"
#include "statistic/MainFormUnit.h"
#include "statistic/StatisticTexts.h"

int main(int argc, char** argv) {
  using namespace orv;
  namespace texts = statistic_texts;
  TSuiteApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Statistic"));
  ApplySuiteStyle(app);
  ApplyQtLocale();

  const TSingleInstance instance(texts::kInstanceLock);
  if (!instance.Held()) {
    QMessageBox::warning(nullptr, QString::fromUtf8(texts::kAttention),
                         QString::fromUtf8(texts::kAlreadyRunning));
    return 0;
  }
  const bool supervisor = argc > 1 && std::strcmp(argv[1], texts::kSupervisorSwitch) == 0;
  const TStatisticSetup setup = LoadStatisticSetup();
  QString why;
  if (!StoreCanBeShown(setup, why)) {
    QMessageBox::critical(nullptr, QString::fromUtf8(texts::kError), why);
    return 1;
  }
  TfMain main(setup, supervisor);
  main.showMaximized();
  return app.exec();
}
