// The about box through ShowAbout: program line, module list, help and keys.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QTest>
#include <QTextBrowser>
#include <QTreeWidget>

#include "facets/FacetsApi.h"
#include "facets/FacetsTexts.h"
#include "model/Cp1251.h"
#include "qtsupport/ModalScript.h"
#include "qtsupport/ModuleInfo.h"
#include "qtsupport/QtText.h"

namespace orv {
namespace {

using test::TModalScript;

// The script answers the modal about box by its object name, checks it while it is open, then
// closes it with Escape so that ShowAbout can return.
TEST(About, ShowsTheProgramAndTheSuiteModulesOfItsFolder) {
  TModalScript script;
  script.On("fAbout", [](QWidget* w) {
    EXPECT_EQ(w->windowTitle(), ToQt(texts::kAboutCaption));
    EXPECT_EQ(w->findChild<QLabel*>("lbProgram")->text(), QStringLiteral("Редактор тестов"));
    auto* list = w->findChild<QTreeWidget*>("lvModules");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->headerItem()->text(0), ToQt(texts::kAboutModuleColumn));
    EXPECT_EQ(list->headerItem()->text(1), ToQt(texts::kAboutVersionColumn));
    // This test program and the library sit in stamped files; the program
    // is listed when it is in the folder the about box looks at.
    const QString self = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    // The test executable's own file name must appear exactly once in the module column, with the
    // suite version beside it and an icon.
    const auto rows = list->findItems(self, Qt::MatchExactly, 0);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0]->text(1), SuiteVersion());
    EXPECT_FALSE(rows[0]->icon(0).isNull());
    // Shared libraries in the list are expected without an icon, unlike the executable's row
    // checked above.
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
      const QString name = list->topLevelItem(i)->text(0);
      if (name.endsWith(QLatin1String(".so"))) {
        EXPECT_TRUE(list->topLevelItem(i)->icon(0).isNull());
      }
    }
    QTest::keyClick(w, Qt::Key_Escape);
  });
  // The name goes in as CP1251 bytes, and the label must show the same Cyrillic text converted
  // back.
  ShowAbout(Utf8ToCp1251("Редактор тестов").c_str());
  EXPECT_TRUE(script.Finished());
  EXPECT_TRUE(script.Unexpected().isEmpty());
}

TEST(About, WithoutANameKeepsTheTitleAndOffersTheAuthorsPage) {
  // With a null name the label falls back to the application's display name. It is set here and
  // cleared once the box has closed, so later tests never see it.
  QApplication::setApplicationDisplayName(QStringLiteral("Сервер тестирования"));
  TModalScript script;
  script.On("fAbout", [](QWidget* w) {
    EXPECT_EQ(w->findChild<QLabel*>("lbProgram")->text(), QStringLiteral("Сервер тестирования"));
    // "btnMore" opens the help window, which outlives the about box; below it is found among the
    // visible top-level widgets.
    test::Press(w, "btnMore");
    test::Press(w, "btnClose");
  });
  ShowAbout(nullptr);
  EXPECT_TRUE(script.Finished());
  QApplication::setApplicationDisplayName(QString());
  QWidget* help = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == QLatin1String("fHelp") && w->isVisible()) help = w;
  ASSERT_NE(help, nullptr);
  auto* browser = help->findChild<QTextBrowser*>("tbHelp");
  EXPECT_TRUE(browser->source().path().endsWith(QLatin1String("tpAuthor.html")));
  help->close();
}

}  // namespace
}  // namespace orv
