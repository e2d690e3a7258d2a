// The properties, new-password and first-run windows, driven as a user would
// and rendered for a person to look at.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTabWidget>
#include <filesystem>

#include "editor/ChangeTestPassFormUnit.h"
#include "editor/FirstRunFormUnit.h"
#include "editor/PropertiesFormUnit.h"
#include "editor/TestDialogs.h"
#include "model/Cp1251.h"
#include "model/TestUnit.h"
#include "qtsupport/ModalScript.h"
#include "qtsupport/QtText.h"
#include "qtsupport/Screenshots.h"
#include "settings/CryptoIniFiles.h"
#include "settings/GlobalOptionsUnit.h"
#include "settings/PassKeeperUnit.h"
#include "support/TempDir.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::TModalScript;

// Screenshots are written to the folder named by the ORV_SCREENSHOTS_DIR build definition.
const QString kFolder = QStringLiteral(ORV_SCREENSHOTS_DIR);

// Turns a UTF-8 literal into a QString for comparing with widget texts.
QString U(const char* utf8) {
  return QString::fromUtf8(utf8);
}

// `withFileName`: the texts name a test file, whose ".ts2" is no English.
void Shoot(QWidget* w, const QString& name, bool withFileName = false) {
  // Entries that still hold two Latin letters after a colon are returned. With `withFileName`,
  // ".ts2" is blanked first, so "x: B.ts2" becomes "x: B" and is dropped.
  test::ExpectGoodShot(w, kFolder, name, [&](QStringList english) {
    if (withFileName) english.replaceInStrings(QStringLiteral(".ts2"), QString());
    return english.filter(QRegularExpression(QStringLiteral(":.*[A-Za-z]{2}")));
  });
}

// Looks up a widget by object name and records a failure naming it when none is found.
template <typename W>
W* Child(QWidget* window, const char* name) {
  W* w = window->findChild<W*>(QString::fromLatin1(name));
  EXPECT_NE(w, nullptr) << name;
  return w;
}

// A single-choice question with one answer, "yes", worth 10.
TTestQuestion Question(std::string text) {
  TTestQuestion q;
  q.QuestType = qtSingle;
  q.Text = std::move(text);
  TTestAnswer a;
  a.Prior = 10;
  a.Text = "yes";
  q.Answers.push_back(a);
  return q;
}

// Each test gets a temporary folder with an options file, a password keeper file, and the TZipTest
// the dialogs work through.
class DialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The options file starts with a known ProgID, so the first-run tests can tell whether it was
    // kept or replaced.
    TCryptoIniFiles ini(options_, 2);
    ini.WriteString("Common", "ProgID", ".abcdf");
    ASSERT_TRUE(ini.Save());
    test_.SetTempBase((dir_ / "tmp").string());
  }

  std::string MakeTest(const std::string& name, const std::string& password) {
    const std::string file = (dir_ / name).string();
    TZipTest zt;
    zt.SetTempBase((dir_ / "tmp2").string());
    EXPECT_TRUE(zt.CreateNew(file, password));
    EXPECT_TRUE(zt.SetCaption(Utf8ToCp1251("Основы электротехники")));
    // The comment is stored with "/n" where the dialog shows a line break, as
    // PropertiesOfAnOpenTest expects.
    EXPECT_TRUE(zt.SetTestInfo(Utf8ToCp1251("Иванов И. И./nкафедра физики")));
    zt.AddQuestion(Question("one"));
    zt.AddQuestion(Question("two"));
    return file;
  }

  TempDir dir_;
  // Members are initialized in declaration order. Both paths are built from dir_, and keeper_ from
  // both paths, so this order must stay.
  std::string options_ = (dir_ / "ORVNet.cin").string();
  std::string keeperFile_ = (dir_ / "kptank.bin").string();
  TPassesKeeper keeper_{keeperFile_, TPassesKeeper::Writable, options_};
  TZipTest test_;
};

TEST_F(DialogsTest, PropertiesOfAnOpenTest) {
  const std::string file = MakeTest("Physics.ts2", "pw");
  // The keeper knows the password and is set to save it, which the dialog shows as an enabled,
  // checked save box.
  keeper_.SetPassword(file, "pw", true);
  TfProperties dialog(test_, keeper_);
  dialog.Load(file, true);
  dialog.show();
  auto* tabs = Child<QTabWidget>(&dialog, "pcMain");
  // There are two pages because the password is known and the test can be read.
  ASSERT_EQ(tabs->count(), 2);
  EXPECT_EQ(tabs->tabText(0), U("Общие"));
  EXPECT_EQ(tabs->tabText(1), U("Индивидуальные настройки"));
  EXPECT_EQ(dialog.windowTitle(), U("Свойства Основы электротехники"));
  EXPECT_EQ(Child<QLineEdit>(&dialog, "eFileName")->text(), U("Physics.ts2"));
  EXPECT_EQ(Child<QLineEdit>(&dialog, "eFileName")->maxLength(), 250);
  EXPECT_EQ(Child<QLineEdit>(&dialog, "eTitle")->maxLength(), 250);
  EXPECT_EQ(Child<QPlainTextEdit>(&dialog, "mComment")->toPlainText(),
            U("Иванов И. И.\nкафедра физики"));
  EXPECT_EQ(Child<QLabel>(&dialog, "lbQuestCount")->text(), U("2"));
  // The size label is the file's size in bytes followed by the unit.
  EXPECT_EQ(Child<QLabel>(&dialog, "lbSize")->text(),
            QString::number(fs::file_size(file)) + U(" байт"));
  EXPECT_TRUE(Child<QLabel>(&dialog, "lbCompression")->text().endsWith(U(" %")));
  EXPECT_EQ(Child<QLabel>(&dialog, "lbPassState")->text(), U("присутствует"));
  EXPECT_TRUE(Child<QCheckBox>(&dialog, "cbxSavePass")->isEnabled());
  EXPECT_TRUE(Child<QCheckBox>(&dialog, "cbxSavePass")->isChecked());
  auto* apply = Child<QPushButton>(&dialog, "btnApply");
  // Nothing has changed yet, so Apply is off.
  EXPECT_FALSE(apply->isEnabled());
  Shoot(&dialog, QStringLiteral("properties-general"));

  // Any change enables "Применить"; switching pages keeps it.
  Child<QLineEdit>(&dialog, "eTitle")->setText(U("Электротехника"));
  EXPECT_TRUE(apply->isEnabled());
  tabs->setCurrentIndex(1);
  EXPECT_TRUE(apply->isEnabled());
  Shoot(&dialog, QStringLiteral("properties-settings"));
  // Apply writes the caption to test_ at once, turns itself off, and retitles the window after the
  // new caption.
  apply->click();
  EXPECT_FALSE(apply->isEnabled());
  EXPECT_TRUE(dialog.Model().Applied());
  EXPECT_EQ(test_.GetCaption(), Utf8ToCp1251("Электротехника"));
  EXPECT_EQ(dialog.windowTitle(), U("Свойства Электротехника"));

  // A settings change alone enables it too.
  Child<QRadioButton>(&dialog, "rbNoLimit")->click();
  EXPECT_TRUE(apply->isEnabled());
  dialog.close();
}

// The dependent controls of the settings page follow their choices.
TEST_F(DialogsTest, SettingsPageEnabling) {
  const std::string file = MakeTest("Physics.ts2", "");
  TfProperties dialog(test_, keeper_);
  dialog.Load(file, true);
  dialog.show();
  auto enabled = [&](const char* name) { return Child<QWidget>(&dialog, name)->isEnabled(); };
  // A new test: per-question limits, answers shown, no skipping.
  EXPECT_TRUE(Child<QRadioButton>(&dialog, "rbQuestLimit")->isChecked());
  EXPECT_FALSE(enabled("udMinutes"));
  EXPECT_FALSE(enabled("rbWholeTest"));
  EXPECT_FALSE(enabled("cbxNoLimitForInput"));
  EXPECT_TRUE(enabled("cbxHideAfter"));
  EXPECT_FALSE(enabled("udHideSeconds"));
  EXPECT_FALSE(enabled("cbxLimitSkip"));

  // Choosing a global limit opens minutes and seconds. Under it, cbxNoLimitForInput is open only
  // with rbEachQuestion.
  Child<QRadioButton>(&dialog, "rbGlobalLimit")->click();
  EXPECT_TRUE(enabled("udMinutes"));
  EXPECT_TRUE(enabled("udSeconds"));
  Child<QRadioButton>(&dialog, "rbEachQuestion")->click();
  EXPECT_TRUE(enabled("cbxNoLimitForInput"));
  Child<QRadioButton>(&dialog, "rbWholeTest")->click();
  EXPECT_FALSE(enabled("cbxNoLimitForInput"));
  Child<QCheckBox>(&dialog, "cbxHideAfter")->click();
  EXPECT_TRUE(enabled("udHideSeconds"));
  // Hiding the answer turns off the hide-after box and its seconds.
  Child<QRadioButton>(&dialog, "rbHideAnswer")->click();
  EXPECT_FALSE(enabled("cbxHideAfter"));
  EXPECT_FALSE(enabled("udHideSeconds"));
  // Allowing skips opens the limit box; only checking that box opens the count.
  Child<QRadioButton>(&dialog, "rbAllowSkip")->click();
  EXPECT_TRUE(enabled("cbxLimitSkip"));
  EXPECT_FALSE(enabled("udSkipCount"));
  Child<QCheckBox>(&dialog, "cbxLimitSkip")->click();
  EXPECT_TRUE(enabled("udSkipCount"));

  EXPECT_EQ(Child<QSpinBox>(&dialog, "udMinutes")->maximum(), 100);
  EXPECT_EQ(Child<QSpinBox>(&dialog, "udQuestsCount")->maximum(), 999);
  EXPECT_EQ(Child<QSpinBox>(&dialog, "udHideSeconds")->minimum(), 2);
  EXPECT_EQ(Child<QSpinBox>(&dialog, "udSkipCount")->maximum(), 100);

  // 0 minutes 0 seconds is stored as one second.
  Child<QSpinBox>(&dialog, "udMinutes")->setValue(0);
  Child<QSpinBox>(&dialog, "udSeconds")->setValue(0);
  Child<QPushButton>(&dialog, "btnApply")->click();
  TTestSettings stored;
  test_.ReadSettings(stored);
  // The stored time is one second, and the other stored fields follow the choices above: a
  // whole-test limit and answers hidden.
  EXPECT_EQ(stored.GlobalTimeLimit, 1);
  EXPECT_TRUE(stored.TimeLimitForAlTest);
  EXPECT_EQ(stored.ShowRightAnswer, 0);
  EXPECT_EQ(stored.MissedCount, 1);
  dialog.close();
}

TEST_F(DialogsTest, PropertiesOfALockedTest) {
  // "secret" is not in the keeper, so the dialog cannot read the test's contents.
  const std::string file = MakeTest("Secret.ts2", "secret");
  TfProperties dialog(test_, keeper_);
  dialog.Load(file, true);
  dialog.show();
  auto* tabs = Child<QTabWidget>(&dialog, "pcMain");
  // Only the general page is shown, and the contents behind the password show as unavailable.
  EXPECT_EQ(tabs->count(), 1);
  auto* comment = Child<QPlainTextEdit>(&dialog, "mComment");
  EXPECT_EQ(comment->toPlainText(), U(" - недоступно - "));
  EXPECT_FALSE(comment->isEnabled());
  EXPECT_EQ(Child<QLabel>(&dialog, "lbQuestCount")->text(), U(" - недоступно - "));
  EXPECT_EQ(Child<QLabel>(&dialog, "lbPassState")->text(), U("присутствует"));
  EXPECT_FALSE(Child<QPushButton>(&dialog, "btnSetPass")->isEnabled());
  EXPECT_FALSE(Child<QCheckBox>(&dialog, "cbxSavePass")->isEnabled());
  // The caption is still shown, so it can be read without the password.
  EXPECT_EQ(Child<QLineEdit>(&dialog, "eTitle")->text(), U("Основы электротехники"));
  Shoot(&dialog, QStringLiteral("properties-locked"));
  dialog.close();
}

// Through the main window's call: OK applies, the keeper is saved, a rename
// onto another test is refused with its message and the dialog stays open.
TEST_F(DialogsTest, RunPropertiesRefusesATakenNameAndApplies) {
  const std::string file = MakeTest("A.ts2", "pw");
  MakeTest("B.ts2", "");
  keeper_.SetPassword(file, "pw", true);
  TModalScript script;
  QString refusal;
  // The script's handlers run in registration order. Each fProperties handler answers the next
  // time the dialog is shown, including after a refusal.
  script.On("fProperties", [](QWidget* w) {
    // The name is typed without an extension; the refusal names "B.ts2", so ".ts2" is added.
    test::TypeInto(w, "eFileName", QStringLiteral("B"));
    test::Press(w, "btnOk");
  });
  script.On("QMessageBox", [&](QWidget* box) {
    refusal = test::MessageText(box);
    Shoot(box, QStringLiteral("properties-exists"), true);
    test::AnswerMessage(box);
  });
  script.On("fProperties", [](QWidget* w) {
    // A name that cannot be created as a file is refused with its own message.
    test::TypeInto(w, "eFileName", QStringLiteral("a:b"));
    test::Press(w, "btnOk");
  });
  script.On("QMessageBox", [&](QWidget* box) {
    EXPECT_TRUE(test::MessageText(box).contains(U("невозможно создать")))
        << test::MessageText(box).toStdString();
    test::AnswerMessage(box);
  });
  script.On("fProperties", [](QWidget* w) {
    test::TypeInto(w, "eFileName", QStringLiteral("C"));
    test::TypeInto(w, "eTitle", U("Новое название"));
    test::Press(w, "btnOk");
  });
  const TPropertiesResult r = RunProperties(nullptr, file, test_, keeper_, true);
  EXPECT_TRUE(script.Finished());
  EXPECT_TRUE(script.Unexpected().isEmpty()) << script.Unexpected().join('\n').toStdString();
  EXPECT_TRUE(
      refusal.contains(U("Файл с именем \"B.ts2\" уже существует! Введите другое имя файла.")))
      << refusal.toStdString();
  EXPECT_TRUE(r.Applied);
  // The accepted rename lands on C.ts2 in the same folder.
  const std::string renamed = (dir_ / "C.ts2").string();
  EXPECT_EQ(r.FileName, renamed);
  EXPECT_EQ(r.Title, Utf8ToCp1251("Новое название"));
  // The refused rename left B.ts2 in place.
  EXPECT_TRUE(fs::exists(dir_ / "B.ts2"));
  // Saved: a keeper read afresh knows the password under the new name.
  TPassesKeeper fresh(keeperFile_, TPassesKeeper::ReadOnly, options_);
  EXPECT_EQ(fresh.GetPassword(renamed), "pw");
}

// "Задать пароль ...": the old password first, then a confirmed new one.
TEST_F(DialogsTest, NewPasswordDialogRules) {
  const std::string file = MakeTest("Physics.ts2", "old");
  keeper_.SetPassword(file, "old", true);
  TModalScript script;
  script.On("fProperties", [](QWidget* w) { test::Press(w, "btnSetPass"); });
  script.On("fChangeTestPass", [](QWidget* w) {
    EXPECT_EQ(w->windowTitle(), U("Установка нового пароля"));
    // The new-password fields and OK stay off until the old password is typed correctly.
    auto* ok = Child<QPushButton>(w, "btnOk");
    auto* newPass = Child<QLineEdit>(w, "eNewPass");
    EXPECT_EQ(newPass->echoMode(), QLineEdit::Password);
    EXPECT_EQ(newPass->maxLength(), 100);
    EXPECT_FALSE(newPass->isEnabled());
    EXPECT_FALSE(ok->isEnabled());
    Shoot(w, QStringLiteral("new-password"));
    // The comparison is case-sensitive: "Old" does not open the fields.
    test::TypeInto(w, "eOldPass", QStringLiteral("Old"));
    EXPECT_FALSE(newPass->isEnabled());
    test::TypeInto(w, "eOldPass", QStringLiteral("old"));
    EXPECT_TRUE(newPass->isEnabled());
    EXPECT_TRUE(Child<QLineEdit>(w, "eNewPass2")->isEnabled());
    EXPECT_TRUE(ok->isEnabled());
    test::TypeInto(w, "eNewPass", QStringLiteral("new"));
    // The confirmation differs only in case, which is enough to refuse it.
    test::TypeInto(w, "eNewPass2", QStringLiteral("neW"));
    test::Press(w, "btnOk");
  });
  script.On("QMessageBox", [](QWidget* box) {
    EXPECT_TRUE(
        test::MessageText(box).contains(U("Подтверждение пароля неверно! Попробуйте еще раз")))
        << test::MessageText(box).toStdString();
    Shoot(box, QStringLiteral("new-password-mismatch"));
    test::AnswerMessage(box);
  });
  // After the mismatch message the same dialog comes back, and only the confirmation is retyped.
  script.On("fChangeTestPass", [](QWidget* w) {
    test::TypeInto(w, "eNewPass2", QStringLiteral("new"));
    test::Press(w, "btnOk");
  });
  script.On("fProperties", [](QWidget* w) {
    // Back in the properties, the new password shows as present and still has to be applied; OK
    // applies it.
    EXPECT_EQ(Child<QLabel>(w, "lbPassState")->text(), U("присутствует"));
    EXPECT_TRUE(Child<QPushButton>(w, "btnApply")->isEnabled());
    test::Press(w, "btnOk");
  });
  const TPropertiesResult r = RunProperties(nullptr, file, test_, keeper_, false);
  EXPECT_TRUE(script.Finished());
  EXPECT_TRUE(script.Unexpected().isEmpty()) << script.Unexpected().join('\n').toStdString();
  EXPECT_TRUE(r.Applied);
  TZipTest check;
  check.SetTempBase((dir_ / "tmp3").string());
  // The file opens with the new password, and a keeper read afresh holds it, so OK also saved the
  // keeper.
  EXPECT_TRUE(check.Open(file, "new"));
  TPassesKeeper fresh(keeperFile_, TPassesKeeper::ReadOnly, options_);
  EXPECT_EQ(fresh.GetPassword(file), "new");
}

// Without a password the old field is off and the new ones are open; an
// empty new password removes the protection.
TEST_F(DialogsTest, RemovingThePassword) {
  const std::string file = MakeTest("Physics.ts2", "old");
  keeper_.SetPassword(file, "old", true);
  // Run("") means the test has no password, so there is nothing to check and the old field is off.
  TfChangeTestPass noPassword;
  TModalScript script;
  script.On("fChangeTestPass", [](QWidget* w) {
    EXPECT_FALSE(Child<QLineEdit>(w, "eOldPass")->isEnabled());
    EXPECT_TRUE(Child<QLineEdit>(w, "eNewPass")->isEnabled());
    test::Press(w, "btnCancel");
  });
  // Cancel makes Run return false.
  EXPECT_FALSE(noPassword.Run(""));

  script.On("fProperties", [](QWidget* w) { test::Press(w, "btnSetPass"); });
  script.On("fChangeTestPass", [](QWidget* w) {
    // Only the old password is typed. The new fields stay empty, which removes the protection.
    test::TypeInto(w, "eOldPass", QStringLiteral("old"));
    test::Press(w, "btnOk");
  });
  script.On("fProperties", [](QWidget* w) {
    EXPECT_EQ(Child<QLabel>(w, "lbPassState")->text(), U("отсутствует"));
    // Without a password there is nothing to save, so the save box is off.
    EXPECT_FALSE(Child<QCheckBox>(w, "cbxSavePass")->isEnabled());
    test::Press(w, "btnOk");
  });
  EXPECT_TRUE(RunProperties(nullptr, file, test_, keeper_, false).Applied);
  EXPECT_TRUE(script.Finished());
  TZipTest check;
  check.SetTempBase((dir_ / "tmp3").string());
  EXPECT_TRUE(check.Open(file, ""));
}

// The first-run window does not close while the fields differ; then the
// options hold the password and a keeper with passwords is kept unless the
// user agrees to remove it.
TEST_F(DialogsTest, FirstRunWindow) {
  // A keeper holding one password is saved first, so the first-run window has a keeper to ask
  // about.
  keeper_.SetPassword("Kept.ts2", "k", true);
  ASSERT_TRUE(keeper_.Save());
  TModalScript script;
  script.On("fFirstRun", [](QWidget* w) {
    EXPECT_EQ(w->windowTitle(), U("Первый запуск ..."));
    Shoot(w, QStringLiteral("first-run"));
    test::TypeInto(w, "ePass1", QStringLiteral("admin"));
    test::TypeInto(w, "ePass2", QStringLiteral("admin2"));
    // Differing fields keep the window open and show the mismatch message.
    test::Press(w, "btnClose");
  });
  script.On("QMessageBox", [](QWidget* box) {
    EXPECT_TRUE(
        test::MessageText(box).contains(U("Неверно подтверждение пароля! Исправьте ошибку")))
        << test::MessageText(box).toStdString();
    Shoot(box, QStringLiteral("first-run-mismatch"));
    test::AnswerMessage(box);
  });
  script.On("fFirstRun", [](QWidget* w) {
    // The close box is refused the same way.
    test::TypeInto(w, "ePass2", QStringLiteral("admin3"));
    w->close();
  });
  script.On("QMessageBox", [](QWidget* box) { test::AnswerMessage(box); });
  script.On("fFirstRun", [](QWidget* w) {
    // The window is still shown after the refused close.
    EXPECT_TRUE(w->isVisible());
    test::TypeInto(w, "ePass2", QStringLiteral("admin"));
    test::Press(w, "btnClose");
  });
  script.On("QMessageBox", [](QWidget* box) {
    // With one stored password, the keeper question contains "(1)".
    EXPECT_TRUE(test::MessageText(box).contains(U("(1)"))) << test::MessageText(box).toStdString();
    Shoot(box, QStringLiteral("first-run-keeper"));
    test::Press(box, "btnKeep");
  });
  int desktop = 0;
  // The callback is called once, and its true result counts as success. Afterwards the options
  // hold "admin" as Unlock, the ProgID is kept, and the keeper still has its password.
  EXPECT_TRUE(RunFirstRun(nullptr, options_, [&](std::string&) {
    ++desktop;
    return true;
  }));
  EXPECT_TRUE(script.Finished());
  EXPECT_TRUE(script.Unexpected().isEmpty()) << script.Unexpected().join('\n').toStdString();
  EXPECT_EQ(desktop, 1);
  TGlobalOptions options;
  LoadOptions(options, options_);
  EXPECT_EQ(options.Unlock, "admin");
  EXPECT_EQ(ReadProgID(options_), ".abcdf");
  TPassesKeeper kept(keeperFile_, TPassesKeeper::ReadOnly, options_);
  EXPECT_EQ(kept.GetPassword("Kept.ts2"), "k");
}

TEST_F(DialogsTest, FirstRunWithEmptyFieldsAndConsent) {
  keeper_.SetPassword("Kept.ts2", "k", true);
  ASSERT_TRUE(keeper_.Save());
  TModalScript script;
  // Two empty fields match, so closing is accepted at once.
  script.On("fFirstRun", [](QWidget* w) { test::Press(w, "btnClose"); });
  // Agreeing to forget deletes the keeper file, and the ProgID is replaced.
  script.On("QMessageBox", [](QWidget* box) { test::Press(box, "btnForget"); });
  // No callback is passed here.
  EXPECT_TRUE(RunFirstRun(nullptr, options_));
  EXPECT_TRUE(script.Finished());
  TGlobalOptions options;
  LoadOptions(options, options_);
  EXPECT_EQ(options.Unlock, "");
  EXPECT_FALSE(fs::exists(keeperFile_));
  EXPECT_NE(ReadProgID(options_), ".abcdf");
}

}  // namespace
}  // namespace orv
