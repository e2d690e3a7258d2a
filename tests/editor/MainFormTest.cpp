// The Editor's main window and its small dialogs, headless: the list through
// the window, the actions' enabling, the new-test checks as the dialog shows
// them, the wait window's rules, the export button's remembered choice, the
// programs started, an export and its import back, and pictures of each.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QStackedWidget>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <filesystem>

#include "EditorSuite.h"
#include "editing/TestListTexts.h"
#include "editor/EditorTexts.h"
#include "editor/InputTestPassFormUnit.h"
#include "editor/MainFormUnit.h"
#include "editor/NewTestFormUnit.h"
#include "editor/PleaseWaitFormUnit.h"
#include "editor/QuestionEditFormUnit.h"
#include "editor/TestListModel.h"
#include "model/Cp1251.h"
#include "model/TestUnit.h"
#include "model/UtilsUnit.h"
#include "qtsupport/ModalScript.h"
#include "qtsupport/QtText.h"
#include "qtsupport/Screenshots.h"
#include "settings/SuiteFolder.h"
#include "support/TempDir.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using test::TModalScript;
using test::WriteFileBytes;

// The folder the pictures go to comes from the build's ORV_SCREENSHOTS_DIR definition, shared by
// every Shoot call below.
const QString kShots = QStringLiteral(ORV_SCREENSHOTS_DIR);

QString U(const char* utf8) {
  return QString::fromUtf8(utf8);
}

// Takes a picture of the widget through ExpectGoodShot and hands it a filter that removes the
// texts allowed to stay Latin: labels whose text starts with "lbFile:" or "lbSize:", and any text
// naming the two products. The filter returns every other text unchanged.
void Shoot(QWidget* w, const QString& name) {
  test::ExpectGoodShot(w, kShots, name, [](const QStringList& texts) {
    // The sizes' units (" kB", " MB"), the product names "Microsoft Excel"
    // and "Tamarind" and the tests' own file names are Latin by design.
    QStringList english;
    for (const QString& text : texts)
      if (!text.startsWith(QStringLiteral("lbFile:")) &&
          !text.startsWith(QStringLiteral("lbSize:")) &&
          !text.contains(QStringLiteral("Microsoft Excel")) &&
          !text.contains(QStringLiteral("\"Tamarind\"")))
        english << text;
    return english;
  });
}

// Builds a question with three answers named after it; only the first answer gets Prior 10. For
// example, Question("Q") gives the answers "Q 0" (10), "Q 1" (0) and "Q 2" (0).
TTestQuestion Question(const std::string& text) {
  TTestQuestion q;
  q.Text = text;
  for (int i = 0; i < 3; ++i) {
    TTestAnswer a;
    a.Text = text + " " + std::to_string(i);
    a.Prior = static_cast<std::int8_t>(i == 0 ? 10 : 0);
    q.Answers.push_back(a);
  }
  return q;
}

// A suite folder of its own with a test folder and a few tests.
class EditorWindowTest : public test::EditorSuite {
 protected:
  // Writes a test into the test folder, using dir/maker as the TZipTest's work folder. The title
  // and comment are converted to CP1251 first, and the comment's line breaks are encoded before
  // SetTestInfo. The questions are "Вопрос 1" to "Вопрос n". An ASSERT failing here returns only
  // from this helper, so the calling test goes on.
  void MakeTest(const std::string& name, const char* titleUtf8, int questions,
                const std::string& password = {}, const char* commentUtf8 = "") {
    TZipTest zt;
    zt.SetTempBase((dir / "maker").string());
    ASSERT_TRUE(zt.CreateNew(Tests(name), password));
    ASSERT_TRUE(zt.SetCaption(Utf8ToCp1251(titleUtf8)));
    ASSERT_TRUE(zt.SetTestInfo(EncodeLineBreaks(Utf8ToCp1251(commentUtf8))));
    for (int i = 0; i < questions; ++i)
      zt.AddQuestion(Question(Utf8ToCp1251("Вопрос ") + std::to_string(i + 1)));
  }

  // The usual tests: one open, one locked, one whose password is known.
  void MakeUsualTests() {
    // Physics has no password, 12 questions and a two-line comment. Chemistry has the password
    // "lock", which the window is never told. Algebra has "known", which Window() stores in the
    // keeper.
    MakeTest("physics.ts2", "Физика, 9 класс", 12, "", "Автор: И. Петров\nВторая строка");
    MakeTest("chemistry.ts2", "Химия", 5, "lock");
    MakeTest("algebra.ts2", "Algebra", 3, "known");
  }

  // The optional hook edits the loaded options before the window is built. The file dialog and
  // program starting are replaced by recorders, so no real dialog or process appears.
  // AskBeforeClose is off, so resetting the pointer closes the window without a question.
  std::unique_ptr<TfMain> Window(const std::function<void(TGlobalOptions&)>& options = {}) {
    TEditorSetup setup = LoadEditorSetup();
    if (options) options(setup.Options);
    auto w = std::make_unique<TfMain>(setup);
    w->AskBeforeClose = false;
    // Every file dialog records its title and returns `chosen`, which is an empty string unless
    // the test set it.
    w->ChooseFile = [this](TfMain::FileDialog, std::string_view title, std::string_view,
                           const QString&) {
      asked.push_back(std::string(title));
      return chosen;
    };
    // Records each program start and reports success, so nothing is run.
    w->StartProgram = [this](const QString& program, const QStringList& args, const QString& wd) {
      started.push_back({program, args, wd});
      return true;
    };
    // The password is stored before Prepare; the first test expects algebra to be marked as known
    // as soon as Window returns.
    w->Keeper().SetPassword("algebra.ts2", "known", false);
    w->resize(1100, 700);
    w->Prepare();
    return w;
  }

  // Reads the first column's display text row by row, which gives the titles in the view's current
  // sort order.
  QStringList Titles(TfMain& w) const {
    QStringList titles;
    for (int r = 0; r < w.Model()->rowCount(); ++r)
      titles << w.Model()->index(r, 0).data().toString();
    return titles;
  }

  struct Started {
    QString program;
    QStringList args;
    QString folder;
  };
  // The path every file dialog returns. It stays empty in tests that never set it.
  QString chosen;
  // The title of each file dialog opened, in order; the export test uses these to tell which
  // export ran.
  std::vector<std::string> asked;
  std::vector<Started> started;
};

// With the default sort by name, the Latin title comes first, and "Физика" precedes "Химия"
// because Ф comes before Х.
TEST_F(EditorWindowTest, ListFillsSortsAndCountsThroughTheWindow) {
  MakeUsualTests();
  auto w = Window();
  EXPECT_EQ(Titles(*w), (QStringList{U("Algebra"), U("Физика, 9 класс"), U("Химия")}));
  EXPECT_EQ(w->StatusPanel(1)->text(), U("Всего тестов:"));
  EXPECT_EQ(w->StatusPanel(2)->text(), QStringLiteral("3"));
  EXPECT_EQ(w->Model()->index(1, 1).data().toString(), QStringLiteral("12"));
  // Row 0 is algebra, whose password the keeper holds; row 2 is chemistry, which is still locked.
  EXPECT_EQ(w->Model()->index(0, 0).data(Qt::UserRole).toInt(), tiPassKnown);
  EXPECT_EQ(w->Model()->index(2, 0).data(Qt::UserRole).toInt(), tiLocked);

  // A click on the current key's header turns it round; another key starts ascending.
  QHeaderView* header = w->TableView()->horizontalHeader();
  // Emitting the signal stands in for a mouse click. Column 0 is already the key, so the order
  // turns to descending.
  emit header->sectionClicked(0);
  EXPECT_EQ(Titles(*w), (QStringList{U("Химия"), U("Физика, 9 класс"), U("Algebra")}));
  EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
  // Column 1 is a new key, so it starts ascending. Physics, with 12 questions, ends up last after
  // algebra's 3, and the sort actions follow the key.
  emit header->sectionClicked(1);
  EXPECT_EQ(Titles(*w), (QStringList{U("Химия"), U("Algebra"), U("Физика, 9 класс")}));
  EXPECT_EQ(header->sortIndicatorSection(), 1);
  EXPECT_TRUE(w->Action("actSortByQuestsCount")->isChecked());
  EXPECT_FALSE(w->Action("actSortByName")->isChecked());

  // The order and the view survive a restart.
  w->SetViewStyle(3);
  // The options are saved and the window destroyed before a new one loads them from the same suite
  // folder.
  ASSERT_TRUE(w->SaveChangedOptions());
  w.reset();
  auto again = Window();
  EXPECT_EQ(Titles(*again), (QStringList{U("Химия"), U("Algebra"), U("Физика, 9 класс")}));
  EXPECT_TRUE(again->Action("actViewStyleReport")->isChecked());
}

TEST_F(EditorWindowTest, ActionsFollowTheSelection) {
  MakeUsualTests();
  auto w = Window();
  // These actions, and the export button, need a selected test; with nothing selected all are
  // disabled.
  const char* const needSelection[] = {"actSaveTo",    "actDeleteTest", "actToExcel",
                                       "actToTxtFile", "actProperties", "actRunThisTest"};
  for (const char* name : needSelection) EXPECT_FALSE(w->Action(name)->isEnabled()) << name;
  EXPECT_FALSE(w->ExportButton()->isEnabled());
  EXPECT_FALSE(w->Action("actInputTestPass")->isVisible());
  EXPECT_TRUE(w->Action("actNewTest")->isEnabled());
  EXPECT_TRUE(w->Action("actImportTest")->isEnabled());
  // isVisibleTo is used because the window is never shown here, and a widget of an unshown window
  // never reports isVisible.
  EXPECT_TRUE(w->InfoPanel()->findChild<QLabel*>("lbHint")->isVisibleTo(w->InfoPanel()));

  ASSERT_TRUE(w->SelectFile(Tests("physics.ts2")));
  for (const char* name : needSelection) EXPECT_TRUE(w->Action(name)->isEnabled()) << name;
  EXPECT_TRUE(w->ExportButton()->isEnabled());
  EXPECT_FALSE(w->Action("actInputTestPass")->isVisible());
  auto* comment = w->InfoPanel()->findChild<QLabel*>("lbComment");
  // The comment was stored with encoded line breaks, and the label shows them as real ones.
  EXPECT_EQ(comment->text(), U("Автор: И. Петров\nВторая строка"));
  EXPECT_TRUE(w->InfoPanel()->findChild<QLabel*>("lbLink")->text().contains(U("Свойства")));

  // A locked test shows the password action and a note instead of its comment.
  ASSERT_TRUE(w->SelectFile(Tests("chemistry.ts2")));
  EXPECT_TRUE(w->Action("actInputTestPass")->isVisible());
  EXPECT_EQ(comment->text(), U("Нет доступа к информации теста. Необходим пароль доступа."));
  EXPECT_TRUE(
      w->InfoPanel()->findChild<QLabel*>("lbLink")->text().contains(U("Ввести пароль доступа")));

  ASSERT_TRUE(w->SelectFile(Tests("algebra.ts2")));
  // Algebra's empty comment is shown as a placeholder.
  EXPECT_EQ(comment->text(), U(" - нет информации - "));
  // SelectFile reports false for a file that is not in the list.
  EXPECT_FALSE(w->SelectFile(Tests("missing.ts2")));
}

TEST_F(EditorWindowTest, NewTestDialogTellsTheFirstFailedCheckAndStaysOpen) {
  MakeUsualTests();
  auto w = Window();
  QStringList messages;
  TModalScript script;
  auto answer = [&](QWidget* box) {
    messages << test::MessageText(box);
    test::AnswerMessage(box);
  };
  // The handlers are listed in the order the modals should appear: four rounds of a failed check
  // and its message, then a fifth, good round. The dialog keeps its fields between rounds, so each
  // round changes only what the last message named.
  script
      .On("fNewTest",
          [](QWidget* d) {
            // The first round fails on the name, not the empty title, so the name is checked
            // first. Round three, with a good name, then fails on that same empty title.
            test::TypeInto(d, "eFileName", QStringLiteral("a:b"));
            test::TypeInto(d, "eTitle", QString());
            test::Press(d, "btnCreate");
          })
      .On("QMessageBox", answer)
      .On("fNewTest",
          [](QWidget* d) {
            // "physics" alone is refused because physics.ts2 is already there.
            test::TypeInto(d, "eFileName", QStringLiteral("physics"));
            test::Press(d, "btnCreate");
          })
      .On("QMessageBox", answer)
      .On("fNewTest",
          [](QWidget* d) {
            test::TypeInto(d, "eFileName", QStringLiteral("new"));
            test::Press(d, "btnCreate");
          })
      .On("QMessageBox", answer)
      .On("fNewTest",
          [](QWidget* d) {
            test::TypeInto(d, "eTitle", U("Новый тест по истории"));
            d->findChild<QCheckBox*>("cbxProtect")->setChecked(true);
            test::TypeInto(d, "ePass", QStringLiteral("one"));
            test::TypeInto(d, "ePassConfirm", QStringLiteral("two"));
            test::Press(d, "btnCreate");
          })
      .On("QMessageBox", answer)
      .On("fNewTest", [](QWidget* d) {
        // After a mismatch both password fields are cleared, so the fifth round types them again.
        EXPECT_TRUE(d->findChild<QLineEdit*>("ePass")->text().isEmpty());
        EXPECT_TRUE(d->findChild<QLineEdit*>("ePassConfirm")->text().isEmpty());
        test::TypeInto(d, "ePass", QStringLiteral("same"));
        test::TypeInto(d, "ePassConfirm", QStringLiteral("same"));
        test::Press(d, "btnCreate");
      });
  w->actNewTestExecute();
  EXPECT_TRUE(script.Finished());
  EXPECT_TRUE(script.Unexpected().isEmpty()) << script.Unexpected().join('\n').toStdString();
  const QString filling = U("Ошибка при заполнении | ");
  EXPECT_EQ(messages,
            (QStringList{
                filling + U("Файл с именем \"a:b\" невозможно создать! Введите другое имя файла."),
                filling + U("Файл с именем \"physics\" уже существует! Введите другое имя файла."),
                filling + U("Поле ввода заголовка теста не заполнено! Введите заголовок теста."),
                filling + U("Неверно подтверждение пароля теста! Введите его снова.")}));
  // The new test is listed with a known password, since it was typed at creation. It is selected,
  // and the count rises from 3 to 4.
  const int row = w->List().RowOfFile(Tests("new.ts2"));
  ASSERT_GE(row, 0);
  EXPECT_EQ(w->List().Item(row).Icon, tiPassKnown);
  EXPECT_EQ(w->SelectedRow(), row);
  EXPECT_EQ(w->StatusPanel(2)->text(), QStringLiteral("4"));
  TZipTest check;
  EXPECT_TRUE(check.Open(Tests("new.ts2"), "same"));
}

// Two double clicks, each with its own queued handlers: a wrong password and its message, then the
// right one with saving checked.
TEST_F(EditorWindowTest, DoubleClickOnALockedTestAsksItsPassword) {
  MakeUsualTests();
  auto w = Window();
  const int row = w->List().RowOfFile(Tests("chemistry.ts2"));
  QStringList messages;
  TModalScript script;
  script
      .On("fInputTestPass",
          [](QWidget* d) {
            test::TypeInto(d, "ePass", QStringLiteral("wrong"));
            test::Press(d, "btnOk");
          })
      .On("QMessageBox", [&](QWidget* box) {
        messages << test::MessageText(box);
        test::AnswerMessage(box);
      });
  w->ListDoubleClicked(row);
  script
      .On("fInputTestPass",
          [](QWidget* d) {
            // The field is empty again, so a wrong password is not kept for the next try.
            EXPECT_TRUE(d->findChild<QLineEdit*>("ePass")->text().isEmpty());
            test::TypeInto(d, "ePass", QStringLiteral("lock"));
            d->findChild<QCheckBox*>("cbxSavePass")->setChecked(true);
            test::Press(d, "btnOk");
          })
      .On("QMessageBox", [&](QWidget* box) {
        messages << test::MessageText(box);
        test::AnswerMessage(box);
      });
  w->ListDoubleClicked(row);
  EXPECT_TRUE(script.Unexpected().isEmpty()) << script.Unexpected().join('\n').toStdString();
  ASSERT_EQ(messages.size(), 2);
  EXPECT_EQ(messages[0], U("Внимание! | Не удается открыть тест! Пароль неверен!"));
  EXPECT_TRUE(messages[1].contains(U("Пароль подходит!")));
  // The row is looked up again because the entry may move once it is no longer locked. Its 5
  // questions are now readable, and the keeper holds the saved password.
  const int now = w->List().RowOfFile(Tests("chemistry.ts2"));
  EXPECT_EQ(w->List().Item(now).Icon, tiPassKnown);
  EXPECT_EQ(w->List().Item(now).TestQuestCount, 5);
  EXPECT_FALSE(w->Action("actInputTestPass")->isVisible());
  EXPECT_EQ(w->Keeper().GetPassword("chemistry.ts2"), "lock");
}

// An open entry is edited by a double click (and "Редактирование теста" in the
// menu, the tool bar and the entry's menu); the entry follows what OK wrote.
TEST_F(EditorWindowTest, DoubleClickOnAnOpenTestEditsIt) {
  MakeUsualTests();
  auto w = Window();
  QAction* edit = w->Action("actEditTest");
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->shortcut(), QKeySequence(Qt::Key_F4));
  EXPECT_TRUE(w->findChild<QMenu*>("mnuFile")->actions().contains(edit));
  EXPECT_TRUE(w->findChild<QToolBar*>("tbMain")->actions().contains(edit));
  const int row = w->List().RowOfFile(Tests("algebra.ts2"));
  TModalScript script;
  // After MoveRow and DeleteQuestion, the message box handler confirms the delete, and the next
  // fEdit handler presses OK.
  script.On("fEdit", [&](QWidget* d) {
    auto* e = static_cast<TfEdit*>(d);
    EXPECT_EQ(e->windowTitle(), U("Редактирование теста \"Algebra\" из файла \"algebra.ts2\""));
    // 80 % of the 1280 by 800 screen.
    EXPECT_EQ(e->size(), QSize(1024, 640));
    ASSERT_EQ(e->List()->model()->index(0, 2).data().toString(), U("Вопрос 1"));
    e->MoveRow(0, 2);
    e->DeleteQuestion();  // asks first
  });
  script.On("QMessageBox", [](QWidget* box) { test::AnswerMessage(box); });
  script.On("fEdit", [](QWidget* d) { test::Press(d, "btnOk"); });
  w->ListDoubleClicked(row);
  EXPECT_TRUE(script.Finished());
  EXPECT_TRUE(script.Unexpected().isEmpty()) << script.Unexpected().join('\n').toStdString();
  // No ".BUZY" file remains beside the test once the editor is closed.
  EXPECT_FALSE(fs::exists(Tests("algebra.ts2") + ".BUZY"));
  TZipTest back;
  // Reopening with its password shows 3 - 1 = 2 questions, with "Вопрос 2" first. The list entry's
  // count and size follow the rewritten file.
  ASSERT_TRUE(back.Open(Tests("algebra.ts2"), "known"));
  ASSERT_EQ(back.QuestCount(), 2);
  TTestQuestion q;
  back.ReadQuestion(0, q);
  EXPECT_EQ(q.Text, Utf8ToCp1251("Вопрос 2"));
  const int now = w->List().RowOfFile(Tests("algebra.ts2"));
  EXPECT_EQ(w->List().Item(now).TestQuestCount, 2);
  EXPECT_EQ(w->List().Item(now).FileSize,
            static_cast<std::int32_t>(fs::file_size(Tests("algebra.ts2"))));
}

// Of the values tried: 0 and 33 show the window with the format filled in, 100 and 254 hide it,
// and 255 keeps the visibility as it was. With 255, the text is set as given and not formatted.
TEST_F(EditorWindowTest, WaitWindowShowsHidesAndKeepsItsStateAt255) {
  TfPleaseWait wait;
  const std::string format(editor_window_texts::kWaitFormat);
  wait.Show(format, 255);
  EXPECT_FALSE(wait.isVisible());  // hidden stays hidden
  // With 255 the text is the raw format, still with "%d%%", while 33 below gives "33%".
  EXPECT_EQ(wait.Text(), U("Пожалуйста, подождите ... %d%%"));
  wait.Show(format, 33);
  EXPECT_TRUE(wait.isVisible());
  EXPECT_EQ(wait.Text(), U("Пожалуйста, подождите ... 33%"));
  EXPECT_EQ(wait.size(), QSize(276, 47));
  EXPECT_TRUE(wait.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_TRUE(wait.windowFlags() & Qt::WindowStaysOnTopHint);
  wait.Show(Utf8ToCp1251("Идет перепаковка"), 255);
  EXPECT_TRUE(wait.isVisible());  // shown stays shown
  EXPECT_EQ(wait.Text(), U("Идет перепаковка"));
  wait.Show(format, 100);
  EXPECT_FALSE(wait.isVisible());
  wait.Show(format, 254);
  EXPECT_FALSE(wait.isVisible());
  wait.Show(format, 0);
  EXPECT_TRUE(wait.isVisible());
}

// `chosen` stays empty, so no file is written here; only the recorded dialog titles show which
// export ran.
TEST_F(EditorWindowTest, TheExportButtonRunsTheLastChosenExport) {
  MakeUsualTests();
  auto w = Window();
  ASSERT_TRUE(w->SelectFile(Tests("physics.ts2")));
  const std::string textTitle(editor_window_texts::kExportTxtTitle);
  const std::string bookTitle(editor_window_texts::kExportXlsTitle);
  w->ExportButton()->click();  // the default: the spreadsheet
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked.back(), bookTitle);
  // Choosing from the button's menu runs that export and also makes it the button's default, both
  // in the options and in the menu.
  w->ExportButton()->menu()->findChild<QAction*>("miExportText")->trigger();
  EXPECT_EQ(asked.back(), textTitle);
  EXPECT_FALSE(w->Options().DefExportIsToExcel);
  EXPECT_EQ(w->ExportButton()->menu()->defaultAction()->objectName(),
            QStringLiteral("miExportText"));
  w->ExportButton()->click();
  EXPECT_EQ(asked.back(), textTitle);
  // The choice is saved and read back by a new window, whose click runs the text export again.
  ASSERT_TRUE(w->SaveChangedOptions());
  w.reset();
  auto again = Window();
  ASSERT_TRUE(again->SelectFile(Tests("physics.ts2")));
  again->ExportButton()->click();
  EXPECT_EQ(asked.back(), textTitle);
}

TEST_F(EditorWindowTest, ExportAndImportBackMakeANewTest) {
  MakeUsualTests();
  auto w = Window();
  ASSERT_TRUE(w->SelectFile(Tests("physics.ts2")));
  fs::create_directories(dir / "out");
  chosen = QString::fromStdString((dir / "out" / "physics.txt").string());
  QStringList messages;
  TModalScript script;
  script.On("QMessageBox", [&](QWidget* box) {
    messages << test::MessageText(box);
    test::AnswerMessage(box);
  });
  // Passing false exports to text; the file name comes from `chosen`.
  w->actExportExecute(false);
  ASSERT_EQ(messages, QStringList{U("Информация | Экспорт теста успешно завершен.")});
  ASSERT_TRUE(fs::exists(dir / "out" / "physics.txt"));
  EXPECT_FALSE(w->Wait()->isVisible());

  // In import mode the title field is disabled and shows a placeholder, because the title is read
  // from the source file.
  script.On("fNewTest", [](QWidget* d) {
    EXPECT_FALSE(d->findChild<QLineEdit*>("eTitle")->isEnabled());
    EXPECT_EQ(d->findChild<QLineEdit*>("eTitle")->text(), U("<имя читается из файла>"));
    test::TypeInto(d, "eFileName", QStringLiteral("imported"));
    test::Press(d, "btnCreate");
  });
  w->actImportTestExecute();
  EXPECT_TRUE(script.Unexpected().isEmpty()) << script.Unexpected().join('\n').toStdString();
  const int row = w->List().RowOfFile(Tests("imported.ts2"));
  ASSERT_GE(row, 0);
  // The imported test has the exported test's 12 questions and title.
  EXPECT_EQ(w->List().Item(row).TestQuestCount, 12);
  EXPECT_EQ(ToQt(w->List().Item(row).Caption), U("Физика, 9 класс"));

  // A source that is no test: the report, nothing made, the list as it was.
  WriteFileBytes(dir / "out" / "broken.txt", std::string("\0\1\2", 3));
  chosen = QString::fromStdString((dir / "out" / "broken.txt").string());
  const int count = w->List().Count();
  bool reported = false;
  // A three-byte file of control bytes is no test: the import shows the fReport dialog and adds no
  // file and no entry.
  script
      .On("fNewTest",
          [](QWidget* d) {
            test::TypeInto(d, "eFileName", QStringLiteral("broken"));
            test::Press(d, "btnCreate");
          })
      .On("fReport", [&](QWidget* d) {
        reported = true;
        static_cast<QDialog*>(d)->accept();
      });
  w->actImportTestExecute();
  EXPECT_TRUE(reported);
  EXPECT_EQ(w->List().Count(), count);
  EXPECT_FALSE(fs::exists(Tests("broken.ts2")));
}

TEST_F(EditorWindowTest, ProgramsStartWithTheirArgumentsInTheSuiteFolder) {
  MakeTest("with space.ts2", "Пробел", 1);
  // Two of the programs on the PATH; the server nowhere.
  fs::create_directories(dir / "bin");
  // Two executable stub scripts are put first on PATH; no "halyard" is placed anywhere.
  for (const char* name : {"statistic", "kestrel"}) {
    WriteFileBytes(dir / "bin" / name, "#!/bin/sh\n");
    fs::permissions(dir / "bin" / name, fs::perms::owner_all);
  }
  const QByteArray path = qgetenv("PATH");
  qputenv("PATH", QByteArray((dir / "bin").c_str()) + ":" + path);
  auto w = Window();
  ASSERT_TRUE(w->SelectFile(Tests("with space.ts2")));
  QStringList messages;
  TModalScript script;
  script.On("QMessageBox", [&](QWidget* box) {
    messages << test::MessageText(box);
    test::AnswerMessage(box);
  });
  // The actions run in order: statistics, the selected test, then the server, which is the one not
  // found.
  w->Action("actShowStat")->trigger();
  w->Action("actRunThisTest")->trigger();
  w->Action("actRunServer")->trigger();
  // PATH is restored before any ASSERT below, so a failure cannot leave it changed for later
  // tests.
  qputenv("PATH", path);
  ASSERT_EQ(started.size(), 2u);
  // The working folder is the suite folder with a trailing slash.
  const QString home = QString::fromStdString(dir.path().string() + "/");
  EXPECT_EQ(started[0].program, QString::fromStdString((dir / "bin" / "statistic").string()));
  EXPECT_EQ(started[0].args, QStringList{QStringLiteral("-supervisor")});
  EXPECT_EQ(started[0].folder, home);
  EXPECT_EQ(started[1].program, QString::fromStdString((dir / "bin" / "kestrel").string()));
  // The path as one argument, spaces and all.
  EXPECT_EQ(started[1].args, QStringList{QString::fromStdString(Tests("with space.ts2"))});
  ASSERT_EQ(messages.size(), 1);
  EXPECT_TRUE(messages[0].contains(U("Не удается найти программу \"halyard\"")))
      << messages[0].toStdString();
}

TEST_F(EditorWindowTest, Pictures) {
  MakeUsualTests();
  MakeTest("long.ts2",
           "Очень длинное название теста, которое не помещается в одну строку панели информации",
           40);
  // The hook starts the window in view style 3. show() and processEvents let the window lay out
  // and paint before each picture.
  auto w = Window([](TGlobalOptions& o) { o.ViewStyle = 3; });
  w->show();
  ASSERT_TRUE(w->SelectFile(Tests("long.ts2")));
  QApplication::processEvents();
  Shoot(w.get(), QStringLiteral("editor-main-table"));
  w->SetViewStyle(0);
  ASSERT_TRUE(w->SelectFile(Tests("physics.ts2")));
  QApplication::processEvents();
  Shoot(w.get(), QStringLiteral("editor-main-icons"));
  w->SetViewStyle(2);
  QApplication::processEvents();
  Shoot(w.get(), QStringLiteral("editor-main-list"));

  // The dialogs are also run on their own, with no main window: new test, new test in import mode,
  // and the password prompt. Each handler takes its pictures and then rejects the dialog.
  TfNewTest newTest;
  TModalScript script;
  script.On("fNewTest", [](QWidget* d) {
    Shoot(d, QStringLiteral("editor-new-test"));
    d->findChild<QCheckBox*>("cbxProtect")->setChecked(true);
    Shoot(d, QStringLiteral("editor-new-test-protected"));
    static_cast<QDialog*>(d)->reject();
  });
  newTest.Run(false, dir.path().string());
  script.On("fNewTest", [](QWidget* d) {
    Shoot(d, QStringLiteral("editor-new-test-import"));
    static_cast<QDialog*>(d)->reject();
  });
  newTest.Run(true, dir.path().string());
  TfInputTestPass pass;
  std::string typed;
  bool keep = false;
  script.On("fInputTestPass", [](QWidget* d) {
    Shoot(d, QStringLiteral("editor-input-test-pass"));
    static_cast<QDialog*>(d)->reject();
  });
  pass.Run(typed, keep);
  TfPleaseWait wait;
  // The wait window shows 42%, a value in the range that shows it.
  wait.Show(editor_window_texts::kWaitFormat, 42);
  Shoot(&wait, QStringLiteral("editor-please-wait"));
  EXPECT_TRUE(script.Unexpected().isEmpty()) << script.Unexpected().join('\n').toStdString();
}

}  // namespace
}  // namespace orv
