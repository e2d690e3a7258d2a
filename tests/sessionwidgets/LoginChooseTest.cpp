// The login and test choice windows.

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "model/Cp1251.h"
#include "qtsupport/ModalScript.h"
#include "qtsupport/QtText.h"
#include "qtsupport/Screenshots.h"
#include "session/SessionTexts.h"
#include "session/widgets/ChooseTestFormUnit.h"
#include "session/widgets/LoginFormUnit.h"

namespace orv {
namespace {

using test::TModalScript;
namespace st = session_texts;

const QString kShots = QStringLiteral(ORV_SCREENSHOTS_DIR);

// Builds the text expected from test::MessageText for an empty field: the empty-field caption, " |
// ", then the message with "%s" replaced by the field's caption.
QString EmptyField(std::string_view caption) {
  return ToQt(st::kFieldEmptyCaption) + " | " +
         ToQt(st::kFieldEmpty).replace(QStringLiteral("%s"), ToQt(caption));
}

TEST(Login, BothFieldsMustHoldMoreThanSpacesAndAreHandedOnAsTyped) {
  TfLogin login;
  const std::string caption = Utf8ToCp1251("Дополнительно (группа, филиал и др)");
  login.SetOtherInfoCaption(caption);
  QStringList messages;
  auto note = [&](QWidget* box) {
    messages << test::MessageText(box);
    test::AnswerMessage(box);
  };
  TModalScript script;
  // Handlers run in registration order. Here the name holds only spaces, so the first message
  // names the name field.
  script.On("fLogin", [&](QWidget* w) {
    EXPECT_EQ(w->findChild<QLabel*>("lbOtherInfo")->text(), ToQt(caption));
    // The name field accepts at most 250 characters.
    EXPECT_EQ(w->findChild<QLineEdit*>("eFIO")->maxLength(), 250);
    EXPECT_TRUE(test::ClippedTexts(w).isEmpty()) << test::ClippedTexts(w).join('\n').toStdString();
    EXPECT_TRUE(test::SaveShot(w, kShots, QStringLiteral("login")));
    test::TypeInto(w, "eFIO", QStringLiteral("   "));
    test::TypeInto(w, "eOtherInfo", QStringLiteral("10 Б"));
    test::Press(w, "btnOk");
  });
  script.On("QMessageBox", note);
  script.On("fLogin", [](QWidget* w) {
    test::TypeInto(w, "eFIO", QStringLiteral("  Иванов   Иван "));
    test::TypeInto(w, "eOtherInfo", QStringLiteral(" "));
    // Return in the extra-info field submits like OK; extra info made of one space gives the
    // second message, naming the custom caption.
    QTest::keyClick(w->findChild<QLineEdit*>("eOtherInfo"), Qt::Key_Return);
  });
  script.On("QMessageBox", note);
  script.On("fLogin", [](QWidget* w) {
    test::TypeInto(w, "eOtherInfo", QStringLiteral("10 Б"));
    test::Press(w, "btnOk");
  });
  EXPECT_TRUE(login.ExecuteLogin());
  EXPECT_TRUE(script.Finished());
  EXPECT_EQ(messages, QStringList({EmptyField(st::kLoginFIO), EmptyField(caption)}));
  // The accepted name keeps its leading, inner and trailing spaces exactly as typed.
  EXPECT_EQ(login.GetFIO(), Utf8ToCp1251("  Иванов   Иван "));
  EXPECT_EQ(login.GetOtherInfo(), Utf8ToCp1251("10 Б"));
  EXPECT_EQ(login.FIOCaption(), std::string(st::kLoginFIO));

  // Cancelling keeps the values; ClearLogin empties them.
  TModalScript cancel;
  cancel.On("fLogin", [](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); });
  // Escape makes ExecuteLogin return false and leaves the previously accepted values in place.
  EXPECT_FALSE(login.ExecuteLogin());
  EXPECT_EQ(login.GetOtherInfo(), Utf8ToCp1251("10 Б"));
  login.ClearLogin();
  EXPECT_TRUE(login.GetFIO().empty() && login.GetOtherInfo().empty());
}

// The first comment has a "\r\n" line break; the second comment is only spaces.
std::vector<TChoiceEntry> Entries() {
  return {{Utf8ToCp1251("Физика, 9 класс"),
           {"/tests/phys.ts2", Utf8ToCp1251("Автор: Петров\r\nВерсия 2")}},
          {Utf8ToCp1251("История"), {"/tests/hist.ts2", "   "}}};
}

TEST(ChooseTest, SelectionEnablesStartAndShowsTheComment) {
  TfChooseTest choose;
  choose.Model().SetEntries(Entries());
  choose.Reload();
  TModalScript script;
  script.On("fChooseTest", [](QWidget* w) {
    auto* list = w->findChild<QListWidget*>("lvMain");
    auto* info = w->findChild<QPlainTextEdit*>("mmInfo");
    auto* start = w->findChild<QPushButton*>("btnOk");
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("Физика, 9 класс"));
    EXPECT_FALSE(start->isEnabled());
    EXPECT_EQ(info->toPlainText(), ToQt(st::kSelectTest));
    QTest::keyClick(w, Qt::Key_Return);  // nothing selected: Enter does not start
    EXPECT_TRUE(w->isVisible());
    list->setCurrentRow(1);
    EXPECT_TRUE(start->isEnabled());
    // A comment made only of spaces shows the no-comment text.
    EXPECT_EQ(info->toPlainText(), ToQt(st::kNoComment));
    list->setCurrentRow(0);
    // The "\r\n" in the stored comment appears as a single "\n" in the field.
    EXPECT_EQ(info->toPlainText(), QStringLiteral("Автор: Петров\nВерсия 2"));
    EXPECT_TRUE(test::ClippedTexts(w).isEmpty()) << test::ClippedTexts(w).join('\n').toStdString();
    EXPECT_TRUE(test::SaveShot(w, kShots, QStringLiteral("choose-test")));
    QTest::keyClick(w, Qt::Key_Return);
  });
  // The final Return starts the chosen test, so ExecuteChoice returns true and the first entry's
  // file is selected.
  EXPECT_TRUE(choose.ExecuteChoice());
  EXPECT_TRUE(script.Finished());
  EXPECT_EQ(choose.SelectedTest(), "/tests/phys.ts2");
}

TEST(ChooseTest, DoubleClickStartsAndEscapeGoesBack) {
  TfChooseTest choose;
  choose.Model().SetEntries(Entries());
  choose.Reload();
  TModalScript script;
  script.On("fChooseTest", [](QWidget* w) {
    auto* list = w->findChild<QListWidget*>("lvMain");
    list->setCurrentRow(1);
    // A double-click on an item starts that test without OK.
    emit list->itemDoubleClicked(list->item(1));
  });
  script.On("fChooseTest", [](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); });
  EXPECT_TRUE(choose.ExecuteChoice());
  EXPECT_EQ(choose.SelectedTest(), "/tests/hist.ts2");
  // The second run is left with Escape and returns false.
  EXPECT_FALSE(choose.ExecuteChoice());
  EXPECT_TRUE(script.Finished());
}

TEST(ChooseTest, AnEmptyListCannotStart) {
  TfChooseTest choose;
  choose.Reload();
  TModalScript script;
  script.On("fChooseTest", [](QWidget* w) {
    EXPECT_FALSE(w->findChild<QPushButton*>("btnOk")->isEnabled());
    // A double-click reported with no item leaves the empty-list window open.
    emit w->findChild<QListWidget*>("lvMain")->itemDoubleClicked(nullptr);
    EXPECT_TRUE(w->isVisible());
    test::Press(w, "btnCancel");
  });
  EXPECT_FALSE(choose.ExecuteChoice());
  // Nothing was chosen, so the selected test stays an empty string.
  EXPECT_EQ(choose.SelectedTest(), "");
}

}  // namespace
}  // namespace orv
