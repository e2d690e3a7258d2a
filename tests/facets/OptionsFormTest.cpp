// The options dialog through CreateOptionsForm, ShowOptions and
// FreeOptionsForm: loading, enabling rules, checks and storing.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <cstring>

#include "facets/FacetsApi.h"
#include "facets/FacetsTexts.h"
#include "model/Cp1251.h"
#include "qtsupport/ModalScript.h"
#include "qtsupport/QtText.h"
#include "support/TempDir.h"

namespace orv {
namespace {

using test::TModalScript;
using Act = std::function<void(QWidget*)>;

// Looks up a child by object name and records a non-fatal failure naming it when it is absent, so
// the report says which widget was missing.
template <class T>
T* C(QWidget* w, const char* name) {
  T* child = w->findChild<T*>(QString::fromLatin1(name));
  EXPECT_NE(child, nullptr) << name;
  return child;
}
QLineEdit* Edit(QWidget* w, const char* name) {
  return C<QLineEdit>(w, name);
}
QSpinBox* Spin(QWidget* w, const char* name) {
  return C<QSpinBox>(w, name);
}
QAbstractButton* Button(QWidget* w, const char* name) {
  return C<QAbstractButton>(w, name);
}
bool Checked(QWidget* w, const char* name) {
  return Button(w, name)->isChecked();
}
bool Enabled(QWidget* w, const char* name) {
  return C<QWidget>(w, name)->isEnabled();
}

// Caller-owned strings and the record pointing at them.
struct Options {
  // The logo text is kept in CP1251, the encoding the record's texts carry.
  std::string logo = Utf8ToCp1251("Группа");
  std::string testDir = "/home/user/Tests/";
  std::string tmpDir = "/tmp/";
  std::string statFile = "Statistic.dat";
  std::string unlock;
  // The record's text fields point into the strings above, so Point must run again after any of
  // them is assigned.
  TOptionsData data{};

  // Baseline values every test starts from; TestSettings start as TTestSettings' own defaults.
  Options() {
    data.PackLevel = 6;
    data.CheckErrors = 1;
    data.QuestFontSize = 14;
    data.AnswerFontSize = 12;
    data.BackColor = 0;
    data.AnimateSpeed = 20;
    data.ShowPreMark = true;
    data.BonusSystem = 500;
    data.UseGlobalSettings = 1;
    data.TestSettings = TTestSettings{};
    Point();
  }
  // Re-aims the record's text pointers at this object's strings. This is needed after assigning a
  // string, since its buffer may have moved.
  void Point() {
    data.LogoAdditionField = logo.c_str();
    data.TestDir = testDir.c_str();
    data.TmpDir = tmpDir.c_str();
    data.StatisticFile = statFile.c_str();
    data.Unlock = unlock.c_str();
  }
};

// Maps a null text to "<null>", so a missing text fails the comparison instead of constructing a
// string from null.
std::string Str(const char* s) {
  return s ? std::string(s) : std::string("<null>");
}

class OptionsDialog : public ::testing::Test {
 protected:
  // The dialog is created before each test and freed after it, so no dialog state carries from one
  // test into the next.
  void SetUp() override { ASSERT_NE(CreateOptionsForm(), nullptr); }
  void TearDown() override { FreeOptionsForm(); }

  // Runs ShowOptions with the steps; fails on any window no step expected.
  bool Run(Options& o, TModalScript& script) {
    // ShowOptions runs modally while the script's steps act on the windows it opens. Its result is
    // true only when the dialog closed through OK.
    const bool result = ShowOptions(&o.data);
    EXPECT_TRUE(script.Finished());
    EXPECT_TRUE(script.Unexpected().isEmpty()) << script.Unexpected().join('\n').toStdString();
    return result;
  }
  // Shortcut for the common case of a single step on the options dialog.
  bool Run(Options& o, const Act& act) {
    TModalScript script;
    script.On("fOptions", act);
    return Run(o, script);
  }
  // What "ОК" says: the error message, or "" when the dialog closed.
  QString OkMessage(Options& o, const Act& fill) {
    QString message;
    TModalScript script;
    bool closed = true;
    // A failed check leaves the dialog open after OK, so a still-visible window means OK was
    // refused. Cancel then ends the run, and ShowOptions should return false.
    script.On("fOptions", [&](QWidget* w) {
      fill(w);
      Button(w, "btnOk")->click();
      if (w->isVisible()) {
        closed = false;
        Button(w, "btnCancel")->click();
      }
    });
    // A failed check shows its message while the click runs.
    script.On("QMessageBox", [&](QWidget* box) {
      message = test::MessageText(box);
      test::AnswerMessage(box);
    });
    const bool result = ShowOptions(&o.data);
    // The dialog closing on OK and ShowOptions returning true must go together.
    EXPECT_EQ(result, closed);
    EXPECT_TRUE(script.Unexpected().isEmpty()) << script.Unexpected().join('\n').toStdString();
    return message;
  }
};

// Every check message starts with this caption and separator, followed by that check's own text.
const QString kFillError = ToQt(texts::kOptErrorCaption) + " | ";

TEST_F(OptionsDialog, CancelLeavesEveryOptionAsItWas) {
  Options o;
  // A password is set, and Point called, so the password fields take part in the comparison below.
  o.unlock = "abc";
  o.Point();
  const TOptionsData before = o.data;
  TModalScript script;
  script.On("fOptions", [](QWidget* w) {
    Edit(w, "eTestDir")->setText("/elsewhere/");
    Edit(w, "eMaxMark")->setText("5");
    Button(w, "rbNoLimit")->click();
    Spin(w, "udQuestFont")->setValue(30);
    test::TypeInto(w, "eOldPass", "abc");
    test::TypeInto(w, "eNewPass", "new");
    test::TypeInto(w, "eNewPass2", "new");
    // Choosing individual settings raises a note, the QMessageBox step; a further step on the same
    // dialog then cancels.
    Button(w, "rbIndividual")->click();
  });
  script.On("QMessageBox", [](QWidget* box) { test::AnswerMessage(box); });
  script.On("fOptions", [](QWidget* w) { Button(w, "btnCancel")->click(); });
  EXPECT_FALSE(Run(o, script));
  // The whole record is compared byte by byte, pointers included, so Cancel must not even re-point
  // the texts at copies.
  EXPECT_EQ(std::memcmp(&before, &o.data, sizeof before), 0);
}

TEST_F(OptionsDialog, OkWithoutChangesGivesEveryOptionBack) {
  TTestSettings questTimes;  // the defaults: limits from the questions
  TTestSettings global;
  global.GlobalTimeLimit = 125;
  global.TimeLimitForAlTest = true;
  global.QuestsCount = 7;
  global.ShowRightAnswer = 9;
  global.MissedCount = 3;
  TTestSettings free;
  free.GlobalTimeLimit = 0;
  free.NoLimitForInput = true;
  free.QuestsByOrder = true;
  free.AnswersByOrder = true;
  free.ShowRightAnswer = -1;
  free.MissedCount = -1;
  TTestSettings perQuestion;
  perQuestion.GlobalTimeLimit = 30;
  perQuestion.NoLimitForInput = true;
  perQuestion.ShowRightAnswer = 0;
  // Four kinds of settings are tried: limits from the questions, a 125-second whole-test limit, no
  // limit, and a 30-second per-question limit. Each case also sets the other fields away from
  // their defaults.
  for (const TTestSettings& settings : {questTimes, global, free, perQuestion}) {
    Options o;
    o.unlock = "secret";
    o.data.TestSettings = settings;
    // A zero global limit goes with individual settings, and any other value with global ones.
    o.data.UseGlobalSettings = settings.GlobalTimeLimit == 0 ? 0 : 1;
    o.data.CheckErrors = 0;
    o.data.PackLevel = 9;
    o.data.BackColor = 0x00336699;
    o.data.AnimateSpeed = 33;
    o.data.ShowPreMark = false;
    o.data.QuestFontSize = 20;
    o.data.AnswerFontSize = 9;
    o.data.BonusSystem = 5;
    o.Point();
    const TOptionsData before = o.data;
    // Pressing OK without touching anything must give back every field unchanged.
    ASSERT_TRUE(Run(o, [](QWidget* w) { Button(w, "btnOk")->click(); }));
    const TOptionsData& after = o.data;
    EXPECT_EQ(after.TestSettings, settings) << settings.GlobalTimeLimit;
    EXPECT_EQ(after.UseGlobalSettings, before.UseGlobalSettings);
    EXPECT_EQ(after.CheckErrors, 0);
    EXPECT_EQ(after.PackLevel, 9);
    EXPECT_EQ(after.BackColor, 0x00336699);
    EXPECT_EQ(after.AnimateSpeed, 33);
    EXPECT_FALSE(after.ShowPreMark);
    EXPECT_EQ(after.QuestFontSize, 20);
    EXPECT_EQ(after.AnswerFontSize, 9);
    EXPECT_EQ(after.BonusSystem, 5);
    EXPECT_EQ(Str(after.Unlock), "secret");
    EXPECT_EQ(Str(after.TestDir), o.testDir);
    EXPECT_EQ(Str(after.TmpDir), o.tmpDir);
    EXPECT_EQ(Str(after.StatisticFile), o.statFile);
    EXPECT_EQ(Str(after.LogoAdditionField), o.logo);
    // The texts handed back are the dialog's own.
    EXPECT_NE(after.TestDir, o.testDir.c_str());
  }
}

TEST_F(OptionsDialog, LoadingSelectsTheChoicesOfTheSettings) {
  const struct {
    std::int32_t limit, showRight, missed;
    const char* limitButton;
    int minutes, seconds;
    const char* answerButton;
    bool hideAfter;
    int hideSeconds;
    const char* skipButton;
    bool limitSkip;
    int skipCount;
  } cases[] = {
      {-1, 0, 0, "rbQuestLimit", 0, 0, "rbHideAnswer", false, 2, "rbNoSkip", false, 1},
      {0, -1, -1, "rbNoLimit", 0, 0, "rbShowAnswer", false, 2, "rbAllowSkip", false, 1},
      {125, 7, 4, "rbGlobalLimit", 2, 5, "rbShowAnswer", true, 7, "rbAllowSkip", true, 4},
      {59, 2, 1, "rbGlobalLimit", 0, 59, "rbShowAnswer", true, 2, "rbAllowSkip", true, 1},
  };
  // A limit of -1 selects per-question limits, 0 selects no limit, and a positive value selects a
  // global limit split into minutes and seconds (125 gives 2 and 5, 59 gives 0 and 59).
  // ShowRightAnswer 0 hides the answer, -1 shows it without a timeout, and n > 0 shows it and
  // hides it after n seconds. MissedCount reads the same way for skipping, and unused spin boxes
  // keep 2 and 1.
  for (const auto& c : cases) {
    Options o;
    o.data.TestSettings.GlobalTimeLimit = c.limit;
    o.data.TestSettings.ShowRightAnswer = c.showRight;
    o.data.TestSettings.MissedCount = c.missed;
    EXPECT_FALSE(Run(o, [&](QWidget* w) {
      EXPECT_TRUE(Checked(w, c.limitButton)) << c.limit;
      EXPECT_EQ(Spin(w, "udMinutes")->value(), c.minutes) << c.limit;
      EXPECT_EQ(Spin(w, "udSeconds")->value(), c.seconds) << c.limit;
      // The amount and the scope are enabled only for a positive global limit.
      EXPECT_EQ(Enabled(w, "udMinutes"), c.limit > 0);
      EXPECT_EQ(Enabled(w, "rbWholeTest"), c.limit > 0);
      EXPECT_TRUE(Checked(w, c.answerButton)) << c.showRight;
      EXPECT_EQ(Checked(w, "cbxHideAfter"), c.hideAfter) << c.showRight;
      EXPECT_EQ(Spin(w, "udHideSeconds")->value(), c.hideSeconds) << c.showRight;
      EXPECT_EQ(Enabled(w, "cbxHideAfter"), c.showRight != 0);
      EXPECT_EQ(Enabled(w, "udHideSeconds"), c.hideAfter);
      EXPECT_TRUE(Checked(w, c.skipButton)) << c.missed;
      EXPECT_EQ(Checked(w, "cbxLimitSkip"), c.limitSkip) << c.missed;
      EXPECT_EQ(Spin(w, "udSkipCount")->value(), c.skipCount) << c.missed;
      EXPECT_EQ(Enabled(w, "cbxLimitSkip"), c.missed != 0);
      EXPECT_EQ(Enabled(w, "udSkipCount"), c.limitSkip);
      // Cancel keeps each case's record untouched, so Run returns false here.
      Button(w, "btnCancel")->click();
    }));
  }
}

TEST_F(OptionsDialog, EnablingRulesFollowTheChoices) {
  Options o;
  EXPECT_FALSE(Run(o, [](QWidget* w) {
    // Limits: only a global limit has an amount and a scope; "no limit for
    // typed answers" only for a per-question limit.
    Button(w, "rbGlobalLimit")->click();
    // The scope buttons need the global limit chosen first. A per-question scope enables the
    // typed-answers box, and a whole-test scope disables it.
    Button(w, "rbEachQuestion")->click();
    EXPECT_TRUE(Enabled(w, "udMinutes") && Enabled(w, "udSeconds") && Enabled(w, "rbWholeTest"));
    EXPECT_TRUE(Enabled(w, "cbxNoLimitForInput"));
    Button(w, "rbWholeTest")->click();
    EXPECT_FALSE(Enabled(w, "cbxNoLimitForInput"));
    Button(w, "rbEachQuestion")->click();
    // Per question is chosen again before no limit, so the box turning off comes from the limit
    // choice and not from the scope.
    Button(w, "rbNoLimit")->click();
    EXPECT_FALSE(Enabled(w, "udMinutes") || Enabled(w, "rbEachQuestion"));
    EXPECT_FALSE(Enabled(w, "cbxNoLimitForInput"));  // its choice is disabled
    // Right answer: the seconds only with "show" and the box ticked.
    Button(w, "rbShowAnswer")->click();
    EXPECT_TRUE(Enabled(w, "cbxHideAfter"));
    C<QCheckBox>(w, "cbxHideAfter")->setChecked(true);
    EXPECT_TRUE(Enabled(w, "udHideSeconds"));
    Button(w, "rbHideAnswer")->click();
    EXPECT_FALSE(Enabled(w, "cbxHideAfter") || Enabled(w, "udHideSeconds"));
    // Skipping likewise.
    Button(w, "rbAllowSkip")->click();
    // The count follows the box's tick directly, and choosing no skipping disables the box itself.
    C<QCheckBox>(w, "cbxLimitSkip")->setChecked(true);
    EXPECT_TRUE(Enabled(w, "udSkipCount"));
    C<QCheckBox>(w, "cbxLimitSkip")->setChecked(false);
    EXPECT_FALSE(Enabled(w, "udSkipCount"));
    Button(w, "rbNoSkip")->click();
    EXPECT_FALSE(Enabled(w, "cbxLimitSkip"));
    Button(w, "btnCancel")->click();
  }));
}

TEST_F(OptionsDialog, IndividualSettingsHideTheGlobalPagesWithOneNotePerOpening) {
  const QString note = ToQt(texts::kOptInfoCaption) + " | " + ToQt(texts::kOptIndividualInfo);
  // Two openings, each with a fresh record, each show the note once, so the once-only rule holds
  // per opening and not per process.
  for (int opening = 0; opening < 2; ++opening) {
    Options o;
    QStringList notes;
    TModalScript script;
    script.On("fOptions", [](QWidget* w) {
      EXPECT_FALSE(C<QWidget>(w, "pcGlobal")->isHidden());
      Button(w, "rbIndividual")->click();  // shows the note
    });
    script.On("QMessageBox", [&](QWidget* box) {
      notes << test::MessageText(box);
      test::AnswerMessage(box);
    });
    script.On("fOptions", [](QWidget* w) {
      EXPECT_TRUE(C<QWidget>(w, "pcGlobal")->isHidden());
      Button(w, "rbGlobal")->click();
      EXPECT_FALSE(C<QWidget>(w, "pcGlobal")->isHidden());
      // Switching back within the same opening shows no note; a second QMessageBox would be
      // reported as an unexpected window.
      Button(w, "rbIndividual")->click();  // no second note
      EXPECT_TRUE(C<QWidget>(w, "pcGlobal")->isHidden());
      Button(w, "btnOk")->click();
    });
    EXPECT_TRUE(Run(o, script));
    EXPECT_EQ(notes, QStringList{note});
    // OK with individual settings chosen stores 0 in UseGlobalSettings.
    EXPECT_EQ(o.data.UseGlobalSettings, 0);
  }
}

TEST_F(OptionsDialog, StoringTurnsTheChoicesIntoSettings) {
  const struct {
    const char* what;
    Act act;
    TTestSettings expected;
  } cases[] = {
      {"0 min 0 sec is one second",
       [](QWidget* w) {
         // Zero minutes and zero seconds are stored as a one-second limit, not as no limit.
         Button(w, "rbGlobalLimit")->click();
         Spin(w, "udMinutes")->setValue(0);
         Spin(w, "udSeconds")->setValue(0);
       },
       [] {
         TTestSettings s;
         s.GlobalTimeLimit = 1;
         s.ShowRightAnswer = 0;
         return s;
       }()},
      {"2 min 5 sec for the whole test",
       [](QWidget* w) {
         Button(w, "rbGlobalLimit")->click();
         Spin(w, "udMinutes")->setValue(2);
         Spin(w, "udSeconds")->setValue(5);
         // 2 minutes and 5 seconds give 2*60+5 = 125, and the whole-test scope sets
         // TimeLimitForAlTest.
         Button(w, "rbWholeTest")->click();
       },
       [] {
         TTestSettings s;
         s.GlobalTimeLimit = 125;
         s.TimeLimitForAlTest = true;
         s.ShowRightAnswer = 0;
         return s;
       }()},
      {"answers shown and hidden after 4 s, skipping limited to 2, fixed order",
       [](QWidget* w) {
         Button(w, "rbNoLimit")->click();
         Button(w, "rbShowAnswer")->click();
         C<QCheckBox>(w, "cbxHideAfter")->setChecked(true);
         Spin(w, "udHideSeconds")->setValue(4);
         Button(w, "rbAllowSkip")->click();
         C<QCheckBox>(w, "cbxLimitSkip")->setChecked(true);
         Spin(w, "udSkipCount")->setValue(2);
         Spin(w, "udQuestsCount")->setValue(25);
         // Unticking random order and shuffling stores both by-order flags as true. The 4 hide
         // seconds go to ShowRightAnswer and the skip limit of 2 to MissedCount.
         C<QCheckBox>(w, "cbxRandomOrder")->setChecked(false);
         C<QCheckBox>(w, "cbxShuffleAnswers")->setChecked(false);
       },
       [] {
         TTestSettings s;
         s.GlobalTimeLimit = 0;
         s.ShowRightAnswer = 4;
         s.MissedCount = 2;
         s.QuestsCount = 25;
         s.QuestsByOrder = true;
         s.AnswersByOrder = true;
         return s;
       }()},
      {"answers shown until closed, unlimited skipping",
       [](QWidget* w) {
         Button(w, "rbAllowSkip")->click();
         Button(w, "rbShowAnswer")->click();
         // Showing the answer without a timeout and skipping without a count both store -1.
         C<QCheckBox>(w, "cbxHideAfter")->setChecked(false);
       },
       [] {
         TTestSettings s;
         s.ShowRightAnswer = -1;
         s.MissedCount = -1;
         return s;
       }()},
  };
  for (const auto& c : cases) {
    Options o;
    // Each case starts from 0 (answer hidden), so its expected record differs only by what its
    // steps changed.
    o.data.TestSettings.ShowRightAnswer = 0;
    EXPECT_TRUE(Run(o, [&](QWidget* w) {
      c.act(w);
      Button(w, "btnOk")->click();
    }));
    EXPECT_EQ(o.data.TestSettings, c.expected) << c.what;
  }
}

TEST_F(OptionsDialog, TheOldPasswordUnlocksTheNewOnes) {
  Options o;
  o.unlock = Utf8ToCp1251("Секрет");
  o.Point();
  // Typing the old password exactly, then leaving both new ones empty,
  // removes the password.
  EXPECT_TRUE(Run(o, [](QWidget* w) {
    // With a password set, only the old-password field is open. Neither a wrong-case entry nor a
    // prefix unlocks the new fields.
    EXPECT_TRUE(Enabled(w, "eOldPass"));
    EXPECT_FALSE(Enabled(w, "eNewPass") || Enabled(w, "eNewPass2"));
    test::TypeInto(w, "eOldPass", QStringLiteral("секрет"));
    EXPECT_TRUE(Enabled(w, "eOldPass"));
    test::TypeInto(w, "eOldPass", QStringLiteral("Секре"));
    EXPECT_FALSE(Enabled(w, "eNewPass"));
    // The last letter arrives as a key event on top of the typed prefix, so the match is found
    // while typing. The old field then locks and the two new fields open.
    QTest::sendKeyEvent(QTest::Click, Edit(w, "eOldPass"), Qt::Key_unknown, QStringLiteral("т"),
                        Qt::NoModifier);
    EXPECT_FALSE(Enabled(w, "eOldPass"));
    EXPECT_TRUE(Enabled(w, "eNewPass") && Enabled(w, "eNewPass2"));
    Button(w, "btnOk")->click();
  }));
  // Leaving both new fields empty after unlocking removes the password.
  EXPECT_EQ(Str(o.data.Unlock), "");

  // Without the old password the password stays.
  Options kept;
  kept.unlock = "old";
  kept.Point();
  // Pressing OK without unlocking keeps the stored password as it was.
  EXPECT_TRUE(Run(kept, [](QWidget* w) { Button(w, "btnOk")->click(); }));
  EXPECT_EQ(Str(kept.data.Unlock), "old");
}

TEST_F(OptionsDialog, ANewPasswordMustBeConfirmed) {
  Options o;  // no password yet: the new ones are open
  TModalScript script;
  QString message;
  script.On("fOptions", [](QWidget* w) {
    // With no password set, the old field is closed and the new fields are open from the start.
    EXPECT_FALSE(Enabled(w, "eOldPass"));
    test::TypeInto(w, "eNewPass", QStringLiteral("Новый1"));
    test::TypeInto(w, "eNewPass2", QStringLiteral("Новый2"));
    Button(w, "btnOk")->click();
  });
  script.On("QMessageBox", [&](QWidget* box) {
    message = test::MessageText(box);
    test::AnswerMessage(box);
  });
  script.On("fOptions", [](QWidget* w) {
    // Only the confirmation is retyped; the first new password keeps the text from the first step.
    test::TypeInto(w, "eNewPass2", QStringLiteral("Новый1"));
    Button(w, "btnOk")->click();
  });
  EXPECT_TRUE(Run(o, script));
  EXPECT_EQ(message, kFillError + ToQt(texts::kOptErrPasswordConfirm));
  // The new password is stored in CP1251.
  EXPECT_EQ(Str(o.data.Unlock), Utf8ToCp1251("Новый1"));
}

TEST_F(OptionsDialog, ChecksOfOkInTheirOrder) {
  const QString noTestDir = kFillError + ToQt(texts::kOptErrNoTestDir);
  const QString noStat = kFillError + ToQt(texts::kOptErrNoStatFile);
  const QString badStat = kFillError + ToQt(texts::kOptErrBadStatFile);
  const QString badMark = kFillError + ToQt(texts::kOptErrMaxMark);
  const QString badConfirm = kFillError + ToQt(texts::kOptErrPasswordConfirm);
  const struct {
    const char* testDir;
    const char* tmpDir;
    const char* stat;
    const char* mark;
    const char* newPass2;  // the first new password is "p"
    QString message;
  } cases[] = {
      {"/t/", "/tmp/", "stat.dat", "500", "p", ""},
      {"   ", "/tmp/", "stat.dat", "500", "p", noTestDir},
      {"", "/tmp/", "stat.dat", "500", "p", noTestDir},  // even with a temporary folder
      {"/t/", "", "stat.dat", "500", "p", ""},           // an empty temporary folder is fine
      {"/t/", "/tmp/", "", "500", "p", noStat},
      {"/t/", "/tmp/", "  ", "500", "p", noStat},
      {"/t/", "/tmp/", "st?t.dat", "500", "p", badStat},
      {"/t/", "/tmp/", "a/b", "500", "p", badStat},
      {"/t/", "/tmp/", "a|b", "500", "p", badStat},
      {"/t/", "/tmp/", "x", "5a", "p", badMark},
      {"/t/", "/tmp/", "x", "", "p", badMark},
      {"/t/", "/tmp/", "x", "99999999999", "p", badMark},
      {"/t/", "/tmp/", "x", "0", "p", badMark},  // marks are scaled to it
      {"/t/", "/tmp/", "x", "-5", "p", badMark},
      {"/t/", "/tmp/", "x", " 5 ", "p", ""},
      // Earlier checks win.
      {"", "/tmp/", "", "z", "p", noTestDir},
      {"/t/", "/tmp/", "", "z", "p", noStat},
      {"", "/tmp/", "", "z", "q", badConfirm},
  };
  // The last three cases trace the order. With an empty folder and an empty statistics name, the
  // folder message wins; with the folder filled, the statistics message comes next. A mismatched
  // confirmation beats both, so it is checked first. Whitespace-only texts count as empty, " 5 "
  // passes as a mark, and marks of 0, below 0, non-numeric or beyond int range are refused.
  for (const auto& c : cases) {
    Options o;
    const QString message = OkMessage(o, [&](QWidget* w) {
      Edit(w, "eTestDir")->setText(QString::fromUtf8(c.testDir));
      Edit(w, "eTmpDir")->setText(QString::fromUtf8(c.tmpDir));
      Edit(w, "eStatFileName")->setText(QString::fromUtf8(c.stat));
      Edit(w, "eMaxMark")->setText(QString::fromUtf8(c.mark));
      test::TypeInto(w, "eNewPass", "p");
      test::TypeInto(w, "eNewPass2", QString::fromUtf8(c.newPass2));
    });
    EXPECT_EQ(message, c.message) << c.testDir << "|" << c.stat << "|" << c.mark;
    // Only when OK closed the dialog are the texts stored, each exactly as it was entered.
    if (c.message.isEmpty()) {
      EXPECT_EQ(Str(o.data.TestDir), c.testDir);
      EXPECT_EQ(Str(o.data.TmpDir), c.tmpDir);
      EXPECT_EQ(Str(o.data.StatisticFile), c.stat);
      EXPECT_EQ(Str(o.data.Unlock), "p");
    }
  }
}

TEST_F(OptionsDialog, LookOfTheTesterAndTheEditorPage) {
  Options o;
  EXPECT_TRUE(Run(o, [](QWidget* w) {
    // The preview starts at QuestFontSize 14 from Options. It follows the spin box at once and
    // grows taller with the larger font.
    auto* preview = C<QLabel>(w, "pnlQuestPreview");
    EXPECT_EQ(preview->text(), QStringLiteral("АаБбAaBb"));
    EXPECT_EQ(preview->font().pointSize(), 14);
    const int small = preview->height();
    Spin(w, "udQuestFont")->setValue(30);
    EXPECT_EQ(preview->font().pointSize(), 30);
    EXPECT_GT(preview->height(), small);
    Spin(w, "udAnswerFont")->setValue(8);
    EXPECT_EQ(C<QLabel>(w, "pnlAnswerPreview")->font().pointSize(), 8);
    C<QSlider>(w, "trbPackLevel")->setValue(0);
    C<QSlider>(w, "trbAnimate")->setValue(40);
    C<QCheckBox>(w, "cbxShowPreMark")->setChecked(false);
    Edit(w, "eAdditionField")->setText(QStringLiteral("Класс"));
    // The additional field accepts at most 250 characters and the statistics file name at most 20.
    EXPECT_EQ(Edit(w, "eAdditionField")->maxLength(), 250);
    EXPECT_EQ(Edit(w, "eStatFileName")->maxLength(), 20);
    // A double click on the free area hides and shows the editor's page.
    auto* tabs = C<QTabWidget>(w, "pcMain");
    const int editor = tabs->indexOf(C<QWidget>(w, "tsEditor"));
    // Point (2,2) of the dialog lies in free area, and each double click there toggles the editor
    // tab's visibility.
    QTest::mouseDClick(w, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    EXPECT_FALSE(tabs->isTabVisible(editor));
    QTest::mouseDClick(w, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    EXPECT_TRUE(tabs->isTabVisible(editor));
    Button(w, "btnOk")->click();
  }));
  // Each change made in the step above is stored when OK is pressed.
  EXPECT_EQ(o.data.QuestFontSize, 30);
  EXPECT_EQ(o.data.AnswerFontSize, 8);
  EXPECT_EQ(o.data.PackLevel, 0);
  EXPECT_EQ(o.data.AnimateSpeed, 40);
  EXPECT_FALSE(o.data.ShowPreMark);
  EXPECT_EQ(Str(o.data.LogoAdditionField), Utf8ToCp1251("Класс"));
}

TEST_F(OptionsDialog, ChoosersFillTheSwatchAndTheFolder) {
  test::TempDir dir;
  const QString folder = QString::fromStdString(dir.path().string());
  Options o;
  TModalScript script;
  script.On("fOptions", [](QWidget* w) { Button(w, "pnlBackColor")->click(); });
  script.On("QColorDialog", [](QWidget* d) {
    auto* colors = qobject_cast<QColorDialog*>(d);
    colors->setCurrentColor(QColor(10, 20, 30));
    colors->accept();
  });
  script.On("fOptions", [](QWidget* w) { Button(w, "btnTestDir")->click(); });
  script.On("QFileDialog", [&](QWidget* d) {
    auto* files = qobject_cast<QFileDialog*>(d);
    EXPECT_EQ(files->windowTitle(), ToQt(texts::kOptChooseTestDir));
    files->setDirectory(folder);
    static_cast<QDialog*>(files)->accept();  // QFileDialog::accept, reached as a dialog
  });
  script.On("fOptions", [](QWidget* w) { Button(w, "btnOk")->click(); });
  EXPECT_TRUE(Run(o, script));
  // The colour is packed with red in the low byte: red 10 is 0x0A, green 20 is 0x14, blue 30 is
  // 0x1E, giving 0x001E140A.
  EXPECT_EQ(o.data.BackColor, 0x001E140A);
  // The chosen folder is stored with a trailing separator added.
  EXPECT_EQ(Str(o.data.TestDir), dir.path().string() + "/");
}

// Outside the fixture, this test manages the dialog itself. A second create returns the same
// dialog, and after freeing, ShowOptions with a null record returns false.
TEST(OptionsLifetime, CreateGivesOneDialogUntilFreed) {
  void* first = CreateOptionsForm();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(CreateOptionsForm(), first);
  FreeOptionsForm();
  FreeOptionsForm();  // a second free is harmless
  EXPECT_FALSE(ShowOptions(nullptr));
  FreeOptionsForm();
}

}  // namespace
}  // namespace orv
