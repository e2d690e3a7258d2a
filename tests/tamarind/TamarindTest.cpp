// The self-running tester through its real windows: the block read from a
// package, the login with the package's caption, an attempt and the result,
// the record in the statistics of the suite folder; the bare template and a
// damaged block refused.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <cstdlib>
#include <filesystem>

#include "editing/Package.h"
#include "model/Cp1251.h"
#include "model/TestUnit.h"
#include "qtsupport/ModalScript.h"
#include "qtsupport/QtText.h"
#include "qtsupport/Screenshots.h"
#include "settings/SuiteFolder.h"
#include "statistics/StatisticUnit.h"
#include "support/TempDir.h"
#include "tamarind/MainFormUnit.h"
#include "tamarind/TamarindTexts.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using test::TModalScript;

const QString kShots = QStringLiteral(ORV_SCREENSHOTS_DIR);

// A package whose test has one question, with the look and the password of
// the block, and a suite folder of its own.
class TamarindTest : public ::testing::Test {
 protected:
  // The suite folder is pointed at dir/suite through ORVNET_HOME, with the suite-folder override
  // emptied. The destructor unsets both again, so no later test inherits this folder.
  TamarindTest() {
    ::setenv("ORVNET_HOME", (dir / "suite").c_str(), 1);
    SetSuiteFolderOverride("");
    TZipTest zt;
    zt.SetTempBase((dir / "maker").string());
    EXPECT_TRUE(zt.CreateNew((dir / "t.ts2").string(), "pw"));
    EXPECT_TRUE(zt.SetCaption(Utf8ToCp1251("История, 7 класс")));
    TTestQuestion q;
    q.Text = Utf8ToCp1251("В каком году основан Санкт-Петербург?");
    for (const char* text : {"1703", "1712", "1725"}) {
      TTestAnswer a;
      a.Text = text;
      // Only the first answer, "1703", gets a weight of 10, because q.Answers is empty only before
      // the first push. The other two answers get 0.
      a.Prior = static_cast<std::int8_t>(q.Answers.empty() ? 10 : 0);
      q.Answers.push_back(a);
    }
    zt.AddQuestion(q);
    // The block carries the archive's bytes as they lie on disk after the question was added. Test
    // 109 then checks that the extracted file equals these same bytes.
    block.Test = test::ReadFileBytes(dir / "t.ts2");
    block.Addition = Utf8ToCp1251("Класс, школа");
    block.Password = "pw";
    block.BackColor = 0x00E0F0F0;
    // One question per attempt, so the session asks the single question and then goes to the
    // result.
    block.Settings.QuestsCount = 1;
  }
  ~TamarindTest() override {
    ::unsetenv("ORVNET_HOME");
    SetSuiteFolderOverride("");
  }
  // The package file is the four bytes 0x7F 'E' 'L' 'F' followed by `tail`. An empty tail is the
  // bare template with no block. The literal is split because a hex escape keeps consuming hex
  // digits: "\x7FELF" would read \x7FE.
  std::string Package(std::string_view tail) {
    const std::string file = (dir / "package").string();
    test::WriteFileBytes(file, std::string("\x7F"
                                           "ELF") +
                                   std::string(tail));
    return file;
  }

  test::TempDir dir;
  TPackageBlock block;
};

TEST_F(TamarindTest, LoginAttemptResultAndTheRecord) {
  TTamarindSetup setup;
  std::string error;
  ASSERT_EQ(LoadTamarind(Package(EncodePackageBlock(block)), setup, error), TTamarindLoad::Ok)
      << error;
  const std::string work = setup.Work.Path();
  // The unpacked work folder must be open to its owner alone, which means rwx for the owner and
  // nothing for group or others.
  EXPECT_EQ(fs::status(work).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(test::ReadFileBytes(setup.TestFile), block.Test);

  {
    TfTamarind main(setup);
    main.resize(1280, 800);
    test::HoldTimers(&main, {"tmrLimit", "tmrGlobalTime"});
    main.show();
    TModalScript script;
    script.On("fLogin", [&](QWidget* w) {
      const QStringList texts = [&] {
        QStringList all;
        for (QLabel* l : w->findChildren<QLabel*>()) all << l->text();
        return all;
      }();
      EXPECT_TRUE(texts.join('\n').contains(QString::fromUtf8("Класс, школа")))
          << texts.join('\n').toStdString();
      test::TypeInto(w, "eFIO", QStringLiteral("Иванова Мария"));
      test::TypeInto(w, "eOtherInfo", QStringLiteral("7 Б"));
      EXPECT_TRUE(test::SaveShot(w, kShots, QStringLiteral("tamarind-login")));
      EXPECT_TRUE(test::ClippedTexts(w).isEmpty());
      test::Press(w, "btnOk");
    });
    script.On("QMessageBox", [](QWidget* box) { test::AnswerMessage(box); });  // interrupt: OK
    script.On("fResult", [&](QWidget* w) {
      // Stored before the result shows.
      EXPECT_EQ(TStatistic(main.Store().FileName()).Count(), 1);
      EXPECT_TRUE(test::SaveShot(w, kShots, QStringLiteral("tamarind-result")));
      EXPECT_TRUE(test::ClippedTexts(w).isEmpty());
      test::Press(w, "btnCloseProgram");
    });
    bool interrupted = false;
    // This timer fires on every pass of the event loop. It acts once no modal window is up and the
    // engine's timers run, which is when the question waits for its answer. The `interrupted` flag
    // limits it to a single press.
    QTimer interrupter;
    interrupter.setInterval(0);
    QObject::connect(&interrupter, &QTimer::timeout, [&] {
      if (!interrupted && !QApplication::activeModalWidget() && main.Engine().TimersRunning()) {
        interrupted = true;
        // The screenshot and the click are deferred to a later pass rather than done inside the
        // polling slot.
        QTimer::singleShot(0, &main, [&] {
          EXPECT_TRUE(test::SaveShot(&main, kShots, QStringLiteral("tamarind-question")));
          main.findChild<QPushButton*>("btnInterrupt")->click();
        });
      }
    });
    interrupter.start();
    // The session runs until "btnCloseProgram" is pressed in the result window. That press follows
    // the login, the interruption's message box and the result, in that order.
    main.RunSession();
    EXPECT_TRUE(script.Finished());
    EXPECT_TRUE(script.Unexpected().isEmpty()) << script.Unexpected().join('\n').toStdString();
    EXPECT_TRUE(interrupted);
  }
  // The statistics of the suite folder (no options there: "Statistic.dat").
  TStatistic store((dir / "suite" / "Statistic.dat").string());
  ASSERT_EQ(store.Count(), 1);
  TStatItem item;
  ASSERT_TRUE(store.ReadRecord(0, item));
  EXPECT_EQ(item.FIO, Utf8ToCp1251("Иванова Мария"));
  EXPECT_EQ(item.OtherInf, Utf8ToCp1251("7 Б"));
  EXPECT_EQ(item.TestName, Utf8ToCp1251("История, 7 класс"));
  // The record keeps the bonus system the package's session used. Neither the block nor the test
  // sets it here.
  EXPECT_EQ(item.BonusSys, "500");
  // The attempt was ended with "btnInterrupt", so the record marks it as interrupted.
  EXPECT_EQ(item.Interrupt, Utf8ToCp1251("Да"));
}

TEST_F(TamarindTest, BareTemplateAndDamagedBlocksAreRefused) {
  struct Case {
    const char* name;
    std::string tail;
    TTamarindLoad load;
    std::string_view text;
  };
  // The damaged block is a full copy with only its first byte changed.
  std::string damaged = EncodePackageBlock(block);
  damaged[0] = 0x40;  // a test size past the block
  const Case cases[] = {
      {"bare", "", TTamarindLoad::NoBlock, tamarind_texts::kNoBlock},
      {"damaged", damaged, TTamarindLoad::BadBlock,
       PackageErrorText(TPackageError::FieldPastBlock)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TTamarindSetup setup;
    std::string error;
    EXPECT_EQ(LoadTamarind(Package(c.tail), setup, error), c.load);
    // The error text must name the expected reason. It is converted from CP1251 only for the
    // failure message.
    EXPECT_NE(error.find(c.text), std::string::npos) << Cp1251ToUtf8(error);
    // A refused load leaves no work folder behind.
    EXPECT_TRUE(setup.Work.Path().empty());
  }
}

}  // namespace
}  // namespace orv
