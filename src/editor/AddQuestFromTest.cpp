/*
 * Runs a two-page dialog that picks one of the offered tests and then a contiguous range of its
 * questions, and copies that range onto the end of the edited test. The dialog owns a test object
 * of its own, opened in a uniquely named folder under tmpDir when one can be made. Next opens the
 * chosen test with the keeper's password and fills the grid. OK stores the outermost selected rows
 * in first_ and last_ and accepts. RunAddQuestFromTest then passes those rows to CopyQuestions,
 * shows progress in the optional wait window and returns whether anything was appended.
 */
#include "editor/AddQuestFromTest.h"

#include <QApplication>
#include <QColor>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPalette>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>

#include "editing/CopyQuestions.h"
#include "editing/TestList.h"
#include "editing/TestListTexts.h"
#include "editor/EditorTexts.h"
#include "editor/PleaseWaitFormUnit.h"
#include "editor/TestListModel.h"
#include "model/Cp1251.h"
#include "model/TestToolsUnit.h"
#include "model/UtilsUnit.h"
#include "qtsupport/Help.h"
#include "qtsupport/QtText.h"
#include "settings/PassKeeperUnit.h"

namespace orv {

namespace {

using namespace orv::literals;
namespace et = editor_texts;
namespace wt = editor_window_texts;

constexpr std::string_view kCaption = "Добавление вопросов из другого теста"_w;
constexpr std::string_view kChooseTest = "Укажите тест для импорта вопросов"_w;
constexpr std::string_view kChooseQuestions = "Укажите импортируемые вопросы"_w;
constexpr std::string_view kNext = "Далее"_w;
constexpr std::string_view kBack = "Назад"_w;
constexpr std::string_view kNumber = "№"_w;
constexpr std::string_view kQuestion = "Вопрос"_w;
// A question of the chosen test that cannot be read: shown so, never with
// another question's text.
constexpr std::string_view kDamaged = "(вопрос не читается: %s)"_w;
// The help topic F1 opens from either page.
constexpr const char* kHelpTopic = "tpEditorEditTest";

// The grid's even rows (the 2nd, 4th, ...) are light grey.
const QColor kAlternateRow(0xE8, 0xE8, 0xE8);

// A question's text on one line of the grid.
QString OneLine(const std::string& text) {
  QString line = ToQt(text);
  // "\r\n" is replaced first so that a Windows line break becomes one space, not two; lone "\n"
  // and "\r" then each become a space.
  line.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
  line.replace(u'\n', u' ');
  line.replace(u'\r', u' ');
  return line;
}

QPushButton* Button(std::string_view text, const char* name, QWidget* parent) {
  auto* b = new QPushButton(ToQt(text), parent);
  b->setObjectName(QString::fromLatin1(name));
  // Auto-default is off, so Enter presses only the button set as default on the current page: Next
  // on the tests, OK on the questions.
  b->setAutoDefault(false);
  return b;
}

QLabel* Title(std::string_view text, const char* name, QWidget* parent) {
  auto* label = new QLabel(ToQt(text), parent);
  label->setObjectName(QString::fromLatin1(name));
  QFont f = label->font();
  f.setBold(true);
  label->setFont(f);
  return label;
}

}  // namespace

TfAddQuestFromTest::TfAddQuestFromTest(const std::vector<TCandidateTest>& candidates,
                                       TPassesKeeper& keeper, const std::string& tmpDir,
                                       QWidget* parent)
    : QDialog(parent), keeper_(keeper), candidates_(candidates) {
  // A folder of its own: the edited test's working folder (the same base)
  // may hold the attachments of the question on screen.
  std::error_code ec;
  // The error_code overload does not throw; a folder that cannot be created shows up as MakeUnique
  // failing below.
  std::filesystem::create_directories(tmpDir, ec);
  // When no unique folder can be made, the test works directly in tmpDir.
  if (base_.MakeUnique(IncludeBackslash(tmpDir), "AQ"))
    test_.SetTempBase(base_.Path());
  else
    test_.SetTempBase(tmpDir);
  test_.ShowDisabled = true;  // numbered as the question editor numbers them
  test_.ExtractAttaches = false;
  test_.CleanTempOnRead = true;

  setObjectName(QStringLiteral("fAddQuestFromTest"));
  setWindowTitle(ToQt(kCaption));
  pages_ = new QStackedWidget(this);
  pages_->setObjectName(QStringLiteral("pcMain"));

  // The tests.
  auto* pgTests = new QWidget(pages_);
  pgTests->setObjectName(QStringLiteral("tsTests"));
  lvTests_ = new QListWidget(pgTests);
  lvTests_->setObjectName(QStringLiteral("lvTests"));
  lvTests_->setViewMode(QListView::IconMode);
  lvTests_->setIconSize(QSize(48, 48));
  lvTests_->setGridSize(QSize(150, 100));
  lvTests_->setMovement(QListView::Static);
  lvTests_->setResizeMode(QListView::Adjust);
  lvTests_->setWordWrap(true);
  lvTests_->setTextElideMode(Qt::ElideRight);
  lvTests_->setSelectionMode(QAbstractItemView::SingleSelection);
  QIcon icons[3];
  MakeStateIcons(icons);
  // Items are added in the order of candidates_, and the list is static, so an item's row is its
  // index in candidates_, which btnNextClick relies on.
  for (const TCandidateTest& c : candidates_) {
    auto* item = new QListWidgetItem(icons[tiOpen], ToQt(c.Caption), lvTests_);
    item->setToolTip(ToQt(c.Caption) + QStringLiteral("\n") + QString::fromStdString(c.FileName));
  }
  btnNext_ = Button(kNext, "btnNext", pgTests);
  btnNext_->setDefault(true);
  auto* btnCancel = Button(wt::kCancel, "btnCancel", pgTests);
  auto* testsButtons = new QHBoxLayout;
  testsButtons->addStretch();
  testsButtons->addWidget(btnNext_);
  testsButtons->addWidget(btnCancel);
  auto* testsLayout = new QVBoxLayout(pgTests);
  testsLayout->setContentsMargins(0, 0, 0, 0);
  testsLayout->addWidget(Title(kChooseTest, "lbTests", pgTests));
  testsLayout->addWidget(lvTests_, 1);
  testsLayout->addLayout(testsButtons);

  // The questions of the chosen test.
  auto* pgQuestions = new QWidget(pages_);
  pgQuestions->setObjectName(QStringLiteral("tsQuestions"));
  sgQuestions_ = new QTableWidget(0, 2, pgQuestions);
  sgQuestions_->setObjectName(QStringLiteral("sgQuestions"));
  sgQuestions_->setHorizontalHeaderLabels({ToQt(kNumber), ToQt(kQuestion)});
  sgQuestions_->verticalHeader()->hide();
  sgQuestions_->setSelectionBehavior(QAbstractItemView::SelectRows);
  // Only one block of rows can be selected, so the range btnOkClick takes is always contiguous.
  sgQuestions_->setSelectionMode(QAbstractItemView::ContiguousSelection);
  sgQuestions_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  sgQuestions_->setWordWrap(false);
  sgQuestions_->setAlternatingRowColors(true);
  // The base and alternate colours are set explicitly, so the grey rows look the same under any
  // style.
  QPalette grid = sgQuestions_->palette();
  grid.setColor(QPalette::Base, Qt::white);
  grid.setColor(QPalette::AlternateBase, kAlternateRow);
  sgQuestions_->setPalette(grid);
  sgQuestions_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  sgQuestions_->horizontalHeader()->setStretchLastSection(true);
  auto* btnBack = Button(kBack, "btnBack", pgQuestions);
  auto* btnOk = Button(wt::kOk, "btnOk", pgQuestions);
  btnOk->setDefault(true);
  auto* btnCancel2 = Button(wt::kCancel, "btnCancel2", pgQuestions);
  auto* questionButtons = new QHBoxLayout;
  questionButtons->addWidget(btnBack);
  questionButtons->addStretch();
  questionButtons->addWidget(btnOk);
  questionButtons->addWidget(btnCancel2);
  auto* questionsLayout = new QVBoxLayout(pgQuestions);
  questionsLayout->setContentsMargins(0, 0, 0, 0);
  questionsLayout->addWidget(Title(kChooseQuestions, "lbQuestions", pgQuestions));
  questionsLayout->addWidget(sgQuestions_, 1);
  questionsLayout->addLayout(questionButtons);

  pages_->addWidget(pgTests);
  pages_->addWidget(pgQuestions);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(pages_);
  resize(560, 400);

  connect(lvTests_, &QListWidget::itemSelectionChanged, this, &TfAddQuestFromTest::UpdateNext);
  // A double click on a test acts as Next.
  connect(lvTests_, &QListWidget::itemDoubleClicked, this, [this] { btnNextClick(); });
  connect(btnNext_, &QPushButton::clicked, this, &TfAddQuestFromTest::btnNextClick);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(btnBack, &QPushButton::clicked, this, &TfAddQuestFromTest::btnBackClick);
  connect(btnOk, &QPushButton::clicked, this, &TfAddQuestFromTest::btnOkClick);
  connect(btnCancel2, &QPushButton::clicked, this, &QDialog::reject);
  auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), this);
  connect(f1, &QShortcut::activated, this, [] { ShowHelp(kHelpTopic); });
  // Nothing is selected yet, so Next starts disabled.
  UpdateNext();
}

bool TfAddQuestFromTest::Run() {
  pages_->setCurrentIndex(0);
  lvTests_->setFocus();
  // A cancelled run leaves both rows at -1.
  first_ = last_ = -1;
  return exec() == QDialog::Accepted;
}

void TfAddQuestFromTest::UpdateNext() {
  btnNext_->setEnabled(!lvTests_->selectedItems().isEmpty());
}

// Only an unmodified Esc on the questions page is caught here; any other key goes to QDialog,
// where Esc rejects the dialog.
void TfAddQuestFromTest::keyPressEvent(QKeyEvent* event) {
  // Esc steps back from the questions; on the tests it cancels.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier &&
      pages_->currentIndex() == 1) {
    btnBackClick();
    return;
  }
  QDialog::keyPressEvent(event);
}

void TfAddQuestFromTest::btnNextClick() {
  const QList<QListWidgetItem*> selected = lvTests_->selectedItems();
  if (selected.isEmpty()) return;
  const TCandidateTest& chosen = candidates_[static_cast<std::size_t>(lvTests_->row(selected[0]))];
  // On a failed open the dialog stays on the tests page and the message names the zip error.
  if (!test_.Open(chosen.FileName, keeper_.GetPassword(chosen.FileName))) {
    QMessageBox::critical(this, ToQt(et::kCaptionFailure),
                          ToQt(FillText(et::kCannotRead, {ZipErrorText(test_.LastError())})));
    return;
  }
  QApplication::setOverrideCursor(Qt::WaitCursor);
  sgQuestions_->clearContents();
  // The grid gets all its rows before reading, so the callback's setItem(index, ...) always finds
  // its row.
  sgQuestions_->setRowCount(test_.QuestCount());
  test_.ReadQuestions(0, test_.QuestCount(), [&](int index, TTestQuestion& q) {
    // The number column is 1-based: the question at index 0 shows "1".
    auto* number = new QTableWidgetItem(QString::number(index + 1));
    number->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    sgQuestions_->setItem(index, 0, number);
    // LastError is checked for each question, so a question that failed to read shows the error
    // text and never the text of the one read before it.
    const QString text = test_.LastError() == zeNone
                             ? OneLine(q.Text)
                             : ToQt(FillText(kDamaged, {ZipErrorText(test_.LastError())}));
    auto* item = new QTableWidgetItem(text);
    item->setToolTip(text);
    sgQuestions_->setItem(index, 1, item);
    return true;
  });
  test_.ClearTemp();
  QApplication::restoreOverrideCursor();
  // The first row is selected, so OK has a range even when the user picks nothing.
  if (sgQuestions_->rowCount() > 0) sgQuestions_->selectRow(0);
  pages_->setCurrentIndex(1);
  sgQuestions_->setFocus();
}

void TfAddQuestFromTest::btnBackClick() {
  pages_->setCurrentIndex(0);
  lvTests_->setFocus();
}

void TfAddQuestFromTest::btnOkClick() {
  // A test without questions has no first row: nothing to confirm.
  if (sgQuestions_->rowCount() == 0 || !sgQuestions_->item(0, 0)) return;
  const QList<QTableWidgetSelectionRange> ranges = sgQuestions_->selectedRanges();
  // With no selection the current row stands for a range of one; with none at all it is -1 and the
  // dialog stays open.
  int first = sgQuestions_->currentRow();
  int last = first;
  // The outermost rows of all the ranges are taken. For a selection of rows 2 to 5, first_ is 2
  // and last_ is 5, which the grid shows as questions 3 to 6.
  if (!ranges.isEmpty()) {
    first = ranges[0].topRow();
    last = ranges[0].bottomRow();
    for (const QTableWidgetSelectionRange& r : ranges) {
      first = std::min(first, r.topRow());
      last = std::max(last, r.bottomRow());
    }
  }
  if (first < 0) return;
  first_ = first;
  last_ = last;
  accept();
}

bool RunAddQuestFromTest(QWidget* parent, const std::vector<TCandidateTest>& candidates,
                         TZipTest& target, TPassesKeeper& keeper, const std::string& tmpDir,
                         TfPleaseWait* wait) {
  // The dialog stays alive until the copy is over, because CopyQuestions reads from the dialog's
  // own test object.
  TfAddQuestFromTest dialog(candidates, keeper, tmpDir, parent);
  if (!dialog.Run()) return false;
  // The dialog is hidden before the copy, so only the wait window is on screen while it runs.
  dialog.hide();
  const TCopyResult r =
      CopyQuestions(dialog.Test(), dialog.FirstRow(), dialog.LastRow(), target, [&](int percent) {
        // Without a wait window the progress is ignored.
        if (!wait) return;
        wait->Show(wt::kWaitFormat, percent);
        // A window just shown is drawn only once the system has mapped it;
        // the user's input waits until the copy is over.
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
      });
  // Input held back while copying is handled here, before the wait window goes.
  QApplication::processEvents();
  if (wait) wait->hide();
  if (!r.Ok()) QMessageBox::critical(parent, ToQt(et::kCaptionFailure), ToQt(CopyResultText(r)));
  // A copy that failed partway but appended some questions still returns true; the error has
  // already been shown.
  return r.Appended > 0;
}

}  // namespace orv
