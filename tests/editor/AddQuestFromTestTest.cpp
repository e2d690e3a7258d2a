// The dialog that copies questions from another test, driven as a user
// drives it (its two pages, Esc, a test without questions, a test that does
// not open) and the copy it starts, with its progress in the wait window.

#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTest>
#include <filesystem>

#include "editor/AddQuestFromTest.h"
#include "editor/PleaseWaitFormUnit.h"
#include "model/Cp1251.h"
#include "model/TestUnit.h"
#include "model/ZipArchive.h"
#include "qtsupport/ModalScript.h"
#include "qtsupport/QtText.h"
#include "qtsupport/Screenshots.h"
#include "settings/CryptoIniFiles.h"
#include "settings/PassKeeperUnit.h"
#include "support/TempDir.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::TModalScript;

// Screenshots go to the folder set at build time by ORV_SCREENSHOTS_DIR.
const QString kFolder = QStringLiteral(ORV_SCREENSHOTS_DIR);

QString U(const char* utf8) {
  return QString::fromUtf8(utf8);
}

// Each screenshot is checked and stored under its name in kFolder by ExpectGoodShot.
void Shoot(QWidget* w, const QString& name) {
  test::ExpectGoodShot(w, kFolder, name);
}

// Finds a child widget by object name; a missing one fails the test with that name and returns
// nullptr.
template <typename W>
W* Child(QWidget* window, const char* name) {
  W* w = window->findChild<W*>(QString::fromLatin1(name));
  EXPECT_NE(w, nullptr) << name;
  return w;
}

// Index 0 is the page that lists tests, and 1 is the page that lists the chosen test's questions.
int Page(QWidget* d) {
  return Child<QStackedWidget>(d, "pcMain")->currentIndex();
}

// The key goes to the focused widget, or to the dialog if none has focus, so Esc arrives where a
// user's key press would.
void Escape(QWidget* d) {
  QWidget* at = d->focusWidget() ? d->focusWidget() : d;
  QTest::keyClick(at, Qt::Key_Escape);
}

// Sets both the current row and the selection, as a click does; the tests expect Next to be
// enabled after this.
void ChooseTest(QWidget* d, int row) {
  auto* list = Child<QListWidget>(d, "lvTests");
  list->setCurrentRow(row);
  list->item(row)->setSelected(true);
}

// Records the wait window's text each time its panel is painted.
class PaintLog : public QObject {
 public:
  // Hooks the wait window's pnlText label; the log keeps a reference, so it must not outlive the
  // wait window.
  explicit PaintLog(TfPleaseWait& wait) : wait_(wait) {
    wait.findChild<QLabel*>(QStringLiteral("pnlText"))->installEventFilter(this);
  }
  // Returning false lets each event go on to the label, so painting is only observed. Text is
  // recorded on paint events only, so a text set while the window is hidden never appears in
  // texts.
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) texts << wait_.Text();
    return false;
  }
  QStringList texts;

 private:
  TfPleaseWait& wait_;
};

class AddQuestFromTestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TCryptoIniFiles ini(options_, 2);
    ini.WriteString("Common", "ProgID", ".abcdf");
    ASSERT_TRUE(ini.Save());
    // pic.jpg is 1500 bytes of 'j', attached to question 7 of any test MakeTest builds with 7 or
    // more questions, which here is only source_.
    WriteFile("pic.jpg", std::string(1500, 'j'));
    source_ = MakeTest("source.ts2", "Основы электротехники", 10, "");
    empty_ = MakeTest("empty.ts2", "Пустой тест", 0, "");
    // secret_ is the one protected test; the keeper holds its password, so the dialog can open it.
    secret_ = MakeTest("secret.ts2", "Закрытый тест", 2, "pw");
    keeper_.SetPassword(secret_, "pw", true);
    // target_ starts with one question, "Вопрос 1", and the fixture's target member opens it with
    // ShowDisabled set before Open.
    target_ = MakeTest("target.ts2", "Редактируемый тест", 1, "");
    target.SetTempBase(tmp_);
    target.ShowDisabled = true;
    ASSERT_TRUE(target.Open(target_, ""));
  }

  void WriteFile(const char* name, const std::string& bytes) {
    test::WriteFileBytes(dir_ / name, bytes);
  }

  // Questions are numbered from 1: question 3 gets a second line after CR LF and question 7
  // attaches pic.jpg; each has one answer "A" with Prior 10.
  std::string MakeTest(const char* name, const char* title, int count, const std::string& pw) {
    const std::string file = (dir_ / name).string();
    TZipTest zt;
    zt.SetTempBase((dir_ / "maker").string());
    EXPECT_TRUE(zt.CreateNew(file, pw));
    EXPECT_TRUE(zt.SetCaption(Utf8ToCp1251(title)));
    for (int i = 1; i <= count; ++i) {
      TTestQuestion q;
      q.Text = Utf8ToCp1251("Вопрос ") + std::to_string(i) +
               (i == 3 ? Utf8ToCp1251("\r\nво второй строке") : std::string());
      TTestAnswer a;
      a.Prior = 10;
      a.Text = "A";
      q.Answers.push_back(a);
      if (i == 7) q.AttachFile = (dir_ / "pic.jpg").string();
      zt.AddQuestion(q);
    }
    return file;
  }

  // The dialog's candidates, in this order; target_ itself is not among them.
  std::vector<TCandidateTest> Candidates() {
    return {{Utf8ToCp1251("Основы электротехники"), source_},
            {Utf8ToCp1251("Пустой тест"), empty_},
            {Utf8ToCp1251("Закрытый тест"), secret_}};
  }

  // Reopens target_ from disk with a separate temp folder, so the texts are those written to the
  // file, not those held in target; Cp1251ToUtf8 allows comparison with UTF-8 literals.
  std::vector<std::string> TargetTexts() {
    TZipTest zt;
    zt.SetTempBase((dir_ / "check").string());
    EXPECT_TRUE(zt.Open(target_, ""));
    std::vector<std::string> texts;
    for (int i = 0; i < zt.QuestCount(); ++i) {
      TTestQuestion q;
      zt.ReadQuestion(i, q);
      texts.push_back(Cp1251ToUtf8(q.Text));
    }
    return texts;
  }

  TempDir dir_;
  std::string options_ = (dir_ / "ORVNet.cin").string();
  std::string tmp_ = (dir_ / "tmp").string();
  TPassesKeeper keeper_{(dir_ / "kptank.bin").string(), TPassesKeeper::Writable, options_};
  std::string source_, empty_, secret_, target_;
  // The open test the dialog appends to, passed to RunAddQuestFromTest in each test.
  TZipTest target;
};

TEST_F(AddQuestFromTestTest, RowsSixToEightAreAppendedWithTheWaitWindowsProgress) {
  TfPleaseWait wait;
  PaintLog log(wait);
  TModalScript script;
  // The handler runs when the dialog named fAddQuestFromTest shows; Finished and Unexpected below
  // confirm that it ran and that no other window appeared.
  script.On("fAddQuestFromTest", [&](QWidget* d) {
    EXPECT_EQ(d->windowTitle(), U("Добавление вопросов из другого теста"));
    EXPECT_EQ(Page(d), 0);
    EXPECT_EQ(Child<QLabel>(d, "lbTests")->text(), U("Укажите тест для импорта вопросов"));
    auto* list = Child<QListWidget>(d, "lvTests");
    // What the caller gave, in its order (it leaves out the locked tests).
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->item(0)->text(), U("Основы электротехники"));
    EXPECT_EQ(list->item(1)->text(), U("Пустой тест"));
    EXPECT_EQ(list->item(2)->text(), U("Закрытый тест"));
    EXPECT_EQ(list->viewMode(), QListView::IconMode);
    auto* next = Child<QPushButton>(d, "btnNext");
    EXPECT_EQ(next->text(), U("Далее"));
    // Next stays disabled until a test is chosen.
    EXPECT_FALSE(next->isEnabled());
    ChooseTest(d, 0);
    EXPECT_TRUE(next->isEnabled());
    Shoot(d, QStringLiteral("add-from-test-tests"));
    next->click();
    ASSERT_EQ(Page(d), 1);
    EXPECT_EQ(Child<QLabel>(d, "lbQuestions")->text(), U("Укажите импортируемые вопросы"));
    auto* grid = Child<QTableWidget>(d, "sgQuestions");
    // The grid lists all 10 questions; column 0 numbers them from 1 and column 1 holds the text.
    ASSERT_EQ(grid->rowCount(), 10);
    EXPECT_EQ(grid->item(0, 0)->text(), U("1"));
    EXPECT_EQ(grid->item(9, 0)->text(), U("10"));
    EXPECT_EQ(grid->item(5, 1)->text(), U("Вопрос 6"));
    // A text of several lines on one line of the grid.
    EXPECT_EQ(grid->item(2, 1)->text(), U("Вопрос 3 во второй строке"));
    EXPECT_TRUE(grid->alternatingRowColors());
    EXPECT_EQ(grid->palette().color(QPalette::AlternateBase), QColor(0xE8, 0xE8, 0xE8));
    EXPECT_EQ(grid->palette().color(QPalette::Base), QColor(Qt::white));
    EXPECT_EQ(grid->selectionMode(), QAbstractItemView::ContiguousSelection);
    grid->clearSelection();
    // Rows 5 to 7 are zero-based, so questions 6, 7 and 8 are chosen as one block, the only kind
    // ContiguousSelection allows.
    grid->setRangeSelected(QTableWidgetSelectionRange(5, 0, 7, 1), true);
    Shoot(d, QStringLiteral("add-from-test-questions"));
    test::Press(d, "btnOk");
  });
  // The wait window passed in reports progress while the chosen questions are appended.
  EXPECT_TRUE(RunAddQuestFromTest(nullptr, Candidates(), target, keeper_, tmp_, &wait));
  EXPECT_TRUE(script.Finished());
  EXPECT_TRUE(script.Unexpected().isEmpty()) << script.Unexpected().join('\n').toStdString();
  // The target's one question comes first, and the copied ones follow in source order.
  EXPECT_EQ(TargetTexts(),
            (std::vector<std::string>{"Вопрос 1", "Вопрос 6", "Вопрос 7", "Вопрос 8"}));
  EXPECT_EQ(target.QuestCount(), 4);
  // Painted at 33 % and 66 %, hidden at 100 %.
  EXPECT_EQ(log.texts,
            (QStringList{U("Пожалуйста, подождите ... 33%"), U("Пожалуйста, подождите ... 66%")}));
  // The logged figures match whole-percent truncation, 1 * 100 / 3 = 33 and 2 * 100 / 3 = 66; the
  // 100 % text is set but not logged because the window is no longer painted.
  EXPECT_FALSE(wait.isVisible());
  EXPECT_EQ(wait.Text(), U("Пожалуйста, подождите ... 100%"));
  // The copied picture came along; the dialog's folder went with it.
  TTestQuestion q;
  target.ExtractAttaches = true;
  // Question 7 is now the target's third question, index 2, after "Вопрос 1" and "Вопрос 6"; with
  // ExtractAttaches set, its AttachFile names a file whose bytes are compared.
  target.ReadQuestion(2, q);
  EXPECT_EQ(test::ReadFileBytes(q.AttachFile), std::string(1500, 'j'));
  // Nothing starting with "AQ" may be left in tmp_, the folder the dialog was given for temporary
  // files.
  for (const auto& e : fs::directory_iterator(tmp_))
    EXPECT_FALSE(e.path().filename().string().starts_with("AQ")) << e.path();
}

TEST_F(AddQuestFromTestTest, ATestWithoutQuestionsAndEscOnBothPages) {
  // The target's bytes, compared at the end: cancelling from either page must not write to it.
  const std::string before = test::ReadFileBytes(target_);
  TModalScript script;
  script.On("fAddQuestFromTest", [&](QWidget* d) {
    auto* list = Child<QListWidget>(d, "lvTests");
    ChooseTest(d, 1);
    // A double click does what "Далее" does.
    emit list->itemDoubleClicked(list->item(1));
    ASSERT_EQ(Page(d), 1);
    EXPECT_EQ(Child<QTableWidget>(d, "sgQuestions")->rowCount(), 0);
    test::Press(d, "btnOk");  // nothing to take: the dialog stays
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(Page(d), 1);
    Escape(d);  // back to the tests
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(Page(d), 0);
    // The protected test opens with the keeper's password.
    ChooseTest(d, 2);
    test::Press(d, "btnNext");
    ASSERT_EQ(Page(d), 1);
    EXPECT_EQ(Child<QTableWidget>(d, "sgQuestions")->rowCount(), 2);
    test::Press(d, "btnBack");
    EXPECT_EQ(Page(d), 0);
    Escape(d);  // on the tests: cancel
  });
  // Cancelling returns false; nullptr means no wait window is given.
  EXPECT_FALSE(RunAddQuestFromTest(nullptr, Candidates(), target, keeper_, tmp_, nullptr));
  EXPECT_TRUE(script.Finished());
  EXPECT_TRUE(script.Unexpected().isEmpty()) << script.Unexpected().join('\n').toStdString();
  EXPECT_EQ(test::ReadFileBytes(target_), before);
}

TEST_F(AddQuestFromTestTest, FailuresAreToldAndNothingIsAppended) {
  // A file with the test extension that is not an archive.
  WriteFile("junk.ts2", "not a test at all");
  // Question 7 of the source damaged in the file.
  {
    TZipTest zt;
    ASSERT_TRUE(zt.Open(source_, ""));
    ZipReader reader;
    ASSERT_EQ(reader.Open(source_), ZipResult::Ok);
    // QuestionNames()[6] is the entry of question 7; its data offset and size locate the bytes to
    // damage in the file.
    const ZipEntryInfo* e = reader.Find(zt.QuestionNames()[6]);
    ASSERT_NE(e, nullptr);
    std::string bytes = test::ReadFileBytes(source_);
    // XOR 0x20 flips one bit in the middle byte of the entry's stored data.
    bytes[e->DataOffset + e->DataSize / 2] ^= 0x20;
    // The reader is closed before the file under it is rewritten.
    reader.Close();
    test::WriteFileBytes(source_, bytes);
  }
  const std::string before = test::ReadFileBytes(target_);
  std::vector<TCandidateTest> candidates{
      {Utf8ToCp1251("Испорченный файл"), (dir_ / "junk.ts2").string()},
      {Utf8ToCp1251("Основы электротехники"), source_}};
  QStringList messages;
  // Each message box's text is recorded and the box answered, so the script can go on.
  const auto answer = [&](QWidget* box) {
    messages << test::MessageText(box);
    test::AnswerMessage(box);
  };
  TfPleaseWait wait;
  TModalScript script;
  // Windows are expected in this order: the dialog, a message box for the junk file, the dialog
  // again, and a message box for the damaged question.
  script
      .On("fAddQuestFromTest",
          [&](QWidget* d) {
            ChooseTest(d, 0);
            test::Press(d, "btnNext");
          })
      .On("QMessageBox", answer)
      .On("fAddQuestFromTest",
          [&](QWidget* d) {
            EXPECT_EQ(Page(d), 0);  // stays on the tests
            ChooseTest(d, 1);
            test::Press(d, "btnNext");
            auto* grid = Child<QTableWidget>(d, "sgQuestions");
            ASSERT_EQ(grid->rowCount(), 10);
            // The damaged question is shown so, never with another's text.
            EXPECT_EQ(grid->item(6, 1)->text(), U("(вопрос не читается: вопрос поврежден)"));
            EXPECT_EQ(grid->item(7, 1)->text(), U("Вопрос 8"));
            grid->clearSelection();
            // Questions 6 to 8 again, this time including the damaged question 7.
            grid->setRangeSelected(QTableWidgetSelectionRange(5, 0, 7, 1), true);
            test::Press(d, "btnOk");
          })
      .On("QMessageBox", answer);
  // One chosen question that cannot be read means none is appended, and the call returns false.
  EXPECT_FALSE(RunAddQuestFromTest(nullptr, candidates, target, keeper_, tmp_, &wait));
  EXPECT_TRUE(script.Finished());
  EXPECT_TRUE(script.Unexpected().isEmpty()) << script.Unexpected().join('\n').toStdString();
  // The second message numbers the question from 1, so grid row 6 is question 7.
  EXPECT_EQ(messages,
            (QStringList{U("Произошла ошибка | Не удается прочитать содержимое теста. Произошла "
                           "ошибка \"неверный или поврежденный архив\""),
                         U("Произошла ошибка | Не удается прочитать вопрос № 7. Произошла ошибка "
                           "\"вопрос поврежден\". Вопросы не добавлены.")}));
  EXPECT_FALSE(wait.isVisible());
  // The file is unchanged byte for byte, and the open target still counts its one question.
  EXPECT_EQ(test::ReadFileBytes(target_), before);
  EXPECT_EQ(target.QuestCount(), 1);
}

}  // namespace
}  // namespace orv
