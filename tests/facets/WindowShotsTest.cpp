// Every window of the library rendered once on a 1280x800 screen: drawn
// without errors, with no text cut off and no English word among its texts. The pictures stay in
// the build folder for a person to look at.

#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <QTabWidget>
#include <QTextBrowser>

#include "facets/FacetsApi.h"
#include "model/Cp1251.h"
#include "qtsupport/Help.h"
#include "qtsupport/ModalScript.h"
#include "qtsupport/Screenshots.h"

namespace orv {
namespace {

using test::TModalScript;

// ORV_SCREENSHOTS_DIR is given at build time; every picture this file takes is written under it.
const QString kFolder = QStringLiteral(ORV_SCREENSHOTS_DIR);

// Every picture of this file goes through here, so the folder and the checks made on each shot are
// the same for all windows.
void Shoot(QWidget* w, const QString& name) {
  test::ExpectGoodShot(w, kFolder, name);
}

// The pictures and the cut-off text checks below depend on the screen they are drawn on, so its
// size is checked on its own.
TEST(WindowShots, TheScreenIs1280x800) {
  EXPECT_EQ(QGuiApplication::primaryScreen()->geometry(), QRect(0, 0, 1280, 800));
}

TEST(WindowShots, Logo) {
  ShowLogo(0);
  // The hint is converted to Cp1251 first because ShowLogoHint takes a TShortString.
  const TShortString hint = MakeShortString(Utf8ToCp1251("Запуск тестирования ..."));
  ShowLogoHint(&hint);
  QWidget* logo = nullptr;
  // The logo is looked up among the top-level widgets by object name and visibility; if several
  // match, the last one is kept.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == QLatin1String("fLogo") && w->isVisible()) logo = w;
  ASSERT_NE(logo, nullptr);
  Shoot(logo, QStringLiteral("logo"));
  // Closed so the logo does not stay on screen under the windows of the tests that follow.
  logo->close();
}

TEST(WindowShots, PasswordPromptAndItsMessage) {
  // The handlers follow the expected order of windows: the prompt gets a wrong password, the
  // message about it is answered, then the prompt shown again is cancelled.
  TModalScript script;
  script.On("fPass", [](QWidget* w) {
    Shoot(w, QStringLiteral("password"));
    test::TypeInto(w, "ePass", QStringLiteral("wrong"));
    test::Press(w, "btnOk");
  });
  script.On("QMessageBox", [](QWidget* box) {
    Shoot(box, QStringLiteral("password-wrong"));
    test::AnswerMessage(box);
  });
  script.On("fPass", [](QWidget* w) { test::Press(w, "btnCancel"); });
  const TShortString password = MakeShortString("x");
  // The last step is Cancel, so EnterPass must report failure.
  EXPECT_FALSE(EnterPass(&password));
  EXPECT_TRUE(script.Finished());
}

TEST(WindowShots, AboutBox) {
  TModalScript script;
  script.On("fAbout", [](QWidget* w) {
    Shoot(w, QStringLiteral("about"));
    test::Press(w, "btnClose");
  });
  ShowAbout(Utf8ToCp1251("Редактор тестов").c_str());
  EXPECT_TRUE(script.Finished());
}

TEST(WindowShots, EveryPageOfTheOptions) {
  ASSERT_NE(CreateOptionsForm(), nullptr);
  const std::string logo = Utf8ToCp1251("Дополнительно (группа, филиал и др)");
  // Every field that a page shows is filled, so no page is pictured empty.
  TOptionsData data{};
  data.PackLevel = 6;
  data.CheckErrors = 1;
  data.LogoAdditionField = logo.c_str();
  data.QuestFontSize = 14;
  data.AnswerFontSize = 12;
  data.AnimateSpeed = 20;
  data.ShowPreMark = true;
  data.TestDir = "/home/user/ORV Net/Tests/";
  data.TmpDir = "/tmp/";
  data.StatisticFile = "Statistic.dat";
  data.Unlock = "";
  data.BonusSystem = 500;
  data.UseGlobalSettings = 1;
  data.TestSettings.GlobalTimeLimit = 90;
  data.TestSettings.ShowRightAnswer = 5;
  data.TestSettings.MissedCount = -1;
  TModalScript script;
  script.On("fOptions", [](QWidget* w) {
    auto* pages = w->findChild<QTabWidget*>("pcMain");
    auto* global = w->findChild<QTabWidget*>("pcGlobal");
    const char* names[] = {"options-general", "options-testing", "options-editor",
                           "options-tester"};
    // Each page of pcMain is shown in turn and pictured under the name at its index in names.
    for (int i = 0; i < pages->count(); ++i) {
      pages->setCurrentIndex(i);
      Shoot(w, QString::fromLatin1(names[i]));
    }
    // pcGlobal is on page 1; its first tab was pictured with that page, so the loop starts at tab
    // 1 and the names count from 2.
    pages->setCurrentIndex(1);
    for (int i = 1; i < global->count(); ++i) {
      global->setCurrentIndex(i);
      Shoot(w, QStringLiteral("options-testing-%1").arg(i + 1));
    }
    test::Press(w, "btnCancel");
  });
  // The dialog is left with Cancel, so ShowOptions returns false.
  EXPECT_FALSE(ShowOptions(&data));
  EXPECT_TRUE(script.Finished());
  // Pairs with CreateOptionsForm at the start of the test.
  FreeOptionsForm();
}

TEST(WindowShots, HelpWindow) {
  ShowHelp("tpEditor");
  // ShowHelp returns without waiting, so the window it opened is looked up afterwards.
  THelpWindow* help = THelpWindow::Existing();
  ASSERT_NE(help, nullptr);
  Shoot(help, QStringLiteral("help"));
  help->close();
}

}  // namespace
}  // namespace orv
