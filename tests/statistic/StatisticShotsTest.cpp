// The viewer's windows rendered on a 1280x800 screen: drawn, with no text cut
// off and no English word among their texts. The pictures stay in the build
// folder for a person to look at.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTableView>

#include "StatisticFixture.h"
#include "qtsupport/ModalScript.h"
#include "qtsupport/Screenshots.h"
#include "statistic/MainFormUnit.h"
#include "statistic/StatDialogs.h"
#include "statistic/SummaryWidget.h"

namespace orv {
namespace {

const QString kFolder = QStringLiteral(ORV_SCREENSHOTS_DIR);

void Shoot(QWidget* w, const QString& name) {
  test::ExpectGoodShot(w, kFolder, name);
}

TEST(StatisticShots, EveryWindow) {
  test::StatisticHome home;
  home.Add({test::StatRecord("Иванов Иван Иванович", "Физика, 9 класс", "420"),
            test::StatRecord("Петрова Анна Сергеевна", "Физика, 9 класс", "310", "Да"),
            test::StatRecord("Сидоров Пётр", "Химия", "150")});
  home.Add({test::StatRecord("Кузнецова Мария", "Физика, 9 класс", "500")}, true);
  TfMain w(LoadStatisticSetup(), true);
  w.showMaximized();
  QApplication::processEvents();
  w.List()->selectRow(1);
  QApplication::processEvents();
  Shoot(&w, QStringLiteral("main"));
  Shoot(w.Summary(), QStringLiteral("summary"));

  w.ExportForm()->Prepare(false, true, QStringLiteral("Класс"), w.Options());
  w.ExportForm()->show();
  Shoot(w.ExportForm(), QStringLiteral("export"));
  w.ExportForm()->hide();
  w.PrintForm()->Prepare(true, QStringLiteral("Класс"), w.Options());
  w.PrintForm()->show();
  Shoot(w.PrintForm(), QStringLiteral("print"));
  w.PrintForm()->hide();
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (top->objectName() == QLatin1String("fPrintProgress") ||
        top->objectName() == QLatin1String("fProgress")) {
      top->show();
      Shoot(top, top->objectName());
      top->hide();
    }
  }
}

}  // namespace
}  // namespace orv
