/*
 * Builds the test choice dialog over its own TChooseTestModel: an icon list, a read-only info box,
 * Start and Back, and a status label. List rows are created in the model's entry order, so a
 * selected row number is passed straight to model_.Select. After each change ShowSelection takes
 * the Start button's state and the info text from the model. ExecuteChoice refreshes the list when
 * needed, centres the window and runs it modally, and SelectedTest then reads the choice from the
 * model.
 */
#include "session/widgets/ChooseTestFormUnit.h"

#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

#include "model/UtilsUnit.h"
#include "qtsupport/QtText.h"
#include "qtsupport/SuiteStyle.h"
#include "session/SessionTexts.h"

namespace orv {

TfChooseTest::TfChooseTest(QWidget* parent)
    : QDialog(parent),
      lvMain_(new QListWidget(this)),
      mmInfo_(new QPlainTextEdit(this)),
      btnOk_(new QPushButton(this)) {
  using namespace session_texts;
  setObjectName(QStringLiteral("fChooseTest"));
  setWindowTitle(ToQt(kChooseCaption));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);

  lvMain_->setObjectName(QStringLiteral("lvMain"));
  lvMain_->setToolTip(ToQt(kChooseListHint));
  // Icon view in fixed 150×100 cells; Adjust relays the icons out when the list is resized, and
  // Static keeps the user from dragging them.
  lvMain_->setViewMode(QListView::IconMode);
  lvMain_->setIconSize(QSize(48, 48));
  lvMain_->setGridSize(QSize(150, 100));
  lvMain_->setResizeMode(QListView::Adjust);
  lvMain_->setMovement(QListView::Static);
  lvMain_->setWordWrap(true);
  // At most one item can be selected, matching the single index the model takes.
  lvMain_->setSelectionMode(QAbstractItemView::SingleSelection);
  lvMain_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  connect(lvMain_, &QListWidget::itemSelectionChanged, this, &TfChooseTest::lvMainSelectionChange);
  connect(lvMain_, &QListWidget::itemDoubleClicked, this, &TfChooseTest::lvMainDblClick);

  auto* info = new QGroupBox(ToQt(kChooseInfoGroup), this);
  info->setObjectName(QStringLiteral("gbxInfo"));
  mmInfo_->setObjectName(QStringLiteral("mmInfo"));
  mmInfo_->setReadOnly(true);
  mmInfo_->setToolTip(ToQt(kChooseInfoHint));
  mmInfo_->setMaximumHeight(110);
  auto* infoLayout = new QVBoxLayout(info);
  infoLayout->addWidget(mmInfo_);

  btnOk_->setObjectName(QStringLiteral("btnOk"));
  btnOk_->setText(ToQt(kChooseStart));
  btnOk_->setToolTip(ToQt(kChooseStartHint));
  QFont bold = btnOk_->font();
  bold.setBold(true);
  btnOk_->setFont(bold);
  // Start is the default button; Back below turns off autoDefault so that focusing Back does not
  // take Enter from Start.
  btnOk_->setDefault(true);
  auto* back = new QPushButton(ToQt(kChooseBack), this);
  back->setObjectName(QStringLiteral("btnCancel"));
  btnOk_->setIcon(
      ThemeIcon({"media-playback-start", "go-next"}, style()->standardIcon(QStyle::SP_MediaPlay)));
  back->setIcon(ThemeIcon({"go-previous"}, style()->standardIcon(QStyle::SP_ArrowBack)));
  back->setToolTip(ToQt(kChooseBackHint));
  back->setAutoDefault(false);
  // Start closes the dialog directly, since the model already holds the selection from the last
  // selection change.
  connect(btnOk_, &QPushButton::clicked, this, &QDialog::accept);
  connect(back, &QPushButton::clicked, this, &QDialog::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btnOk_);
  buttons->addWidget(back);

  // The status strip: a label across the bottom, as high as its text needs.
  auto* status = new QLabel(ToQt(kChooseStatus), this);
  status->setObjectName(QStringLiteral("sbMain"));
  status->setContentsMargins(4, 4, 4, 4);
  status->setStyleSheet(QStringLiteral("#sbMain { border-top: 1px solid palette(mid); }"));

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(12, 12, 12, 2);
  // Stretch 1 gives the list all spare height; the info box is capped at 110.
  layout->addWidget(lvMain_, 1);
  layout->addWidget(info);
  layout->addLayout(buttons);
  layout->addWidget(status);
  resize(640, 480);
  // The button state and info text match the model from the start.
  ShowSelection();
}

// Items are added in entry order so row i is entry i; the selection is then reset both in the
// model and on screen.
void TfChooseTest::Reload() {
  const QIcon icon = SuiteIcon();
  lvMain_->clear();
  for (const TChoiceEntry& entry : model_.Entries())
    new QListWidgetItem(icon, ToQt(entry.Caption), lvMain_);
  model_.Select(-1);
  ShowSelection();
}

bool TfChooseTest::ExecuteChoice() {
  // The list is rebuilt when its item count differs from the model's entry count, e.g. the first
  // time after the model was filled.
  if (static_cast<std::size_t>(lvMain_->count()) != model_.Entries().size()) Reload();
  // The dialog is centred on the primary screen, and left where it is when there is none.
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->geometry().center() - rect().center());
  lvMain_->setFocus();
  return exec() == QDialog::Accepted;
}

void TfChooseTest::lvMainSelectionChange() {
  const QList<QListWidgetItem*> items = lvMain_->selectedItems();
  // An empty selection is passed as -1.
  model_.Select(items.isEmpty() ? -1 : lvMain_->row(items.first()));
  ShowSelection();
}

void TfChooseTest::lvMainDblClick() {
  // A double click starts only under the same condition that enables Start.
  if (btnOk_->isEnabled()) accept();
}

void TfChooseTest::ShowSelection() {
  btnOk_->setEnabled(model_.StartEnabled());
  // The info text goes through RemoveCR before it is shown.
  mmInfo_->setPlainText(ToQt(RemoveCR(model_.InfoText())));
}

}  // namespace orv
