// The question editor's window driven as an author would: questions of every
// kind typed in, the synonyms and new-question dialogs, leaving with changes,
// reordering by drag and drop, and pictures of every page for a person.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSlider>
#include <QSpinBox>
#include <QTabBar>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <filesystem>
#include <functional>

#include "editing/QuestionEditor.h"
#include "editor/QuestionDialogs.h"
#include "editor/QuestionEditFormUnit.h"
#include "editor/QuestionEditTexts.h"
#include "model/Cp1251.h"
#include "model/TestToolsUnit.h"
#include "model/TestUnit.h"
#include "model/UtilsUnit.h"
#include "qtsupport/ModalScript.h"
#include "qtsupport/QtText.h"
#include "qtsupport/Screenshots.h"
#include "settings/GlobalOptionsUnit.h"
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

// Gives ExpectGoodShot a filter for the English texts it finds. The allowed words are blanked, and
// only entries that still hold two Latin letters in a row after a colon are returned. For example,
// "x: OK" becomes "x: " and is dropped, while "x: Save" is kept.
void Shoot(QWidget* w, const QString& name) {
  test::ExpectGoodShot(w, kFolder, name, [](QStringList english) {
    // Key names as the keys are labelled, and the list's hint as it reads.
    for (const char* word : {"Drag'n'Drop", "(Insert)", "(Delete)", "(Enter)", "(Esc)", "OK"})
      english.replaceInStrings(QString::fromLatin1(word), QString());
    return english.filter(QRegularExpression(QStringLiteral(":.*[A-Za-z]{2}")));
  });
}

// Types into a plain-text field as a keyboard does (replacing what it held).
void TypeText(QPlainTextEdit* edit, const QString& text) {
  // Selecting all and pressing Delete empties the field first, so the typed text replaces the old
  // one.
  edit->setFocus();
  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_Delete);
  for (const QChar c : text) {
    // QTest maps only ASCII to keys; other characters come as a key whose
    // text is the character, as an input method delivers them.
    if (c.unicode() > 0x20 && c.unicode() < 0x7f)
      QTest::keyClick(edit, static_cast<char>(c.unicode()));
    else
      QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
  }
}

// Each test builds history.ts2 in its own temporary folder and edits it through a TQuestionEditor
// that works on test_ with options_.
class QuestionEditTest : public ::testing::Test {
 protected:
  // test_ is the TZipTest the editor works through; its scratch files go under dir_/tmp.
  void SetUp() override { test_.SetTempBase((dir_ / "tmp").string()); }

  // Writes a test without a password. Each text becomes a question with two answers, the first
  // with Prior 1. Every call uses the same file name.
  std::string MakeTest(const std::vector<std::string>& texts) {
    const std::string file = (dir_ / "history.ts2").string();
    TZipTest zt;
    zt.SetTempBase((dir_ / "tmp2").string());
    EXPECT_TRUE(zt.CreateNew(file, ""));
    EXPECT_TRUE(zt.SetCaption(Utf8ToCp1251("История")));
    for (const std::string& t : texts) {
      TTestQuestion q;
      q.Text = t;
      q.Answers.resize(2);
      q.Answers[0].Prior = 1;
      zt.AddQuestion(q);
    }
    return file;
  }

  // ShowDisabled makes switched-off questions count and be readable, so the list holds every
  // question in file order. A file that cannot be opened gives an empty list, the same as a test
  // with no questions.
  static std::vector<std::string> Texts(const std::string& file) {
    TZipTest zt;
    zt.ShowDisabled = true;
    std::vector<std::string> texts;
    if (!zt.Open(file, "")) return texts;
    for (int i = 0; i < zt.QuestCount(); ++i) {
      TTestQuestion q;
      zt.ReadQuestion(i, q);
      texts.push_back(q.Text);
    }
    return texts;
  }

  TempDir dir_;
  TZipTest test_;
  // Shared by the editor and the window. The window writes the last question's kind, answer count,
  // priority and time back into it as the next defaults.
  TGlobalOptions options_;
};

TEST_F(QuestionEditTest, EveryKindIsWrittenThroughTheWindow) {
  // `values` holds one slider value per answer, so its size is also the answer count. `time` is in
  // seconds, with 0 meaning no limit.
  struct Case {
    const char* name;
    int kind;
    const char* text;
    std::vector<int> values;
    int priority, time;
  };
  const Case cases[] = {
      {"single", qtSingle, "Столица Франции?", {0, 10, 3}, 2, 30},
      {"input", qtInput, "Назовите домашнее животное", {10, -10}, 5, 75},
      {"multiple", qtMultiple, "Какие числа чётные?", {10, -10, 10, -5}, 7, 0},
      {"sequence", qtSequence, "Расставьте по порядку", {2, 0, 1}, 10, 180},
  };
  // Starting from an empty test, the four cases become questions 1 to 4 in this order.
  const std::string file = MakeTest({});
  TQuestionEditor editor(test_, options_);
  ASSERT_TRUE(editor.Begin(file, "").Ok());
  TfEdit window(editor, options_);
  window.resize(1024, 680);
  window.show();
  Shoot(&window, QStringLiteral("edit-list-empty"));

  for (const Case& c : cases) {
    TModalScript script;
    // The new-question dialog proposes the position after the last question and allows nothing
    // higher. For the first case Count() is 0, so both the value and the maximum are 1.
    script.On("fNewQuestion", [&](QWidget* w) {
      auto* d = static_cast<TfNewQuestion*>(w);
      TypeText(d->TextEdit(), QStringLiteral("new"));
      auto* position = d->findChild<QSpinBox*>(QStringLiteral("ePosition"));
      EXPECT_EQ(position->value(), editor.Count() + 1);
      EXPECT_EQ(position->maximum(), editor.Count() + 1);
      if (c.kind == qtSingle) Shoot(w, QStringLiteral("new-question"));
      test::Press(w, "btnOk");
    });
    if (c.kind == qtInput) {
      // The first grid row already shows the typed answer; the rows set here are joined to it when
      // the dialog is accepted.
      script.On("fSinonims", [&](QWidget* w) {
        auto* grid = static_cast<TfSinonims*>(w)->Grid();
        EXPECT_EQ(grid->item(0, 0)->text(), U("кошка"));
        grid->item(1, 0)->setText(U("кот"));
        grid->item(3, 0)->setText(U("котёнок"));  // an empty row between is dropped
        Shoot(w, QStringLiteral("synonyms"));
        test::Press(w, "btnOk");
      });
    }
    // Insert on the list opens the new-question dialog; after OK the window goes straight to the
    // question page.
    QTest::keyClick(window.List(), Qt::Key_Insert);
    ASSERT_TRUE(window.OnQuestionPage()) << c.name;  // "Сразу перейти к редактированию"
    EXPECT_FALSE(window.QuestionChanged());
    // A fresh page counts as unchanged, so there is nothing to save yet.
    EXPECT_FALSE(window.findChild<QPushButton*>(QStringLiteral("btnSave"))->isEnabled());

    TypeText(window.QuestionText(), U(c.text));
    // The combo box is indexed by the kind constant itself, so its items must follow the order of
    // the qt* values.
    window.Kind()->setCurrentIndex(c.kind);
    window.AnswerCount()->setValue(static_cast<int>(c.values.size()));
    ASSERT_EQ(window.AnswerRows().size(), c.values.size());
    for (std::size_t i = 0; i < c.values.size(); ++i) {
      TAnswerRow* row = window.AnswerRows()[i];
      // The input case's first answer is "кошка", the one the synonyms attach to. Every other
      // answer is "ответ " plus its 1-based number, e.g. "ответ 3" for the third.
      TypeText(row->Text(), U(c.kind == qtInput && i == 0 ? "кошка" : "ответ ") +
                                (c.kind == qtInput && i == 0 ? QString() : QString::number(i + 1)));
      EXPECT_EQ(row->SynonymsButton()->isVisibleTo(&window), c.kind == qtInput);
      // Each slider's range comes from KindRule for the kind and answer count, and the label
      // beside it shows the value as set.
      const TKindRule rule = KindRule(c.kind, static_cast<int>(c.values.size()));
      EXPECT_EQ(row->Slider()->minimum(), rule.Min);
      EXPECT_EQ(row->Slider()->maximum(), rule.Max);
      row->Slider()->setValue(c.values[i]);
      EXPECT_EQ(row->ValueLabel()->text(), QString::number(c.values[i]));
    }
    // This click shows the synonyms dialog that the script handles above.
    if (c.kind == qtInput) window.AnswerRows()[0]->SynonymsButton()->click();
    window.Priority()->setValue(c.priority);
    window.Time()->setValue(c.time);
    const QString timeText = window.findChild<QLabel*>(QStringLiteral("lbTime"))->text();
    // A zero time shows the no-limit text; any other value is formatted by FormatSeconds.
    EXPECT_EQ(timeText, c.time == 0 ? ToQt(question_edit_texts::kNoLimit)
                                    : ToQt(FormatSeconds(c.time, false)));
    EXPECT_TRUE(window.QuestionChanged());
    QApplication::processEvents();  // the new rows laid out
    Shoot(&window, QStringLiteral("edit-question-%1").arg(QLatin1String(c.name)));
    // F2 saves the question and returns to the list. Finished confirms that the new-question
    // dialog was shown, and for the input case the synonyms dialog as well.
    QTest::keyClick(window.QuestionText(), Qt::Key_F2);
    EXPECT_TRUE(script.Finished()) << c.name;
    EXPECT_TRUE(script.Unexpected().isEmpty()) << script.Unexpected().join('\n').toStdString();
    ASSERT_FALSE(window.OnQuestionPage()) << c.name;
  }
  // The four new questions are not yet applied to the test file.
  EXPECT_TRUE(window.findChild<QPushButton*>(QStringLiteral("btnApply"))->isEnabled());
  // Switches off the third question (the multiple-choice one), which the read-back loop expects as
  // the only disabled question.
  window.SwitchQuestion(2);
  window.findChild<QPushButton*>(QStringLiteral("btnSearch"))->click();
  // The uppercase query finds "Расставьте по порядку", so the search ignores case.
  window.findChild<QLineEdit*>(QStringLiteral("eSearch"))->setText(U("ПОРЯДКУ"));
  window.RunSearch();
  EXPECT_EQ(window.findChild<QTableWidget*>(QStringLiteral("sgResults"))->rowCount(), 1);
  QApplication::processEvents();
  Shoot(&window, QStringLiteral("edit-list"));
  // The kind, count and values of the last one are the next one's defaults.
  EXPECT_EQ(options_.DefQuestType, qtSequence);
  EXPECT_EQ(options_.DefAnswersCount, 3);
  EXPECT_EQ(options_.DefQuestPriority, 10);
  EXPECT_EQ(options_.DefQuestTime, 180);

  // Finish writes the edited test back to the file; ShowDisabled lets the read-back include the
  // switched-off question.
  ASSERT_TRUE(editor.Finish().Ok());
  TZipTest back;
  back.ShowDisabled = true;
  ASSERT_TRUE(back.Open(file, ""));
  ASSERT_EQ(back.QuestCount(), 4);
  for (int i = 0; i < 4; ++i) {
    const Case& c = cases[i];
    TTestQuestion q;
    back.ReadQuestion(i, q);
    ASSERT_EQ(back.LastError(), zeNone);
    EXPECT_EQ(q.QuestType, c.kind);
    EXPECT_EQ(q.Text, Utf8ToCp1251(c.text));
    EXPECT_EQ(q.Priority, c.priority);
    EXPECT_EQ(q.TimeLimit, c.time);
    ASSERT_EQ(q.Answers.size(), c.values.size());
    // Each stored Prior equals the slider value set for that answer.
    for (std::size_t a = 0; a < c.values.size(); ++a) EXPECT_EQ(q.Answers[a].Prior, c.values[a]);
    EXPECT_EQ(back.IsQuestionEnabled(i), i != 2);
  }
  TTestQuestion typed;
  back.ReadQuestion(1, typed);
  // The grid's empty third row is gone: the answer holds the first answer and the two synonyms,
  // joined by one separator each.
  EXPECT_EQ(typed.Answers[0].Text, Utf8ToCp1251("кошка\xC2\xA6кот\xC2\xA6котёнок"));
  // The match ignores case, including for Ё.
  EXPECT_TRUE(MatchesSynonyms(Utf8ToCp1251("КОТЁНОК"), typed.Answers[0].Text));
  EXPECT_EQ(typed.Answers[1].Text, Utf8ToCp1251("ответ 2"));
}

TEST_F(QuestionEditTest, LeavingWithChangesAsksFirst) {
  const std::string file = MakeTest({"one", "two"});
  TQuestionEditor editor(test_, options_);
  ASSERT_TRUE(editor.Begin(file, "").Ok());
  TfEdit window(editor, options_);
  window.resize(1024, 680);
  window.show();
  // Row 1 is "two"; each round opens it with Return.
  window.SelectRow(1);
  auto editAndType = [&](const char* text) {
    QTest::keyClick(window.List(), Qt::Key_Return);
    ASSERT_TRUE(window.OnQuestionPage());
    // Because the text is checked on every opening, the second round also shows that No dropped
    // "typed".
    EXPECT_EQ(window.QuestionText()->toPlainText(), QStringLiteral("two"));
    TypeText(window.QuestionText(), QString::fromLatin1(text));
  };
  const QString ask = ToQt(qedit_texts::kAskSave);
  // Builds a handler that checks the box asks to save the question and then clicks `button`.
  // `button` is captured by value because the outer lambda's parameter ends when that lambda
  // returns.
  auto answer = [&](QMessageBox::StandardButton button) {
    return [&, button](QWidget* w) {
      EXPECT_EQ(static_cast<QMessageBox*>(w)->text(), ask);
      static_cast<QMessageBox*>(w)->button(button)->click();
    };
  };
  {
    // Cancel stays on the page with the typed text; No leaves it unsaved.
    editAndType("typed");
    TModalScript script;
    script.On("QMessageBox", answer(QMessageBox::Cancel));
    QTest::keyClick(window.QuestionText(), Qt::Key_Escape);
    EXPECT_TRUE(window.OnQuestionPage());
    EXPECT_EQ(window.QuestionText()->toPlainText(), QStringLiteral("typed"));
    // A second handler registered on the same script answers the next box.
    script.On("QMessageBox", answer(QMessageBox::No));
    window.Tabs()->setCurrentIndex(0);  // asking for the list page
    EXPECT_FALSE(window.OnQuestionPage());
    EXPECT_TRUE(script.Finished());
    EXPECT_EQ(editor.Rows()[1].Text, "two");
    // Leaving with No changed nothing in the test, so there is still nothing to apply.
    EXPECT_FALSE(window.findChild<QPushButton*>(QStringLiteral("btnApply"))->isEnabled());
  }
  {
    // Yes saves.
    editAndType("saved");
    TModalScript script;
    script.On("QMessageBox", answer(QMessageBox::Yes));
    window.findChild<QPushButton*>(QStringLiteral("btnBack"))->click();
    EXPECT_TRUE(script.Finished());
    EXPECT_FALSE(window.OnQuestionPage());
    EXPECT_EQ(editor.Rows()[1].Text, "saved");
  }
  {
    // A refused check keeps the page and what was typed.
    window.SelectRow(1);
    QTest::keyClick(window.List(), Qt::Key_Return);
    // Spaces alone count as no text, so saving is refused.
    TypeText(window.QuestionText(), QStringLiteral("   "));
    TModalScript script;
    script.On("QMessageBox", [&](QWidget* w) {
      EXPECT_EQ(test::MessageText(w).contains(ToQt(qedit_texts::kNoText)), true)
          << test::MessageText(w).toStdString();
      test::AnswerMessage(w);
    });
    QTest::keyClick(window.QuestionText(), Qt::Key_F2);
    EXPECT_TRUE(script.Finished());
    EXPECT_TRUE(window.OnQuestionPage());
    EXPECT_EQ(window.QuestionText()->toPlainText(), QStringLiteral("   "));
  }
  // Cancel drops the editor's changes, so the file still holds the original texts even though
  // "saved" was in the editor's rows.
  editor.Cancel();
  EXPECT_EQ(Texts(file), (std::vector<std::string>{"one", "two"}));
}

// Every way out of the window (Esc on the list, "Отмена", closing it) asks
// before changes not yet applied are dropped: Cancel stays, No drops them,
// Yes keeps them as OK does. With nothing to lose it closes at once.
TEST_F(QuestionEditTest, LeavingTheWindowWithUnappliedChangesAsksFirst) {
  const std::string file = MakeTest({"one", "two"});
  TQuestionEditor editor(test_, options_);
  ASSERT_TRUE(editor.Begin(file, "").Ok());
  TfEdit window(editor, options_);
  window.resize(1024, 680);
  const auto escape = [&] { QTest::keyClick(window.List(), Qt::Key_Escape); };
  const auto cancel = [&] { window.findChild<QPushButton*>(QStringLiteral("btnCancel"))->click(); };
  const auto close = [&] { window.close(); };
  const QString ask = ToQt(question_edit_texts::kAskKeepChanges);
  // `stays` says whether the window is still visible afterwards. `result` is the expected dialog
  // result, with -1 meaning none was set.
  const struct {
    const char* way;
    std::function<void()> leave;
    QMessageBox::StandardButton button;
    bool stays;
    int result;
  } cases[] = {
      {"Esc", escape, QMessageBox::Cancel, true, -1},
      {"Отмена", cancel, QMessageBox::Cancel, true, -1},
      {"closing", close, QMessageBox::Cancel, true, -1},
      {"Esc", escape, QMessageBox::No, false, QDialog::Rejected},
      {"Отмена", cancel, QMessageBox::Yes, false, QDialog::Accepted},
      {"closing", close, QMessageBox::No, false, QDialog::Rejected},
  };
  window.show();
  // The editor now reads "two", "one", and this order is not yet applied.
  window.MoveRow(0, 1);  // a change of the test, not applied
  ASSERT_TRUE(window.findChild<QPushButton*>(QStringLiteral("btnApply"))->isEnabled());
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.way) + " " + std::to_string(c.button));
    window.show();
    window.List()->setFocus();
    // Resetting the result to -1 keeps a result left from an earlier round from matching the next
    // case.
    window.setResult(-1);
    TModalScript script;
    script.On("QMessageBox", [&](QWidget* w) {
      EXPECT_EQ(static_cast<QMessageBox*>(w)->text(), ask);
      static_cast<QMessageBox*>(w)->button(c.button)->click();
    });
    c.leave();
    EXPECT_TRUE(script.Finished());
    EXPECT_TRUE(script.Unexpected().isEmpty()) << script.Unexpected().join('\n').toStdString();
    EXPECT_EQ(window.isVisible(), c.stays);
    EXPECT_EQ(window.result(), c.result);
    EXPECT_EQ(editor.Rows()[0].Text, "two");  // nothing dropped by the window itself
  }

  // A question being edited: first its own question, then the test's.
  window.show();
  window.SelectRow(0);
  QTest::keyClick(window.List(), Qt::Key_Return);
  ASSERT_TRUE(window.OnQuestionPage());
  TypeText(window.QuestionText(), QStringLiteral("typed"));
  {
    TModalScript script;
    // Two handlers for the same class are used in order: the question's own save prompt first,
    // then the test's.
    script.On("QMessageBox", [&](QWidget* w) {
      EXPECT_EQ(static_cast<QMessageBox*>(w)->text(), ToQt(qedit_texts::kAskSave));
      static_cast<QMessageBox*>(w)->button(QMessageBox::Yes)->click();
    });
    script.On("QMessageBox", [&](QWidget* w) {
      EXPECT_EQ(static_cast<QMessageBox*>(w)->text(), ask);
      static_cast<QMessageBox*>(w)->button(QMessageBox::Cancel)->click();
    });
    window.close();
    EXPECT_TRUE(script.Finished());
    EXPECT_TRUE(window.isVisible());
    // The Yes saved "typed" into row 0 even though the window stayed open.
    EXPECT_EQ(editor.Rows()[0].Text, "typed");
  }

  // Applied: nothing left to lose, so Esc closes without a question.
  window.findChild<QPushButton*>(QStringLiteral("btnApply"))->click();
  ASSERT_FALSE(editor.ApplyEnabled());
  {
    // This script has no handlers, so any message box here would be reported as unexpected.
    TModalScript script;
    escape();
    EXPECT_TRUE(script.Unexpected().isEmpty()) << script.Unexpected().join('\n').toStdString();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.result(), QDialog::Rejected);
  }
  editor.Cancel();
  // Apply wrote the new order and "typed" to the file, so the Cancel afterwards keeps them.
  EXPECT_EQ(Texts(file), (std::vector<std::string>{"typed", "one"}));
}

TEST_F(QuestionEditTest, RowsAreReorderedByDragAndDropAndSwitchedByDoubleClick) {
  const std::string file = MakeTest({"A", "B", "C", "D"});
  TQuestionEditor editor(test_, options_);
  ASSERT_TRUE(editor.Begin(file, "").Ok());
  TfEdit window(editor, options_);
  window.resize(900, 600);
  window.show();
  QTableView* list = window.List();
  // Returns the centre of a cell in viewport coordinates. Column 2 holds the question text and
  // column 1 the mark.
  auto center = [&](int row, int column) {
    return list->visualRect(list->model()->index(row, column)).center();
  };
  QTest::mousePress(list->viewport(), Qt::LeftButton, {}, center(0, 2));
  // Built by hand so the move carries the left button as held, which starts the drag.
  QMouseEvent move(QEvent::MouseMove, center(2, 2), list->viewport()->mapToGlobal(center(2, 2)),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(list->viewport(), &move);
  EXPECT_EQ(list->viewport()->cursor().shape(), Qt::DragMoveCursor);
  QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, center(2, 2));
  // Dropping row 0 on row 2 moves A there and shifts B and C up. The working copy changes at once,
  // and the selection follows A.
  EXPECT_EQ(Texts(editor.WorkingCopy()), (std::vector<std::string>{"B", "C", "A", "D"}));
  EXPECT_EQ(editor.Rows()[2].Text, "A");
  EXPECT_EQ(window.CurrentRow(), 2);
  EXPECT_EQ(list->model()->index(2, 2).data().toString(), QStringLiteral("A"));
  EXPECT_TRUE(window.findChild<QPushButton*>(QStringLiteral("btnApply"))->isEnabled());

  // Released over the same row: nothing moves.
  QTest::mousePress(list->viewport(), Qt::LeftButton, {}, center(3, 2));
  QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, center(3, 2));
  EXPECT_EQ(Texts(editor.WorkingCopy()), (std::vector<std::string>{"B", "C", "A", "D"}));

  // A double click on the mark switches the question off.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, center(1, 1));
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, center(1, 1));
  EXPECT_FALSE(editor.Rows()[1].Enabled);
  EXPECT_FALSE(window.OnQuestionPage());
  Shoot(&window, QStringLiteral("edit-list-dragged"));

  // Delete asks, then removes.
  window.SelectRow(0);
  TModalScript script;
  script.On("QMessageBox", [](QWidget* w) {
    // The delete prompt names the question, here "B" at row 0.
    EXPECT_TRUE(test::MessageText(w).contains(QStringLiteral("\"B\"")));
    test::AnswerMessage(w);
  });
  QTest::keyClick(list, Qt::Key_Delete);
  EXPECT_TRUE(script.Finished());
  EXPECT_EQ(Texts(editor.WorkingCopy()), (std::vector<std::string>{"C", "A", "D"}));
  // Finish writes the three remaining questions to the file.
  ASSERT_TRUE(editor.Finish().Ok());
  EXPECT_EQ(Texts(file), (std::vector<std::string>{"C", "A", "D"}));
}

}  // namespace
}  // namespace orv
