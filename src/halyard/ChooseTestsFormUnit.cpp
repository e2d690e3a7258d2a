/*
 * Lists the tests of a TOfferedTests model in a checkable tree and saves the choice to a file on
 * OK. The constructor scans the test folder and restores saved checks, then Fill rebuilds the rows
 * from the model. Each row stores its model index under kIndexRole, so handlers find its
 * TOfferedTest again after ReverseOrder. The model holds the state: every change writes Checked
 * into offered_, and Fill reruns after bulk changes. The filling_ flag keeps ItemChanged quiet
 * while code sets rows, and a locked test stays unchecked unless Unlock accepts its password.
 */
#include "halyard/ChooseTestsFormUnit.h"

#include <QAction>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QStatusBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "halyard/HalyardFormTexts.h"
#include "halyard/SmallDialogs.h"
#include "model/UtilsUnit.h"
#include "net/HalyardTexts.h"
#include "qtsupport/Help.h"
#include "qtsupport/QtText.h"
#include "session/SessionTypes.h"

namespace orv {

namespace ht = halyard_texts;

namespace {

// Role under which each row keeps its position in offered_.Items().
constexpr int kIndexRole = Qt::UserRole;

// True for an empty string or one made only of spaces, tabs and line breaks.
bool Blank(const std::string& text) {
  return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

}  // namespace

TfChooseTests::TfChooseTests(const std::string& tmpDir, const std::string& testDir,
                             std::string chosenFile, TOfferedTests::PasswordLookup passwordFor,
                             QWidget* parent)
    : QDialog(parent),
      offered_(tmpDir, std::move(passwordFor)),
      chosenFile_(std::move(chosenFile)) {
  setObjectName(QStringLiteral("fChooseTests"));
  setWindowTitle(ToQt(ht::kChooseCaption));
  auto* layout = new QVBoxLayout(this);
  lvMain_ = new QTreeWidget;
  lvMain_->setObjectName(QStringLiteral("lvMain"));
  lvMain_->setRootIsDecorated(false);
  lvMain_->setHeaderLabels({ToQt(ht::kChooseColumn)});
  lvMain_->header()->setSectionsClickable(true);
  lvMain_->setContextMenuPolicy(Qt::CustomContextMenu);
  layout->addWidget(lvMain_, 3);
  auto* group = new QGroupBox(ToQt(ht::kChooseComment));
  auto* groupLayout = new QVBoxLayout(group);
  mmInfo_ = new QPlainTextEdit;
  mmInfo_->setObjectName(QStringLiteral("mmInfo"));
  mmInfo_->setReadOnly(true);
  groupLayout->addWidget(mmInfo_);
  layout->addWidget(group, 1);
  auto* row = new QHBoxLayout;
  row->addStretch();
  btnOk_ = new QPushButton(ToQt(ht::kOk));
  btnOk_->setObjectName(QStringLiteral("btnOk"));
  btnOk_->setDefault(true);
  auto* cancel = new QPushButton(ToQt(ht::kCancel));
  cancel->setObjectName(QStringLiteral("btnCancel"));
  connect(btnOk_, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  row->addWidget(btnOk_);
  row->addWidget(cancel);
  layout->addLayout(row);
  status_ = new QStatusBar;
  status_->setObjectName(QStringLiteral("sbMain"));
  status_->setSizeGripEnabled(false);
  layout->addWidget(status_);

  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("pmMain"));
  QAction* all = menu->addAction(ToQt(ht::kSelectAll));
  all->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
  all->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  // Adding the action to the dialog makes Ctrl+A work whenever focus is inside the dialog, not
  // only while the menu is open.
  addAction(all);
  QAction* none = menu->addAction(ToQt(ht::kUncheckAll));
  connect(all, &QAction::triggered, this, [this] { CheckAll(true); });
  connect(none, &QAction::triggered, this, [this] { CheckAll(false); });
  connect(lvMain_, &QWidget::customContextMenuRequested, this,
          [this, menu](const QPoint& at) { menu->popup(lvMain_->viewport()->mapToGlobal(at)); });
  // Every header click reverses the stored order and rebuilds, so repeated clicks switch between
  // the two orders.
  connect(lvMain_->header(), &QHeaderView::sectionClicked, this, [this] { ReverseOrder(); });
  connect(lvMain_, &QTreeWidget::itemChanged, this, &TfChooseTests::ItemChanged);
  connect(lvMain_, &QTreeWidget::currentItemChanged, this, &TfChooseTests::ShowComment);
  // The toggled check reaches ItemChanged like a click on the box, so a locked test still asks for
  // its password.
  connect(lvMain_, &QTreeWidget::itemDoubleClicked, this, [](QTreeWidgetItem* item) {
    item->setCheckState(0, item->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
  });
  auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
  connect(help, &QShortcut::activated, this, [] { ShowHelp("tpHalyardChooseTests"); });
  password_ = new TfEnterPass(this);
  resize(520, 460);

  // Scan must come before RestoreChecks, which sets Checked on the scanned items.
  offered_.Scan(testDir);
  offered_.RestoreChecks(chosenFile_);
  Fill();
}

TfChooseTests::~TfChooseTests() = default;

void TfChooseTests::Fill() {
  // Keeps the setCheckState calls below from reaching ItemChanged and writing back into the model.
  filling_ = true;
  lvMain_->clear();
  const auto& items = offered_.Items();
  for (std::size_t i = 0; i < items.size(); ++i) {
    auto* item = new QTreeWidgetItem({ToQt(items[i].Test.Caption)});
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(0, items[i].Checked ? Qt::Checked : Qt::Unchecked);
    item->setData(0, kIndexRole, static_cast<qulonglong>(i));
    lvMain_->addTopLevelItem(item);
  }
  filling_ = false;
  // Selecting the first row shows its comment; with no tests ShowComment shows the hint instead.
  if (lvMain_->topLevelItemCount() > 0) lvMain_->setCurrentItem(lvMain_->topLevelItem(0));
  ShowComment();
  UpdateState();
}

void TfChooseTests::ReverseOrder() {
  // Reverses the model itself, so the indices Fill stores match the new order.
  std::reverse(offered_.Items().begin(), offered_.Items().end());
  Fill();
}

void TfChooseTests::CheckAll(bool checked) {
  // Select all never checks a locked test; uncheck all clears every item.
  for (TOfferedTest& item : offered_.Items()) item.Checked = checked && !item.Locked;
  Fill();
}

void TfChooseTests::ItemChanged(QTreeWidgetItem* item) {
  if (filling_) return;
  const auto index = static_cast<std::size_t>(item->data(0, kIndexRole).toULongLong());
  TOfferedTest& test = offered_.Items().at(index);
  const bool checked = item->checkState(0) == Qt::Checked;
  // Only checking a locked test needs a password; unchecking, or any change to an unlocked test,
  // is stored as it is.
  if (checked && test.Locked) {
    std::string password;
    bool unlocked = false;
    if (password_->Execute(password)) {
      if (offered_.Unlock(index, password)) {
        QMessageBox::information(this, ToQt(ht::kCaptionInformation), ToQt(ht::kPasswordFits));
        unlocked = true;
      } else {
        QMessageBox::critical(this, ToQt(ht::kCaptionErrorShort), ToQt(ht::kPasswordWrong));
      }
    }
    // On cancel or a wrong password the box is reset under filling_, so the reset is not seen as
    // another change and the prompt does not open again.
    if (!unlocked) {
      filling_ = true;
      item->setCheckState(0, Qt::Unchecked);
      filling_ = false;
    }
    test.Checked = unlocked;
    lvMain_->setCurrentItem(item);
    ShowComment();
  } else {
    test.Checked = checked;
  }
  UpdateState();
}

void TfChooseTests::ShowComment() {
  QTreeWidgetItem* item = lvMain_->currentItem();
  if (item == nullptr) {
    mmInfo_->setPlainText(ToQt(ht::kSelectTestHint));
    return;
  }
  const auto index = static_cast<std::size_t>(item->data(0, kIndexRole).toULongLong());
  const std::string& comment = offered_.Items().at(index).Test.Comment;
  // A blank comment is replaced by the no-comment text.
  QString text = ToQt(Blank(comment) ? texts::kNoComment : comment);
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  mmInfo_->setPlainText(text);
}

void TfChooseTests::UpdateState() {
  int checked = 0;
  for (const TOfferedTest& item : offered_.Items()) checked += item.Checked ? 1 : 0;
  // OK needs at least one checked test. With 5 tests and 2 checked, the status shows 5 and 2 and
  // OK is enabled.
  btnOk_->setEnabled(checked > 0);
  status_->showMessage(
      ToQt(FormatText(ht::kTestsCount, static_cast<int>(offered_.Items().size()), checked)));
}

bool TfChooseTests::Execute() {
  // Snapshot of the Checked flags, put back by index if the dialog is cancelled.
  std::vector<bool> before;
  for (const TOfferedTest& item : offered_.Items()) before.push_back(item.Checked);
  Fill();
  if (exec() == QDialog::Accepted) {
    offered_.SaveChecks(chosenFile_);
    return true;
  }
  // Bounded by both sizes, so neither the snapshot nor the list is indexed past its end.
  for (std::size_t i = 0; i < before.size() && i < offered_.Items().size(); ++i)
    offered_.Items()[i].Checked = before[i];
  Fill();
  return false;
}

}  // namespace orv
