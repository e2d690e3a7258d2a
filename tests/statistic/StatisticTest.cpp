// The viewer's main window over a small store, driven as a teacher drives it:
// start-up order, header clicks, selection and the log, deleting with the
// rows and records kept paired, clearing, the password once per run, the
// buttons' enabling, the export and print dialogs, and the options it saves.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <QTextBrowser>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "StatisticFixture.h"
#include "model/Cp1251.h"
#include "qtsupport/Help.h"
#include "qtsupport/ModalScript.h"
#include "qtsupport/QtText.h"
#include "statistic/MainFormUnit.h"
#include "statistic/StatDialogs.h"
#include "statistic/StatisticTexts.h"
#include "statistic/SummaryWidget.h"
#include "statistics/StatisticUnit.h"
#include "support/TempDir.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
namespace texts = statistic_texts;
using test::StatRecord;
using test::TModalScript;

// Types the path into a save dialog and accepts it as Enter does.
void ChooseFile(QFileDialog* dialog, const fs::path& file) {
  // Looks up the name field by its object name in the dialog's widget tree, so this works only for
  // a widget-based dialog. A failed ASSERT here leaves only this helper; the calling test goes on.
  auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  ASSERT_NE(edit, nullptr);
  edit->setText(QString::fromStdString(file.string()));
  QTest::keyClick(edit, Qt::Key_Return);
}

// Each test gets a fresh StatisticHome, so the suite-folder override, the options and the store
// are new for every test and are dropped with the fixture.
class StatisticWindow : public ::testing::Test {
 protected:
  // Records 0 to 4: "Д", "А", "Г", "Б", "В" (so that name order differs from
  // record order), the second test only for "Г".
  void AddFive() {
    // Stored in this order as records 0 to 4, with marks 500, 100, 250, 400 and 300 and a bonus of
    // 500 each. Only "Григорьев" is marked as interrupted.
    home_.Add({StatRecord("Дмитриев", "Физика", "500"), StatRecord("Алексеев", "Физика", "100"),
               StatRecord("Григорьев", "Химия", "250", "Да"),
               StatRecord("Борисов", "Физика", "400"), StatRecord("Васильев", "Физика", "300")});
  }
  // LoadStatisticSetup reads the options anew on each call, so SetOptions must come before Open to
  // take effect. Making the window active lets key clicks reach it.
  std::unique_ptr<TfMain> Open(bool supervisor = true) {
    auto w = std::make_unique<TfMain>(LoadStatisticSetup(), supervisor);
    w->show();
    QApplication::setActiveWindow(w.get());
    return w;
  }
  // Reads the display texts through the view's model, so they come out in the order the user sees,
  // not in record order.
  static QStringList Column(TfMain& w, int column) {
    QStringList out;
    auto* model = w.List()->model();
    for (int r = 0; r < model->rowCount(); ++r) out << model->index(r, column).data().toString();
    return out;
  }
  // Clears the selection first, so each call replaces the selection. It then selects whole rows
  // whose first cell equals one of the names; names that match no row are ignored.
  static void Select(TfMain& w, const QStringList& names) {
    auto* view = w.List();
    view->clearSelection();
    for (int r = 0; r < view->model()->rowCount(); ++r)
      if (names.contains(view->model()->index(r, 0).data().toString()))
        view->selectionModel()->select(view->model()->index(r, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
  static QString Log(TfMain& w) { return w.findChild<QPlainTextEdit*>("mLog")->toPlainText(); }
  static bool Enabled(TfMain& w, const char* button) {
    return w.findChild<QPushButton*>(button)->isEnabled();
  }
  // Clicks 5 pixels right of the section's left edge at half the header's height. Sorting
  // therefore goes through the header's own click handling, as a user's click does.
  static void ClickHeader(TfMain& w, int column) {
    QHeaderView* header = w.List()->horizontalHeader();
    const QPoint at(header->sectionViewportPosition(column) + 5, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
  }

  test::StatisticHome home_;
};

TEST_F(StatisticWindow, OpensSortedByTheStoredColumn) {
  struct Case {
    int stored;
    int column;
    bool increasing;
    QStringList names;
  };
  // Stored values 42 and -1 are outside the column range and fall back to the first column,
  // increasing.
  const Case cases[] = {
      {0, 0, true, {"Алексеев", "Борисов", "Васильев", "Григорьев", "Дмитриев"}},
      // Another column opens decreasing: marks 500, 400, 300, 250, 100.
      {6, 6, false, {"Дмитриев", "Борисов", "Васильев", "Григорьев", "Алексеев"}},
      {42, 0, true, {"Алексеев", "Борисов", "Васильев", "Григорьев", "Дмитриев"}},
      {-1, 0, true, {"Алексеев", "Борисов", "Васильев", "Григорьев", "Дмитриев"}},
  };
  // One store serves all cases; each case opens a new window over it.
  AddFive();
  for (const Case& c : cases) {
    home_.SetOptions([&](TGlobalOptions& o) { o.SortColIndexSt = c.stored; });
    auto w = Open();
    EXPECT_EQ(Column(*w, 0), c.names) << c.stored;
    QHeaderView* header = w->List()->horizontalHeader();
    EXPECT_EQ(header->sortIndicatorSection(), c.column) << c.stored;
    EXPECT_EQ(header->sortIndicatorOrder(),
              c.increasing ? Qt::AscendingOrder : Qt::DescendingOrder);
    // The window writes back the column it actually used, so an out-of-range stored value comes
    // out corrected to 0.
    EXPECT_EQ(w->Options().SortColIndexSt, c.column);
  }
}

TEST_F(StatisticWindow, HeaderClicksSortAndKeepTheSelection) {
  AddFive();
  auto w = Open();
  // The caption of column 1 comes from the LogoAdditionField option, not from a fixed text.
  EXPECT_EQ(w->List()->model()->headerData(1, Qt::Horizontal).toString(),
            ToQt(w->Options().LogoAdditionField));
  Select(*w, {"Васильев"});
  ClickHeader(*w, 0);  // the sorted column again: decreasing
  EXPECT_EQ(Column(*w, 0),
            QStringList({"Дмитриев", "Григорьев", "Васильев", "Борисов", "Алексеев"}));
  ClickHeader(*w, 6);  // another column keeps the direction
  EXPECT_EQ(Column(*w, 6), QStringList({"500", "400", "300", "250", "100"}));
  // A header click updates the window's options at once, not only on exit.
  EXPECT_EQ(w->Options().SortColIndexSt, 6);
  // A cell a narrow column elides tells its whole text as its tool tip.
  for (int c = 0; c < kStatColumns; ++c) {
    const QModelIndex cell = w->List()->model()->index(0, c);
    EXPECT_EQ(cell.data(Qt::ToolTipRole).toString(), cell.data().toString()) << c;
  }
  // Still the same record selected, and its log shown.
  EXPECT_EQ(w->SelectedRows(), std::vector<int>{2});
  EXPECT_TRUE(Log(*w).contains(QStringLiteral("Журнал: Васильев"))) << Log(*w).toStdString();
}

TEST_F(StatisticWindow, SelectionShowsTheLogOfOneRecord) {
  AddFive();
  // "Ефимов" is stored as by another installation.
  home_.Add({StatRecord("Ефимов", "Физика", "450")}, true);
  auto w = Open();
  // With nothing selected, the log shows the prompt and Delete is disabled.
  EXPECT_EQ(Log(*w), QString::fromUtf8(texts::kSelectOne));
  EXPECT_FALSE(Enabled(*w, "btnDelete"));
  Select(*w, {"Борисов"});
  // The stored "\r\n" shows up as a plain "\n" in the log box.
  EXPECT_EQ(Log(*w), QStringLiteral("10:00:00 Журнал: Борисов\n"));
  EXPECT_TRUE(Enabled(*w, "btnDelete"));
  // Two selected rows bring the prompt back, but Delete stays enabled because it works on several
  // rows.
  Select(*w, {"Борисов", "Алексеев"});
  EXPECT_EQ(Log(*w), QString::fromUtf8(texts::kSelectOne));
  EXPECT_TRUE(Enabled(*w, "btnDelete"));
  // Another installation's record: the mark image and the warning line.
  Select(*w, {"Ефимов"});
  EXPECT_TRUE(
      Log(*w).startsWith(QStringLiteral("ВНИМАНИЕ! Тест проводился не на этом компьютере.\n")));
  const int row = w->SelectedRows().front();
  // The decoration is on that row only. Row 0 in name order is "Алексеев", who is from this
  // installation, so it has none.
  EXPECT_FALSE(w->List()->model()->index(row, 0).data(Qt::DecorationRole).isNull());
  EXPECT_TRUE(w->List()->model()->index(0, 0).data(Qt::DecorationRole).isNull());
}

TEST_F(StatisticWindow, DeletingKeepsRowsAndRecordsPairedAndWhatOthersAdded) {
  AddFive();
  // The view order becomes Дмитриев, Борисов, Васильев, Григорьев, Алексеев, which differs from
  // record order, so deleting by view position would hit the wrong records.
  home_.SetOptions([](TGlobalOptions& o) { o.SortColIndexSt = 6; });  // by mark, decreasing
  auto w = Open();
  // Records 1 and 3 ("Алексеев", "Борисов"), selected in the sorted list.
  Select(*w, {"Алексеев", "Борисов"});
  // Meanwhile Kestrel stores another attempt.
  home_.Add({StatRecord("Жуков", "Физика", "350")});
  TModalScript script;
  // The confirmation text is the attention title and the question, joined by " | ".
  script.On("QMessageBox", [](QWidget* box) {
    EXPECT_EQ(test::MessageText(box), QString::fromUtf8(texts::kAttention) + QStringLiteral(" | ") +
                                          QString::fromUtf8(texts::kAskDelete));
    test::AnswerMessage(box);
  });
  // The Delete key on the list starts the same deletion as the button.
  QTest::keyClick(w->List(), Qt::Key_Delete);
  EXPECT_TRUE(script.Finished());
  EXPECT_TRUE(script.Unexpected().isEmpty()) << script.Unexpected().join('\n').toStdString();
  // Records 1 and 3 are gone while "Жуков", appended after the window loaded, survives. The
  // deletion has to follow the records the rows stand for, not positions in a store that grew
  // meanwhile.
  EXPECT_EQ(home_.StoredNames(),
            (std::vector<std::string>{"Дмитриев", "Григорьев", "Васильев", "Жуков"}));
  // "Жуков" is in the store but not in the list: the list keeps what it loaded, minus the deleted
  // rows, in mark order 500, 300, 250.
  EXPECT_EQ(Column(*w, 0), QStringList({"Дмитриев", "Васильев", "Григорьев"}));
  Select(*w, {"Григорьев"});
  // Selecting a remaining row shows its own log, so rows and records are still paired after the
  // deletion.
  EXPECT_EQ(Log(*w), QStringLiteral("10:00:00 Журнал: Григорьев\n"));
}

TEST_F(StatisticWindow, ThePasswordIsAskedUntilRightOncePerRun) {
  AddFive();
  home_.SetOptions([](TGlobalOptions& o) { o.Unlock = "tajna"; });
  // This is not a supervisor start, so deleting needs the Unlock password.
  auto w = Open(false);
  // A null password means no password dialog may appear, and one would be listed as unexpected. An
  // empty password presses Cancel; any other is typed in and confirmed.
  auto deleteOne = [&](const QString& name, const QString& password) {
    Select(*w, {name});
    TModalScript script;
    script.On("QMessageBox", [](QWidget* box) { test::AnswerMessage(box); });
    // QString() is null, while QStringLiteral("") is empty but not null; the two callers rely on
    // this difference.
    if (!password.isNull())
      script.On("fPass", [password](QWidget* pass) {
        if (password.isEmpty()) return test::Press(pass, "btnCancel");
        test::TypeInto(pass, "ePass", password);
        test::Press(pass, "btnOk");
      });
    // Calls the slot directly, so the prompts come from the deletion code itself, not from the
    // button's enabling.
    w->btnDeleteClick();
    EXPECT_TRUE(script.Finished()) << name.toStdString();
    EXPECT_TRUE(script.Unexpected().isEmpty()) << script.Unexpected().join('\n').toStdString();
  };
  deleteOne(QStringLiteral("Алексеев"), QStringLiteral(""));  // cancelled: nothing deleted
  EXPECT_EQ(home_.StoredNames().size(), 5u);
  // A cancelled prompt leaves the window without admin rights.
  EXPECT_FALSE(w->AdminAllowed());
  deleteOne(QStringLiteral("Алексеев"), QStringLiteral("tajna"));
  EXPECT_EQ(home_.StoredNames().size(), 4u);
  // Once the right password has been given, the window remembers it for the rest of the run.
  deleteOne(QStringLiteral("Борисов"), QString());  // not asked again
  EXPECT_EQ(home_.StoredNames(), (std::vector<std::string>{"Дмитриев", "Григорьев", "Васильев"}));
}

TEST_F(StatisticWindow, ClearingEmptiesStoreListAndDisablesTheButtons) {
  AddFive();
  auto w = Open();
  // Delete is left out because nothing is selected yet.
  for (const char* b : {"btnPrint", "btnClear", "btnExportTxt", "btnExportXls", "btnExit"})
    EXPECT_TRUE(Enabled(*w, b)) << b;
  TModalScript script;
  script.On("QMessageBox", [](QWidget* box) {
    EXPECT_TRUE(test::MessageText(box).endsWith(QString::fromUtf8(texts::kAskClear)));
    test::AnswerMessage(box);
  });
  w->findChild<QPushButton*>("btnClear")->click();
  EXPECT_TRUE(script.Finished());
  EXPECT_TRUE(home_.StoredNames().empty());
  EXPECT_EQ(w->List()->model()->rowCount(), 0);
  // With no rows, every action button turns off except Exit.
  for (const char* b : {"btnPrint", "btnDelete", "btnClear", "btnExportTxt", "btnExportXls"})
    EXPECT_FALSE(Enabled(*w, b)) << b << " rows " << w->SelectedRows().size();
  EXPECT_TRUE(Enabled(*w, "btnExit"));
  EXPECT_EQ(Log(*w), QString::fromUtf8(texts::kSelectOne));
}

TEST_F(StatisticWindow, F1OpensTheViewersHelpTopic) {
  auto w = Open();
  QTest::keyClick(w.get(), Qt::Key_F1);
  // Existing gives the help window that is already open; it is closed at the end so later tests do
  // not find it.
  THelpWindow* help = THelpWindow::Existing();
  ASSERT_NE(help, nullptr);
  EXPECT_TRUE(help->Browser()->source().toString().endsWith(QStringLiteral("tpStat.html")))
      << help->Browser()->source().toString().toStdString();
  help->close();
}

TEST_F(StatisticWindow, AnEmptyStoreShowsAnEmptyList) {
  // No records were added, so the store starts out empty.
  auto w = Open();
  EXPECT_EQ(w->List()->model()->rowCount(), 0);
  for (const char* b : {"btnPrint", "btnDelete", "btnClear", "btnExportTxt", "btnExportXls"})
    EXPECT_FALSE(Enabled(*w, b)) << b << " rows " << w->SelectedRows().size();
}

// A store that cannot be read is reported and left as it is: the program
// does not open it (opening would start a new store in its place).
TEST_F(StatisticWindow, AStoreThatCannotBeReadIsLeftAsItIs) {
  // Bytes that are not a store archive.
  test::WriteFileBytes(home_.StoreFile(), "not an archive");
  QString why;
  EXPECT_FALSE(StoreCanBeShown(LoadStatisticSetup(), why));
  EXPECT_TRUE(why.contains(QString::fromStdString(home_.StoreFile()))) << why.toStdString();
  // The unreadable file is neither rewritten nor renamed to a ".damaged-" copy beside it.
  EXPECT_EQ(test::ReadFileBytes(home_.StoreFile()), "not an archive");
  for (const auto& e : fs::directory_iterator(home_.Path()))
    EXPECT_EQ(e.path().filename().string().find(".damaged-"), std::string::npos) << e.path();
  fs::remove(home_.StoreFile());
  // A missing store, unlike an unreadable one, is accepted.
  EXPECT_TRUE(StoreCanBeShown(LoadStatisticSetup(), why)) << "a missing store is made anew";
}

TEST_F(StatisticWindow, ExitSavesOnlyTheViewersOptionsIntoTheFileAsItIsThen) {
  AddFive();
  auto w = Open();
  // Sorts by column 2, which the viewer must save on exit.
  ClickHeader(*w, 2);
  // The Editor saves its options while the viewer runs.
  home_.SetOptions([](TGlobalOptions& o) {
    o.SortColumnIndex = 3;
    o.BonusSystem = 100;
  });
  // On closing, the viewer reloads the options file and writes only its own sort column. If it
  // wrote back its whole copy from start-up, the Editor's 3 and 100 would be lost.
  w->close();
  TGlobalOptions now;
  LoadOptions(now, home_.OptionsFile());
  EXPECT_EQ(now.SortColIndexSt, 2);
  EXPECT_EQ(now.SortColumnIndex, 3);
  EXPECT_EQ(now.BonusSystem, 100);
}

// The field choices of the export dialog are the print dialog's too; a text
// export writes the chosen file after the save dialog, and an existing file
// is replaced only after the user agrees.
TEST_F(StatisticWindow, ExportToTextThroughTheDialogs) {
  AddFive();
  auto w = Open();
  const fs::path file = home_.Path() / "out.txt";
  // An existing file makes the export ask before replacing it.
  test::WriteFileBytes(file, "old");
  TModalScript script;
  // The handlers stand for the dialogs in the order they come: the field choice, the save dialog,
  // the replace question, then the message that the export is done.
  script.On("fExport", [](QWidget* d) {
    d->findChild<QCheckBox*>("cbxField6")->setChecked(false);  // "Оценка"
    // The log's box can be used in a text export.
    EXPECT_TRUE(d->findChild<QCheckBox*>("cbxField9")->isEnabled());
    test::Press(d, "btnOk");
  });
  script.On("dlgSave", [file](QWidget* d) {
    auto* dialog = qobject_cast<QFileDialog*>(d);
    EXPECT_EQ(dialog->defaultSuffix(), QStringLiteral("txt"));
    ChooseFile(dialog, file);
  });
  script.On("QMessageBox", [](QWidget* box) {  // replace the file? Yes.
    auto* message = qobject_cast<QMessageBox*>(box);
    ASSERT_NE(message->button(QMessageBox::Yes), nullptr);
    message->button(QMessageBox::Yes)->click();
  });
  script.On("QMessageBox", [](QWidget* box) {
    EXPECT_TRUE(test::MessageText(box).endsWith(QString::fromUtf8(texts::kExportDone)))
        << test::MessageText(box).toStdString();
    test::AnswerMessage(box);
  });
  ASSERT_TRUE(Enabled(*w, "btnExportTxt"));
  w->findChild<QPushButton*>("btnExportTxt")->click();
  EXPECT_TRUE(script.Finished());
  EXPECT_TRUE(script.Unexpected().isEmpty()) << script.Unexpected().join('\n').toStdString();
  EXPECT_TRUE(script.Unexpected().isEmpty()) << script.Unexpected().join('\n').toStdString();
  // The file is CP1251 with CRLF line ends, so it is decoded before searching.
  const std::string text = Cp1251ToUtf8(test::ReadFileBytes(file));
  EXPECT_NE(text.find("ФИО: Алексеев\r\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("Оценка: "), std::string::npos);
  EXPECT_NE(text.find("Журнал: Алексеев"), std::string::npos);
  // Unchecking "Оценка" in the export dialog is stored in the options as PrintMark, which the
  // print dialog reads.
  EXPECT_FALSE(w->Options().PrintMark);

  // The print dialog then shows "Оценка" unchecked, and the log box off for a table.
  w->PrintForm()->Prepare(false, QStringLiteral("x"), w->Options());
  EXPECT_FALSE(w->PrintForm()->Fields()->Box(6)->isChecked());
  EXPECT_FALSE(w->PrintForm()->Fields()->Box(9)->isEnabled());
}

// The spreadsheet export: the log's box cannot be changed, the save dialog
// offers .xlsx, and only the selected rows are written.
TEST_F(StatisticWindow, ExportToASpreadsheetOfTheSelectedRows) {
  AddFive();
  auto w = Open();
  Select(*w, {"Борисов"});
  // No suffix is given, so the save dialog's default suffix "xlsx" gets added, giving book.xlsx.
  const fs::path file = home_.Path() / "book";
  TModalScript script;
  script.On("fExport", [](QWidget* d) {
    EXPECT_FALSE(d->findChild<QCheckBox*>("cbxField9")->isEnabled());
    // The "selected" choice is available because one row is selected.
    auto* selected = d->findChild<QRadioButton*>("rbSelected");
    EXPECT_TRUE(selected->isEnabled());
    selected->setChecked(true);
    test::Press(d, "btnOk");
  });
  script.On("dlgSave", [file](QWidget* d) {
    auto* dialog = qobject_cast<QFileDialog*>(d);
    EXPECT_EQ(dialog->defaultSuffix(), QStringLiteral("xlsx"));
    EXPECT_EQ(dialog->windowTitle(), QString::fromUtf8(texts::kSaveTitle));
    ChooseFile(dialog, file);
  });
  script.On("QMessageBox", [](QWidget* box) {
    EXPECT_TRUE(test::MessageText(box).endsWith(QString::fromUtf8(texts::kExportDone)));
    test::AnswerMessage(box);
  });
  w->findChild<QPushButton*>("btnExportXls")->click();
  EXPECT_TRUE(script.Finished());
  EXPECT_TRUE(script.Unexpected().isEmpty()) << script.Unexpected().join('\n').toStdString();
  const fs::path written = home_.Path() / "book.xlsx";
  ASSERT_TRUE(fs::exists(written));
  std::string strings;
  {
    // An .xlsx file is a zip archive; unzip -p writes the shared-strings part, where the cell
    // texts are kept, to standard output. This needs unzip on the path.
    const std::string command = "unzip -p '" + written.string() + "' xl/sharedStrings.xml";
    // pclose as deleter closes the pipe even when an ASSERT returns early.
    std::unique_ptr<FILE, int (*)(FILE*)> p(::popen(command.c_str(), "r"), ::pclose);
    ASSERT_TRUE(p);
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, p.get())) > 0;)
      strings.append(buffer, n);
  }
  EXPECT_NE(strings.find("Борисов"), std::string::npos) << strings;
  // Only the selected record was written.
  EXPECT_EQ(strings.find("Алексеев"), std::string::npos) << strings;
}

TEST_F(StatisticWindow, PrintToPdfThroughTheDialog) {
  AddFive();
  auto w = Open();
  const fs::path file = home_.Path() / "print.pdf";
  TModalScript script;
  // The PDF button leads to a second save dialog, "dlgSavePdf".
  script.On("fPrint", [](QWidget* d) { test::Press(d, "btnPdf"); });
  script.On("dlgSavePdf", [file](QWidget* d) {
    auto* dialog = qobject_cast<QFileDialog*>(d);
    ChooseFile(dialog, file);
  });
  w->findChild<QPushButton*>("btnPrint")->click();
  EXPECT_TRUE(script.Finished());
  EXPECT_TRUE(script.Unexpected().isEmpty()) << script.Unexpected().join('\n').toStdString();
  ASSERT_TRUE(fs::exists(file));
  // A PDF file starts with "%PDF-".
  EXPECT_EQ(test::ReadFileBytes(file).substr(0, 5), "%PDF-");
}

TEST_F(StatisticWindow, TheSummaryFollowsTheChosenRecords) {
  AddFive();
  auto w = Open();
  // Marks of 500: 100 %, 20 %, 50 %, 80 %, 60 %: mean 62 %, median 60 %.
  EXPECT_EQ(w->Summary()->Text(), QStringLiteral("Попыток: 5\nПрервано: 1\nСредняя оценка: 62,0%\n"
                                                 "Медиана оценок: 60,0%\n0 0 1 0 0 1 1 0 1 1"));
  w->Summary()->findChild<QComboBox*>("cbxScope")->setCurrentIndex(1);
  Select(*w, {"Григорьев"});
  // Sets the current index as well as the selection before the summary is read.
  w->List()->setCurrentIndex(w->List()->model()->index(w->SelectedRows().front(), 0));
  // Only "Григорьев": 250 of 500 is 50 %, in band 5, and that one attempt was interrupted.
  EXPECT_EQ(w->Summary()->Text(), QStringLiteral("Попыток: 1\nПрервано: 1\nСредняя оценка: 50,0%\n"
                                                 "Медиана оценок: 50,0%\n0 0 0 0 0 1 0 0 0 0"));
  test::TempDir dir;
  ASSERT_TRUE(w->Summary()->SavePng(QString::fromStdString((dir / "s.png").string())));
  // A PNG file's signature has "PNG" in bytes 1 to 3.
  EXPECT_EQ(test::ReadFileBytes(dir / "s.png").substr(1, 3), "PNG");
}

}  // namespace
}  // namespace orv
