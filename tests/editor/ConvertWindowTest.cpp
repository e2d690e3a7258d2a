// Adding an older test (".tst") through the Editor's main window: the open
// dialog offers both kinds, the file is converted into the test folder under
// its name with ".ts2" with the progress in the wait window, the replacement
// of an existing test is asked first, and a failure says why and leaves the
// existing test alone.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <cstdlib>
#include <filesystem>

#include "EditorSuite.h"
#include "editing/Converter.h"
#include "editing/TestList.h"
#include "editor/EditorTexts.h"
#include "editor/MainFormUnit.h"
#include "editor/PleaseWaitFormUnit.h"
#include "model/Cp1251.h"
#include "model/TestUnit.h"
#include "qtsupport/ModalScript.h"
#include "qtsupport/QtText.h"
#include "qtsupport/Screenshots.h"
#include "settings/GlobalOptionsUnit.h"
#include "settings/SuiteFolder.h"
#include "support/TempDir.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using test::ReadFileBytes;
using test::TModalScript;
using test::WriteFileBytes;

const QString kShots = QStringLiteral(ORV_SCREENSHOTS_DIR);

QString U(const char* utf8) {
  return QString::fromUtf8(utf8);
}

// Notes the wait window's text each time it is shown.
class ShowWatcher : public QObject {
 public:
  ShowWatcher(TfPleaseWait* wait, QStringList& texts) : wait_(wait), texts_(texts) {
    wait_->installEventFilter(this);
  }
  ~ShowWatcher() override { wait_->removeEventFilter(this); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == wait_ && event->type() == QEvent::Show) texts_ << wait_->Text();
    return false;
  }

 private:
  TfPleaseWait* wait_;
  QStringList& texts_;
};

class ConvertWindowTest : public test::EditorSuite {
 protected:
  // An older test with `count` one-answer questions, made with Info-ZIP zip.
  fs::path MakeOld(const std::string& name, const std::string& ust) {
    const fs::path stage = dir / "stage";
    fs::remove_all(stage);
    fs::create_directories(stage);
    WriteFileBytes(stage / "Main.ust", ust);
    WriteFileBytes(dir / "comment.txt",
                   Utf8ToCp1251("Старый тест") + "\xA4" + Utf8ToCp1251("Из прежней версии"));
    const fs::path file = dir / name;
    const std::string command = "zip -q -j -P " + std::string(kOldTestPassword) + " -z '" +
                                file.string() + "' '" + (stage / "Main.ust").string() + "' < '" +
                                (dir / "comment.txt").string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
    return file;
  }

  static std::string Questions(int count) {
    std::string s = std::to_string(count) + "\r\n";
    for (int i = 0; i < count; ++i)
      s += EncodeOldText("Question " + std::to_string(i + 1)) + "\r\n\r\n1\r\n0\r\n0\r\n1\r\n" +
           EncodeOldText("Answer") + "\r\n10\r\n";
    return s;
  }

  std::unique_ptr<TfMain> Window() {
    TEditorSetup setup = LoadEditorSetup();
    auto w = std::make_unique<TfMain>(setup);
    w->AskBeforeClose = false;
    w->ChooseFile = [this](TfMain::FileDialog, std::string_view, std::string_view filter,
                           const QString&) {
      filters.push_back(std::string(filter));
      return chosen;
    };
    w->resize(1000, 600);
    w->Prepare();
    return w;
  }

  QString chosen;
  std::vector<std::string> filters;
};

TEST_F(ConvertWindowTest, OlderTestIsConvertedWithProgressAndListed) {
  auto w = Window();
  chosen = QString::fromStdString(MakeOld("history.TST", Questions(4)).string());
  QStringList messages;
  QStringList waitTexts;
  TfPleaseWait* wait = w->Wait();
  TModalScript script;
  script.On("QMessageBox", [&](QWidget* box) {
    messages << test::MessageText(box);
    EXPECT_TRUE(test::SaveShot(box, kShots, QStringLiteral("convert-done")));
    test::AnswerMessage(box);
  });
  // The wait window's text when it appears (at the first question), and
  // as it was left.
  ShowWatcher watcher(wait, waitTexts);
  w->Action("actOpenTest")->trigger();
  EXPECT_TRUE(script.Finished());
  EXPECT_TRUE(script.Unexpected().isEmpty()) << script.Unexpected().join('\n').toStdString();

  ASSERT_EQ(filters.size(), 1u);
  EXPECT_EQ(Cp1251ToUtf8(filters[0]), "Файлы тестов (*.ts2; *.tst)|*.ts2;*.tst");
  ASSERT_EQ(messages.size(), 1);
  EXPECT_EQ(messages[0], U("Информация | Конвертирование теста в новый формат прошло удачно"));
  // The progress the window showed at the first of four questions, and the
  // window hidden afterwards.
  EXPECT_EQ(waitTexts, QStringList{U("Идет перепаковка теста ... 25%")});
  EXPECT_FALSE(wait->isVisible());
  const int row = w->List().RowOfFile(Tests("history.ts2"));
  ASSERT_GE(row, 0);
  EXPECT_EQ(w->List().Item(row).Caption, Utf8ToCp1251("Старый тест"));
  EXPECT_EQ(w->List().Item(row).TestQuestCount, 4);
  EXPECT_EQ(w->List().Item(row).Icon, tiOpen);
  // The work folder is removed once it is empty.
  EXPECT_FALSE(fs::exists(dir / "tmp" / "CONV"));
  EXPECT_TRUE(test::SaveShot(w.get(), kShots, QStringLiteral("convert-listed")));
}

TEST_F(ConvertWindowTest, ReplacingIsAskedAndAFailureKeepsTheOldTest) {
  {
    TZipTest zt;
    zt.SetTempBase((dir / "maker").string());
    ASSERT_TRUE(zt.CreateNew(Tests("physics.ts2"), ""));
    ASSERT_TRUE(zt.SetCaption("Physics"));
  }
  const std::string before = ReadFileBytes(Tests("physics.ts2"));
  auto w = Window();
  QStringList messages;
  auto answer = [&](QMessageBox::StandardButton button) {
    return [&messages, button](QWidget* box) {
      messages << test::MessageText(box);
      static_cast<QMessageBox*>(box)->button(button)->click();
    };
  };

  // Answering No changes nothing.
  chosen = QString::fromStdString(MakeOld("physics.tst", Questions(2)).string());
  TModalScript script;
  script.On("QMessageBox", answer(QMessageBox::No));
  w->Action("actOpenTest")->trigger();
  EXPECT_TRUE(script.Finished());
  ASSERT_EQ(messages.size(), 1);
  EXPECT_EQ(messages[0],
            U("Внимание! | В директории системы уже имеется файл с именем \"physics.ts2\". "
              "Заменить его?"));
  EXPECT_EQ(ReadFileBytes(Tests("physics.ts2")), before);

  // A damaged older test: Yes, then the failure with its reason; the old
  // test stays as it was, listed once.
  std::string truncated = Questions(3);
  truncated.resize(truncated.size() - 10);
  chosen = QString::fromStdString(MakeOld("physics.tst", truncated).string());
  messages.clear();
  script.On("QMessageBox", answer(QMessageBox::Yes)).On("QMessageBox", [&](QWidget* box) {
    messages << test::MessageText(box);
    EXPECT_TRUE(test::SaveShot(box, kShots, QStringLiteral("convert-failed")));
    test::AnswerMessage(box);
  });
  w->Action("actOpenTest")->trigger();
  EXPECT_TRUE(script.Finished());
  EXPECT_TRUE(script.Unexpected().isEmpty()) << script.Unexpected().join('\n').toStdString();
  ASSERT_EQ(messages.size(), 2);
  EXPECT_TRUE(messages[1].startsWith(
      U("Информация | Конвертирование теста в новый формат завершилось неудачей")))
      << messages[1].toStdString();
  EXPECT_TRUE(messages[1].contains(U("кончается раньше"))) << messages[1].toStdString();
  EXPECT_EQ(ReadFileBytes(Tests("physics.ts2")), before);
  EXPECT_EQ(w->List().Count(), 1);
  EXPECT_FALSE(w->Wait()->isVisible());
  // Nothing beside it but its lock companion.
  for (const auto& e : fs::directory_iterator(dir / "Tests"))
    EXPECT_TRUE(e.path().filename() == "physics.ts2" || e.path().filename() == ".physics.ts2.lock")
        << e.path();

  // Yes with a good file: one entry, the converted test.
  chosen = QString::fromStdString(MakeOld("physics.tst", Questions(2)).string());
  messages.clear();
  script.On("QMessageBox", answer(QMessageBox::Yes)).On("QMessageBox", answer(QMessageBox::Ok));
  w->Action("actOpenTest")->trigger();
  EXPECT_TRUE(script.Finished());
  ASSERT_EQ(messages.size(), 2);
  EXPECT_TRUE(messages[1].contains(U("прошло удачно")));
  ASSERT_EQ(w->List().Count(), 1);
  EXPECT_EQ(w->List().Item(0).TestQuestCount, 2);
}

}  // namespace
}  // namespace orv
