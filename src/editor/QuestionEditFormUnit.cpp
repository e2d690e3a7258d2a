/*
 * Builds the test's question editor window on top of a TQuestionEditor, which holds the rows and
 * does every load, save and list change. TfEdit has two pages behind a tab bar. The list page
 * shows the rows through TQuestionsModel and TOnOffDelegate, with search, drag-to-reorder and
 * add/delete/import buttons. The question page loads one question into text, answer rows
 * (TAnswerRow), kind, priority, time and the attachments panel, then saves it back. Each list
 * change calls the editor and then RowsChanged, which resets the model and restores the selection.
 * RunQuestionEditor runs a session: Begin, exec, then Finish or Cancel.
 */
#include "editor/QuestionEditFormUnit.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabBar>
#include <QTableView>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "editing/TestProperties.h"
#include "editor/AttachPanel.h"
#include "editor/PleaseWaitFormUnit.h"
#include "editor/QuestionDialogs.h"
#include "editor/QuestionEditTexts.h"
#include "model/TestTypes.h"
#include "model/TestUnit.h"
#include "model/UtilsUnit.h"
#include "qtsupport/Help.h"
#include "qtsupport/QtText.h"
#include "settings/GlobalOptionsUnit.h"

namespace orv {

namespace et = question_edit_texts;
namespace qt = qedit_texts;
using namespace orv::literals;

namespace {

// Caps the answer-count spinner and SetAnswerCount; longer answer lists are cut to this on load.
constexpr int kMostAnswers = 254;
const QColor kOnText(0, 128, 0);
const QColor kOnBack(Qt::white);
const QColor kOffText(200, 0, 0);
const QColor kOffBack(255, 210, 215);
const QColor kDragBack(255, 255, 190);
const QColor kDamagedText(128, 128, 128);
// Carries a row's Enabled flag to TOnOffDelegate. data() returns it only for real rows, so the
// blank row of an empty list gets default painting.
constexpr int kOnOffRole = Qt::UserRole + 1;

// Question files keep CR LF line ends. Removing every '\r' gives the '\n'-only text the widgets
// use, and ToFileText reverses it: "a\r\nb" becomes "a\nb" and then "a\r\nb" again. A lone '\r'
// does not survive the round trip.
QString FromFileText(const std::string& cp1251) {
  return ToQt(cp1251).remove(u'\r');
}

std::string ToFileText(const QString& text) {
  QString crlf = text;
  crlf.replace(u'\n', QStringLiteral("\r\n"));
  return FromQt(crlf);
}

// Auto-default is off so a focused button does not take Return; TfEdit::keyPressEvent gives Return
// its own meaning on the list page.
QPushButton* Button(QWidget* parent, const char* name, std::string_view text,
                    std::string_view hint = {}) {
  auto* b = new QPushButton(ToQt(text), parent);
  b->setObjectName(QLatin1String(name));
  b->setAutoDefault(false);
  if (!hint.empty()) b->setToolTip(ToQt(hint));
  return b;
}

QLabel* Label(QWidget* parent, const char* name, std::string_view text) {
  auto* l = new QLabel(ToQt(text), parent);
  l->setObjectName(QLatin1String(name));
  return l;
}

}  // namespace

// The question list: number, on/off mark, text; one blank row for an empty
// list.
class TQuestionsModel : public QAbstractTableModel {
 public:
  TQuestionsModel(TQuestionEditor& editor, QObject* parent)
      : QAbstractTableModel(parent), editor_(editor) {}

  // There is at least one row, so an empty test still shows a blank line. data() returns nothing
  // for a row at or past Count(), and callers check the row against Count() before using it.
  int rowCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : std::max(editor_.Count(), 1);
  }
  int columnCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : 3;
  }

  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || index.row() >= editor_.Count()) return {};
    const TQuestionRow& row = editor_.Rows()[static_cast<std::size_t>(index.row())];
    switch (role) {
      case Qt::DisplayRole:
        // Column 0 shows the 1-based number, and column 2 shows the text on one line with line
        // breaks as spaces; the full text goes into the tooltip. Column 1 has no display text
        // because the delegate draws it from kOnOffRole.
        if (index.column() == 0) return index.row() + 1;
        if (index.column() == 2) return FromFileText(row.Text).replace(u'\n', u' ');
        return {};
      case Qt::ToolTipRole: return index.column() == 2 ? FromFileText(row.Text) : QVariant();
      case kOnOffRole: return row.Enabled;
      case Qt::BackgroundRole:
        if (index.column() == 0) return {};
        // The row being dragged gets the drag colour over its on/off colour; the number column
        // keeps the view's default background.
        if (index.row() == dragRow_) return kDragBack;
        return row.Enabled ? kOnBack : kOffBack;
      case Qt::ForegroundRole:
        if (row.Damaged && index.column() == 2) return kDamagedText;
        return {};
      case Qt::TextAlignmentRole:
        if (index.column() == 0) return int(Qt::AlignCenter);
        return {};
      default: return {};
    }
  }

  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    // `section` is taken as 0..2, matching columnCount's 3.
    static const std::string_view kTitles[] = {et::kColNumber, et::kColOnOff, et::kColQuestion};
    return ToQt(kTitles[section]);
  }

  // The model keeps no rows of its own and reads editor_ on every call, so resetting it after any
  // editor change makes the view re-read everything.
  void Reset() {
    beginResetModel();
    endResetModel();
  }
  void SetDragRow(int row) {
    dragRow_ = row;
    // Every cell is refreshed because the row that was highlighted before is not remembered.
    if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, 2));
  }

 private:
  TQuestionEditor& editor_;
  int dragRow_ = -1;
};

// Draws a large tick or cross instead of text. The fill comes from the model's background so the
// drag highlight shows here too, and selection is drawn as a frame instead of a fill. Cells
// without a mark get the default painting.
void TOnOffDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                           const QModelIndex& index) const {
  const QVariant mark = index.data(kOnOffRole);
  if (!mark.isValid()) {
    QStyledItemDelegate::paint(painter, option, index);
    return;
  }
  const bool on = mark.toBool();
  const QVariant back = index.data(Qt::BackgroundRole);
  painter->save();
  painter->fillRect(option.rect, back.isValid() ? back.value<QColor>() : (on ? kOnBack : kOffBack));
  QFont font = option.font;
  font.setPointSize(16);
  painter->setFont(font);
  painter->setPen(on ? kOnText : kOffText);
  painter->drawText(option.rect, Qt::AlignCenter,
                    on ? QStringLiteral("\u2714") : QStringLiteral("\u2718"));
  if (option.state & QStyle::State_Selected) {
    painter->setPen(QPen(option.palette.highlight().color(), 2));
    painter->drawRect(option.rect.adjusted(1, 1, -1, -1));
  }
  painter->restore();
}

// The row is made tall enough for the 16-point mark plus 4 pixels, whatever the base hint says.
QSize TOnOffDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QFont font = option.font;
  font.setPointSize(16);
  const QSize base = QStyledItemDelegate::sizeHint(option, index);
  return {base.width(), std::max(base.height(), QFontMetrics(font).height() + 4)};
}

// One answer line: number, text, synonyms button, value slider and value label. Text and slider
// changes are both reported as Changed, and the synonyms button reports the row itself so TfEdit
// knows which answer to edit.
TAnswerRow::TAnswerRow(int number, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("frAnswer%1").arg(number));
  lbNumber_ = new QLabel(QString::number(number), this);
  lbNumber_->setObjectName(QStringLiteral("lbNumber"));
  lbNumber_->setMinimumWidth(20);
  mText_ = new QPlainTextEdit(this);
  mText_->setObjectName(QStringLiteral("mAnswer"));
  mText_->setFixedHeight(50);
  mText_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  mText_->setTabChangesFocus(true);
  btnSynonyms_ = new QToolButton(this);
  btnSynonyms_->setText(QStringLiteral("..."));
  btnSynonyms_->setObjectName(QStringLiteral("btnSynonyms"));
  btnSynonyms_->setFixedSize(30, 50);
  btnSynonyms_->setToolTip(ToQt(et::kSynonymsHint));
  trbValue_ = new QSlider(Qt::Horizontal, this);
  trbValue_->setObjectName(QStringLiteral("trbValue"));
  trbValue_->setFixedSize(109, 50);
  trbValue_->setTickPosition(QSlider::TicksBelow);
  trbValue_->setPageStep(1);
  lbValue_ = new QLabel(QStringLiteral("0"), this);
  lbValue_->setObjectName(QStringLiteral("lbValue"));
  // Sized for a four-character value such as "-100", so the row does not shift as the value
  // changes.
  lbValue_->setMinimumWidth(
      QFontMetrics(lbValue_->font()).horizontalAdvance(QStringLiteral("-100")));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(4, 5, 4, 5);
  layout->addWidget(lbNumber_);
  layout->addWidget(mText_, 1);
  layout->addWidget(btnSynonyms_);
  layout->addWidget(trbValue_);
  layout->addWidget(lbValue_);
  connect(mText_, &QPlainTextEdit::textChanged, this, &TAnswerRow::Changed);
  // The label follows the slider, and the change also counts as an edit.
  connect(trbValue_, &QSlider::valueChanged, this, [this](int v) {
    lbValue_->setText(QString::number(v));
    emit Changed();
  });
  connect(btnSynonyms_, &QToolButton::clicked, this, [this] { emit SynonymsClicked(this); });
}

std::string TAnswerRow::AnswerText() const {
  return ToFileText(mText_->toPlainText());
}

void TAnswerRow::SetAnswerText(const std::string& text) {
  mText_->setPlainText(FromFileText(text));
}

// The pages are built before the dialogs and before RowsChanged, because RowsChanged and
// UpdateButtons use widgets from both pages.
TfEdit::TfEdit(TQuestionEditor& editor, TGlobalOptions& options, QWidget* parent)
    : QDialog(parent), editor_(editor), options_(options) {
  setObjectName(QStringLiteral("fEdit"));
  setWindowTitle(ToQt(et::kEditTest));
  setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
  tabs_ = new QTabBar(this);
  tabs_->setObjectName(QStringLiteral("tabPages"));
  tabs_->addTab(ToQt(et::kPageList));
  tabs_->addTab(ToQt(et::kPageQuestion));
  tabs_->setFocusPolicy(Qt::NoFocus);
  pages_ = new QStackedWidget(this);
  auto* listPage = new QWidget(pages_);
  listPage->setObjectName(QStringLiteral("tsQuestions"));
  auto* questionPage = new QWidget(pages_);
  questionPage->setObjectName(QStringLiteral("tsEditQuestion"));
  pages_->addWidget(listPage);
  pages_->addWidget(questionPage);
  MakeListPage(listPage);
  MakeQuestionPage(questionPage);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tabs_);
  layout->addWidget(pages_, 1);
  // A tab click is taken as a request and handled by TabRequested, which may refuse it.
  connect(tabs_, &QTabBar::currentChanged, this, &TfEdit::TabRequested);

  // Both dialogs are created once and reused for every call.
  sinonims_ = new TfSinonims(this);
  newQuestion_ = new TfNewQuestion(this);
  RowsChanged();
  if (editor_.Count() > 0) SelectRow(0);
  ShowPage(0);
}

TfEdit::~TfEdit() = default;

void TfEdit::MakeListPage(QWidget* page) {
  sgQuestions_ = new QTableView(page);
  sgQuestions_->setObjectName(QStringLiteral("sgQuestions"));
  model_ = new TQuestionsModel(editor_, this);
  sgQuestions_->setModel(model_);
  sgQuestions_->setItemDelegateForColumn(1, new TOnOffDelegate(sgQuestions_));
  sgQuestions_->setSelectionBehavior(QAbstractItemView::SelectRows);
  sgQuestions_->setSelectionMode(QAbstractItemView::SingleSelection);
  sgQuestions_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  sgQuestions_->verticalHeader()->hide();
  // Rows are at least 30 pixels tall, so the 16-point on/off mark fits.
  sgQuestions_->verticalHeader()->setDefaultSectionSize(
      std::max(sgQuestions_->verticalHeader()->defaultSectionSize(), 30));
  sgQuestions_->setWordWrap(false);
  // The viewport filter does drag-to-reorder. With mouse tracking, moves also arrive with no
  // button held; the filter ignores those because no drag row is set.
  sgQuestions_->viewport()->installEventFilter(this);
  sgQuestions_->viewport()->setMouseTracking(true);
  // A double click on the on/off column toggles the question, and anywhere else opens it. The
  // blank row of an empty list is ignored.
  connect(sgQuestions_, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
    if (index.row() >= editor_.Count()) return;
    if (index.column() == 1)
      SwitchQuestion(index.row());
    else
      EditQuestion();
  });

  gbSearch_ = new QGroupBox(ToQt(et::kSearchGroup), page);
  gbSearch_->setObjectName(QStringLiteral("gbSearch"));
  auto* lbSearch = Label(gbSearch_, "lbSearch", et::kSearchFor);
  eSearch_ = new QLineEdit(gbSearch_);
  eSearch_->setObjectName(QStringLiteral("eSearch"));
  lbSearch->setBuddy(eSearch_);
  btnFind_ = Button(gbSearch_, "btnFind", et::kSearch);
  pbSearch_ = new QProgressBar(gbSearch_);
  pbSearch_->setObjectName(QStringLiteral("pbSearch"));
  pbSearch_->setRange(0, 100);
  pbSearch_->hide();
  sgResults_ = new QTableWidget(0, 2, gbSearch_);
  sgResults_->setObjectName(QStringLiteral("sgResults"));
  sgResults_->setHorizontalHeaderLabels({ToQt(et::kColNumber), ToQt(et::kColQuestion)});
  sgResults_->verticalHeader()->hide();
  sgResults_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  sgResults_->setSelectionBehavior(QAbstractItemView::SelectRows);
  sgResults_->setSelectionMode(QAbstractItemView::SingleSelection);
  sgResults_->horizontalHeader()->setStretchLastSection(true);
  sgResults_->setColumnWidth(0, 30);
  sgResults_->setMinimumHeight(90);
  connect(btnFind_, &QPushButton::clicked, this, &TfEdit::RunSearch);
  connect(eSearch_, &QLineEdit::returnPressed, this, &TfEdit::RunSearch);
  // Column 0 of a result holds the 1-based question number, so 1 is subtracted to select that row
  // in the list.
  connect(sgResults_, &QTableWidget::currentCellChanged, this, [this](int row) {
    if (row < 0 || !sgResults_->item(row, 0)) return;
    SelectRow(sgResults_->item(row, 0)->text().toInt() - 1);
  });
  auto* search = new QGridLayout(gbSearch_);
  search->addWidget(lbSearch, 0, 0);
  search->addWidget(eSearch_, 0, 1);
  // btnFind_ and pbSearch_ share one grid cell; RunSearch shows one and hides the other.
  search->addWidget(btnFind_, 0, 2);
  search->addWidget(pbSearch_, 0, 2);
  search->addWidget(sgResults_, 1, 0, 1, 3);
  search->setColumnStretch(1, 1);

  splitter_ = new QSplitter(Qt::Vertical, page);
  splitter_->setObjectName(QStringLiteral("splSearch"));
  splitter_->addWidget(sgQuestions_);
  splitter_->addWidget(gbSearch_);
  splitter_->setStretchFactor(0, 3);
  splitter_->setStretchFactor(1, 1);
  splitter_->setChildrenCollapsible(false);
  // The search group stays hidden until btnSearch_ is toggled on.
  gbSearch_->hide();

  auto* lbHint = Label(page, "lbHint", et::kDragHint);
  lbHint->setWordWrap(true);

  btnAdd_ = Button(page, "btnAdd", et::kAdd, et::kHintAdd);
  btnEdit_ = Button(page, "btnEdit", et::kEdit, et::kHintEdit);
  btnDelete_ = Button(page, "btnDelete", et::kDelete, et::kHintDelete);
  btnFromTest_ = Button(page, "btnFromTest", et::kFromTest, et::kHintFromTest);
  btnSearch_ = Button(page, "btnSearch", et::kSearch);
  btnSearch_->setCheckable(true);
  btnOk_ = Button(page, "btnOk", et::kOk, et::kHintOk);
  btnCancel_ = Button(page, "btnCancel", et::kCancel, et::kHintCancel);
  btnApply_ = Button(page, "btnApply", et::kApply, et::kHintApply);
  connect(btnAdd_, &QPushButton::clicked, this, &TfEdit::AddQuestion);
  connect(btnEdit_, &QPushButton::clicked, this, &TfEdit::EditQuestion);
  connect(btnDelete_, &QPushButton::clicked, this, &TfEdit::DeleteQuestion);
  connect(btnFromTest_, &QPushButton::clicked, this, &TfEdit::AddFromOtherTest);
  connect(btnSearch_, &QPushButton::toggled, this, [this](bool on) {
    gbSearch_->setVisible(on);
    if (on) eSearch_->setFocus();
  });
  connect(btnOk_, &QPushButton::clicked, this, &TfEdit::accept);
  connect(btnCancel_, &QPushButton::clicked, this, &TfEdit::reject);
  connect(btnApply_, &QPushButton::clicked, this, &TfEdit::ApplyChanges);

  auto* buttons = new QVBoxLayout;
  for (QPushButton* b : {btnAdd_, btnEdit_, btnDelete_, btnFromTest_, btnSearch_})
    buttons->addWidget(b);
  buttons->addStretch(1);
  for (QPushButton* b : {btnOk_, btnCancel_, btnApply_}) buttons->addWidget(b);
  auto* left = new QVBoxLayout;
  left->addWidget(splitter_, 1);
  left->addWidget(lbHint);
  auto* layout = new QHBoxLayout(page);
  layout->addLayout(left, 1);
  layout->addLayout(buttons);
}

void TfEdit::MakeQuestionPage(QWidget* page) {
  auto* lbQuestion = Label(page, "lbQuestion", et::kQuestionText);
  mQuestion_ = new QPlainTextEdit(page);
  mQuestion_->setObjectName(QStringLiteral("mQuestion"));
  mQuestion_->setTabChangesFocus(true);
  lbQuestion->setBuddy(mQuestion_);
  connect(mQuestion_, &QPlainTextEdit::textChanged, this, &TfEdit::MarkChanged);

  auto* gbAnswers = new QGroupBox(ToQt(et::kAnswersGroup), page);
  gbAnswers->setObjectName(QStringLiteral("gbAnswers"));
  auto* lbAnswers = Label(gbAnswers, "lbAnswers", et::kAnswersHeading);
  lbValueHeading_ = Label(gbAnswers, "lbValueHeading", et::kValueHeading);
  {
    // Room for every heading the kinds give it.
    const QFontMetrics metrics(lbValueHeading_->font());
    int width = 0;
    for (std::string_view text : {et::kValueHeading, qt::kHeadingPriority, qt::kHeadingOrder})
      width = std::max(width, metrics.horizontalAdvance(ToQt(text)));
    lbValueHeading_->setMinimumWidth(width + 4);
  }
  auto* lbCount = Label(gbAnswers, "lbAnswersCount", et::kAnswerCount);
  udAnswersCount_ = new QSpinBox(gbAnswers);
  udAnswersCount_->setObjectName(QStringLiteral("udAnswersCount"));
  udAnswersCount_->setRange(0, kMostAnswers);
  udAnswersCount_->setToolTip(ToQt(et::kAnswerCountHint));
  lbCount->setBuddy(udAnswersCount_);
  // Each change rebuilds the answer rows to the new count. While a question is loading,
  // MarkChanged does nothing because loading_ is set.
  connect(udAnswersCount_, &QSpinBox::valueChanged, this, [this](int n) {
    SetAnswerCount(n);
    MarkChanged();
  });
  sbAnswers_ = new QScrollArea(gbAnswers);
  sbAnswers_->setObjectName(QStringLiteral("sbAnswers"));
  sbAnswers_->setWidgetResizable(true);
  frAnswers_ = new QWidget(sbAnswers_);
  frAnswers_->setObjectName(QStringLiteral("frAnswers"));
  answersLayout_ = new QVBoxLayout(frAnswers_);
  answersLayout_->setContentsMargins(0, 5, 0, 5);
  answersLayout_->setSpacing(0);
  answersLayout_->addStretch(1);
  sbAnswers_->setWidget(frAnswers_);
  auto* heads = new QHBoxLayout;
  heads->addWidget(lbAnswers);
  heads->addStretch(1);
  heads->addWidget(lbValueHeading_);
  auto* count = new QHBoxLayout;
  count->addWidget(lbCount);
  count->addWidget(udAnswersCount_);
  count->addStretch(1);
  auto* answers = new QVBoxLayout(gbAnswers);
  answers->addLayout(heads);
  answers->addWidget(sbAnswers_, 1);
  answers->addLayout(count);

  auto* lbType = Label(page, "lbType", et::kQuestType);
  cbxType_ = new QComboBox(page);
  cbxType_->setObjectName(QStringLiteral("cbxType"));
  // The combo index is used as the kind number directly: in FieldsQuestion, ApplyKindRules,
  // SetAnswerCount and the load.
  for (int kind = qtSingle; kind <= qtSequence; ++kind)
    cbxType_->addItem(ToQt(QuestTypeCaption(static_cast<std::uint8_t>(kind))));
  lbType->setBuddy(cbxType_);
  connect(cbxType_, &QComboBox::currentIndexChanged, this, [this] {
    ApplyKindRules();
    MarkChanged();
  });

  auto* lbPriorityHead = Label(page, "lbPriorityHead", et::kPriority);
  trbPriority_ = new QSlider(Qt::Horizontal, page);
  trbPriority_->setObjectName(QStringLiteral("trbPriority"));
  // Priority runs 1..10, one step per page key.
  trbPriority_->setRange(1, 10);
  trbPriority_->setPageStep(1);
  trbPriority_->setTickPosition(QSlider::TicksBelow);
  lbPriority_ = Label(page, "lbPriority", "1");
  lbPriority_->setMinimumWidth(
      QFontMetrics(lbPriority_->font()).horizontalAdvance(QStringLiteral("100")));
  connect(trbPriority_, &QSlider::valueChanged, this, [this] {
    UpdateLabels();
    MarkChanged();
  });

  auto* lbTimeHead = Label(page, "lbTimeHead", et::kTimeLimit);
  trbTime_ = new QSlider(Qt::Horizontal, page);
  trbTime_->setObjectName(QStringLiteral("trbTime"));
  // The limit is in seconds, 0..180, where 0 means no limit; lbTime_ is sized for the longest
  // formatted value.
  trbTime_->setRange(0, 180);
  trbTime_->setPageStep(10);
  trbTime_->setTickInterval(5);
  trbTime_->setTickPosition(QSlider::TicksBelow);
  lbTime_ = Label(page, "lbTime", et::kNoLimit);
  lbTime_->setMinimumWidth(QFontMetrics(lbTime_->font()).horizontalAdvance(ToQt("3 мин 00 сек"_w)));
  connect(trbTime_, &QSlider::valueChanged, this, [this] {
    UpdateLabels();
    MarkChanged();
  });

  auto* gbAttach = new QGroupBox(ToQt(et::kAttachGroup), page);
  gbAttach->setObjectName(QStringLiteral("gbAttach"));
  frAttaches_ = new TfrAttaches(gbAttach);
  frAttaches_->setObjectName(QStringLiteral("frAttaches"));
  auto* attach = new QVBoxLayout(gbAttach);
  attach->addWidget(frAttaches_);
  connect(frAttaches_, &TfrAttaches::Changed, this, &TfEdit::MarkChanged);

  btnSave_ = Button(page, "btnSave", et::kSave, et::kSaveHint);
  btnBack_ = Button(page, "btnBack", et::kBack, et::kBackHint);
  // The lambdas drop the bool results, which only the key and close paths use.
  connect(btnSave_, &QPushButton::clicked, this, [this] { SaveQuestion(); });
  connect(btnBack_, &QPushButton::clicked, this, [this] { LeaveQuestion(); });

  auto* side = new QGridLayout;
  side->addWidget(lbType, 0, 0, 1, 2);
  side->addWidget(cbxType_, 1, 0, 1, 2);
  side->addWidget(lbPriorityHead, 2, 0, 1, 2);
  side->addWidget(trbPriority_, 3, 0);
  side->addWidget(lbPriority_, 3, 1);
  side->addWidget(lbTimeHead, 4, 0, 1, 2);
  side->addWidget(trbTime_, 5, 0);
  side->addWidget(lbTime_, 5, 1);
  side->addWidget(gbAttach, 6, 0, 1, 2);
  side->setRowStretch(6, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btnSave_);
  buttons->addWidget(btnBack_);
  side->addLayout(buttons, 7, 0, 1, 2);

  auto* left = new QVBoxLayout;
  left->addWidget(lbQuestion);
  left->addWidget(mQuestion_, 1);
  left->addWidget(gbAnswers, 3);
  auto* layout = new QHBoxLayout(page);
  layout->addLayout(left, 3);
  layout->addLayout(side, 2);
}

bool TfEdit::OnQuestionPage() const {
  return pages_->currentIndex() == 1;
}

// Tab signals are blocked so that setting the tab here does not call TabRequested again.
void TfEdit::ShowPage(int page) {
  pages_->setCurrentIndex(page);
  tabs_->blockSignals(true);
  tabs_->setCurrentIndex(page);
  tabs_->blockSignals(false);
  if (page == 0)
    sgQuestions_->setFocus();
  else
    mQuestion_->setFocus();
}

// Example: on the list, clicking the question tab first snaps the tab back to the list, then calls
// EditQuestion. EditQuestion moves to page 1 only if the load succeeds. Likewise, a cancelled
// LeaveQuestion leaves the question tab shown.
void TfEdit::TabRequested(int index) {
  // The tabs are not switched directly: asking for a page is its command.
  ShowPage(pages_->currentIndex());
  if (index == 1 && !OnQuestionPage())
    EditQuestion();
  else if (index == 0 && OnQuestionPage())
    LeaveQuestion();
}

// Gives -1 when there is no current cell or the current row is the blank row of an empty list.
int TfEdit::CurrentRow() const {
  const QModelIndex current = sgQuestions_->currentIndex();
  if (!current.isValid() || current.row() >= editor_.Count()) return -1;
  return current.row();
}

void TfEdit::SelectRow(int row) {
  if (row < 0 || row >= editor_.Count()) return;
  sgQuestions_->setCurrentIndex(model_->index(row, 2));
  sgQuestions_->selectRow(row);
  sgQuestions_->scrollTo(model_->index(row, 2));
}

// The row is read before the reset, because the reset clears the current index; it is then clamped
// to the new count. Deleting row 9 of 10 leaves 9 rows, and row 8 is reselected. With no rows
// left, min gives -1, which SelectRow ignores.
void TfEdit::RowsChanged() {
  const int row = CurrentRow();
  model_->Reset();
  if (row >= 0) SelectRow(std::min(row, editor_.Count() - 1));
  UpdateButtons();
}

void TfEdit::UpdateButtons() {
  const bool any = editor_.Count() > 0;
  btnEdit_->setEnabled(any);
  btnDelete_->setEnabled(any);
  btnApply_->setEnabled(editor_.ApplyEnabled());
  // Save is enabled only after an edit on the question page.
  btnSave_->setEnabled(changed_);
}

void TfEdit::ClearSearch() {
  sgResults_->setRowCount(0);
}

// Successful outcomes show nothing, so callers pass every outcome here without checking it first.
void TfEdit::Tell(const TEditOutcome& outcome) {
  if (outcome.Ok()) return;
  QMessageBox::critical(this, ToQt(outcome.Caption), ToQt(outcome.Message));
}

void TfEdit::AddQuestion() {
  if (OnQuestionPage()) return;
  // options_.EditNow is passed by reference, so the checkbox state is kept in the options even
  // when the dialog is cancelled.
  if (!newQuestion_->Run(editor_.Count(), options_.EditNow)) return;
  const int position = newQuestion_->Position();
  const TEditOutcome added = editor_.Add(NewQuestion(newQuestion_->Text(), options_), position);
  // The list is refreshed before the outcome is checked, so it shows the editor's rows whether or
  // not the add succeeded.
  RowsChanged();
  if (!added.Ok()) {
    Tell(added);
    return;
  }
  // Position() is 0-based, like the model's rows.
  SelectRow(position);
  ClearSearch();
  if (options_.EditNow) EditQuestion();
}

void TfEdit::EditQuestion() {
  if (OnQuestionPage()) return;
  const int row = CurrentRow();
  if (row < 0) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  TTestQuestion q;
  const TEditOutcome loaded = editor_.Load(row, q);
  QApplication::restoreOverrideCursor();
  if (!loaded.Ok()) {
    // After a failed load, the list is re-read and the row reselected before the message, so it
    // shows the editor's rows as they now stand.
    model_->Reset();
    SelectRow(row);
    Tell(loaded);
    return;
  }
  // While loading_ is set, the field signals below do not mark the question as changed.
  loading_ = true;
  question_ = q;
  editedRow_ = row;
  mQuestion_->setPlainText(FromFileText(q.Text));
  // Kinds above qtSequence are shown as qtSequence.
  cbxType_->setCurrentIndex(std::min<int>(q.QuestType, qtSequence));
  trbPriority_->setValue(q.Priority);
  trbTime_->setValue(q.TimeLimit);
  // Clearing to 0 first means every row is rebuilt for the kind just set in cbxType_, with that
  // kind's slider range and value 0.
  SetAnswerCount(0);
  SetAnswerCount(static_cast<int>(std::min<std::size_t>(q.Answers.size(), kMostAnswers)));
  // The rows already match this count, so the spinner's own change handler does not resize them.
  udAnswersCount_->setValue(static_cast<int>(answerRows_.size()));
  // Ranges are applied before the stored values are set, so a value is not clamped to the previous
  // kind's range.
  ApplyKindRules();
  for (std::size_t i = 0; i < answerRows_.size(); ++i) {
    answerRows_[i]->SetAnswerText(q.Answers[i].Text);
    answerRows_[i]->Slider()->setValue(q.Answers[i].Prior);
  }
  UpdateLabels();
  frAttaches_->Clear();
  frAttaches_->SetWorkFolder(editor_.WorkFolder());
  frAttaches_->SetAnswerCount(static_cast<int>(answerRows_.size()));
  frAttaches_->AllowAnswerAttachments(KindRule(q.QuestType, 0).AnswerAttaches);
  frAttaches_->SetQuestionAttachment(q.AttachFile, q.Attach);
  for (std::size_t i = 0; i < answerRows_.size(); ++i)
    frAttaches_->SetAnswerAttachment(static_cast<int>(i), q.Answers[i].AttachFile,
                                     q.Answers[i].Attach);
  // loading_ is cleared before changed_ is reset, so the page opens with Save disabled.
  loading_ = false;
  changed_ = false;
  UpdateButtons();
  ShowPage(1);
}

void TfEdit::MarkChanged() {
  if (loading_) return;
  changed_ = true;
  btnSave_->setEnabled(true);
}

void TfEdit::UpdateLabels() {
  lbPriority_->setText(QString::number(trbPriority_->value()));
  const int t = trbTime_->value();
  lbTime_->setText(t == 0 ? ToQt(et::kNoLimit) : ToQt(FormatSeconds(t, false)));
}

// Rows are removed from the end or appended. New rows take their slider range and synonyms button
// from the rule for the target count. For qtSequence, whose rule gets the count, the rows kept are
// re-ranged as well.
void TfEdit::SetAnswerCount(int count) {
  if (count < 0) return;
  count = std::min(count, kMostAnswers);
  const TKindRule rule = KindRule(cbxType_->currentIndex(), count);
  while (static_cast<int>(answerRows_.size()) > count) {
    // Deleting the row widget also drops its connections to this dialog.
    delete answerRows_.back();
    answerRows_.pop_back();
  }
  while (static_cast<int>(answerRows_.size()) < count) {
    auto* row = new TAnswerRow(static_cast<int>(answerRows_.size()) + 1, frAnswers_);
    row->Slider()->setRange(rule.Min, rule.Max);
    row->Slider()->setValue(0);
    row->ValueLabel()->setText(QStringLiteral("0"));
    row->SynonymsButton()->setVisible(rule.Synonyms);
    // Rows go in before the trailing stretch, so they stack at the top of the scroll area.
    answersLayout_->insertWidget(answersLayout_->count() - 1, row);
    connect(row, &TAnswerRow::Changed, this, &TfEdit::MarkChanged);
    connect(row, &TAnswerRow::SynonymsClicked, this, &TfEdit::EditSynonyms);
    answerRows_.push_back(row);
  }
  frAttaches_->SetAnswerCount(count);
  if (cbxType_->currentIndex() == qtSequence) ApplyKindRules();
}

// Sets the heading, the synonyms buttons, the slider ranges and the answer attachments for the
// current kind. A slider clamps its value to the new range, so each label is read back from the
// slider afterwards.
void TfEdit::ApplyKindRules() {
  const int kind = cbxType_->currentIndex();
  const TKindRule rule = KindRule(kind, static_cast<int>(answerRows_.size()));
  lbValueHeading_->setText(ToQt(rule.Heading));
  for (TAnswerRow* row : answerRows_) {
    row->SynonymsButton()->setVisible(rule.Synonyms);
    row->Slider()->setRange(rule.Min, rule.Max);
    row->ValueLabel()->setText(QString::number(row->Slider()->value()));
  }
  frAttaches_->AllowAnswerAttachments(rule.AnswerAttaches);
}

// SetAnswerText fires textChanged, which marks the question changed through the row's Changed
// signal.
void TfEdit::EditSynonyms(TAnswerRow* row) {
  std::string text = row->AnswerText();
  if (!sinonims_->Run(text)) return;
  row->SetAnswerText(text);
}

// Starts from the loaded question_, so fields the page does not edit are kept. The resize drops
// answers past the row count and default-constructs any new ones.
TTestQuestion TfEdit::FieldsQuestion() {
  TTestQuestion q = question_;
  q.QuestType = static_cast<std::uint8_t>(cbxType_->currentIndex());
  q.Priority = static_cast<std::uint8_t>(trbPriority_->value());
  q.TimeLimit = static_cast<std::uint16_t>(trbTime_->value());
  q.Text = ToFileText(mQuestion_->toPlainText());
  q.Answers.resize(answerRows_.size());
  for (std::size_t i = 0; i < answerRows_.size(); ++i) {
    q.Answers[i].Text = answerRows_[i]->AnswerText();
    q.Answers[i].Prior = static_cast<std::int8_t>(answerRows_[i]->Slider()->value());
  }
  return q;
}

// Steps run in order: the optional check, then the attachments, stopping at the first failure,
// then the editor's save, then the return to the list. A failure at any step keeps the page open
// and returns false.
bool TfEdit::SaveQuestion() {
  if (!OnQuestionPage() || editedRow_ < 0) return false;
  TTestQuestion q = FieldsQuestion();
  // The checks come before anything is written.
  if (options_.CheckErrors) {
    if (const std::string fault = CheckQuestion(q); !fault.empty()) {
      Tell(TEditOutcome{fault, std::string(qt::kCaptionError)});
      return false;
    }
  }
  QApplication::setOverrideCursor(Qt::WaitCursor);
  std::string error;
  TAttachValue value;
  bool ok = frAttaches_->QuestionAttachment(true, value, error);
  if (ok) {
    q.AttachFile = value.File;
    q.Attach = value.Params;
  }
  const bool answerAttaches = KindRule(q.QuestType, 0).AnswerAttaches;
  for (std::size_t i = 0; ok && i < q.Answers.size(); ++i) {
    // For kinds without answer attachments, each answer's file is set to kNoAttachFile and its
    // params are left as they were.
    if (!answerAttaches) {
      q.Answers[i].AttachFile = std::string(kNoAttachFile);
      continue;
    }
    ok = frAttaches_->AnswerAttachment(static_cast<int>(i), true, value, error);
    if (ok) {
      q.Answers[i].AttachFile = value.File;
      q.Answers[i].Attach = value.Params;
    }
  }
  if (!ok) {
    QApplication::restoreOverrideCursor();
    Tell(TEditOutcome{FormatMessage(qt::kNotSaved, error), std::string(qt::kCaptionError)});
    return false;
  }
  // Wait is optional; without it the save runs behind the wait cursor only.
  if (Wait) {
    Wait->Show(et::kPacking, 255);
    Wait->show();
    Wait->repaint();
  }
  const TEditOutcome saved = editor_.Save(editedRow_, q);
  if (Wait) Wait->hide();
  QApplication::restoreOverrideCursor();
  if (!saved.Ok()) {
    // The page keeps what was typed: nothing is lost by a failed save.
    Tell(saved);
    return false;
  }
  frAttaches_->StopMedia();
  frAttaches_->Clear();
  changed_ = false;
  // editedRow_ is cleared before going back, so a later SaveQuestion from the list page returns
  // false.
  const int row = editedRow_;
  editedRow_ = -1;
  ShowPage(0);
  model_->Reset();
  SelectRow(row);
  UpdateButtons();
  return true;
}

// Returns false when the user cancels or the chosen save fails, and true once the list page is
// showing. "Yes" goes through SaveQuestion, which returns to the list itself.
bool TfEdit::LeaveQuestion() {
  if (!OnQuestionPage()) return true;
  if (changed_) {
    const auto answer = QMessageBox::warning(
        this, ToQt(qt::kCaptionAttention), ToQt(qt::kAskSave),
        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
    if (answer == QMessageBox::Cancel) return false;
    if (answer == QMessageBox::Yes) return SaveQuestion();
  }
  frAttaches_->StopMedia();
  frAttaches_->Clear();
  // Only the discard path calls ClearTemp, and the model is not reset on this path.
  editor_.ClearTemp();
  changed_ = false;
  const int row = editedRow_;
  editedRow_ = -1;
  ShowPage(0);
  SelectRow(row);
  UpdateButtons();
  return true;
}

void TfEdit::DeleteQuestion() {
  if (OnQuestionPage()) return;
  const int row = CurrentRow();
  if (row < 0) return;
  // The text is copied for the question, because Delete changes Rows().
  const std::string text = editor_.Rows()[static_cast<std::size_t>(row)].Text;
  if (QMessageBox::warning(
          this, ToQt(qt::kCaptionAttention), ToQt(FormatMessage(qt::kAskDelete, text)),
          QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel) != QMessageBox::Ok)
    return;
  const TEditOutcome deleted = editor_.Delete(row);
  RowsChanged();
  if (!deleted.Ok()) {
    Tell(deleted);
    return;
  }
  // Search results hold row numbers, which shift after a delete.
  if (gbSearch_->isVisible()) ClearSearch();
  // Selects the row that moved into the deleted one's place, or the new last row.
  SelectRow(std::min(row, editor_.Count() - 1));
}

void TfEdit::AddFromOtherTest() {
  if (OnQuestionPage() || !AddFromTest) return;
  // On success the editor is told that questions were appended and the new last row is selected.
  // Otherwise its rows are reloaded.
  const bool added = AddFromTest();
  if (added)
    editor_.QuestionsAppended();
  else
    editor_.ReloadRows();
  RowsChanged();
  if (added) SelectRow(editor_.Count() - 1);
  ClearSearch();
}

void TfEdit::ApplyChanges() {
  Tell(editor_.Apply());
  UpdateButtons();
}

void TfEdit::SwitchQuestion(int row) {
  if (row < 0 || row >= editor_.Count()) return;
  const bool on = editor_.Rows()[static_cast<std::size_t>(row)].Enabled;
  // Toggles the row's flag. The list is refreshed and the row reselected before any error message.
  const TEditOutcome switched = editor_.SetEnabled(row, !on);
  RowsChanged();
  SelectRow(row);
  Tell(switched);
}

void TfEdit::MoveRow(int from, int to) {
  // Out-of-range or equal rows are ignored.
  if (from < 0 || to < 0 || from >= editor_.Count() || to >= editor_.Count() || from == to) return;
  const TEditOutcome moved = editor_.Move(from, to);
  RowsChanged();
  if (!moved.Ok()) {
    Tell(moved);
    return;
  }
  SelectRow(to);
  // Result numbers no longer match after a move.
  ClearSearch();
}

// The progress bar takes the Find button's place during the search, fed through the editor's
// percent callback. Each hit is listed with its 1-based number and one-line text.
void TfEdit::RunSearch() {
  const std::string wanted = FromQt(eSearch_->text());
  btnFind_->hide();
  pbSearch_->setValue(0);
  pbSearch_->show();
  ClearSearch();
  const std::vector<int> hits =
      editor_.Search(wanted, [this](int percent) { pbSearch_->setValue(percent); });
  for (int index : hits) {
    const int r = sgResults_->rowCount();
    sgResults_->insertRow(r);
    sgResults_->setItem(r, 0, new QTableWidgetItem(QString::number(index + 1)));
    sgResults_->setItem(
        r, 1,
        new QTableWidgetItem(FromFileText(editor_.Rows()[static_cast<std::size_t>(index)].Text)
                                 .replace(u'\n', u' ')));
  }
  pbSearch_->hide();
  btnFind_->show();
}

// OK first leaves the question page; a cancelled or failed leave keeps the dialog open.
void TfEdit::accept() {
  if (OnQuestionPage() && !LeaveQuestion()) return;
  QDialog::accept();
}

void TfEdit::reject() {
  if (OnQuestionPage() && !LeaveQuestion()) return;
  // Cancel, Esc on the list and closing the window all come here: changes
  // not yet applied are dropped only when the user says so.
  if (editor_.ApplyEnabled()) {
    const auto answer = QMessageBox::warning(
        this, ToQt(qt::kCaptionAttention), ToQt(et::kAskKeepChanges),
        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
    if (answer == QMessageBox::Cancel) return;
    if (answer == QMessageBox::Yes) {
      QDialog::accept();
      return;
    }
  }
  QDialog::reject();
}

// F2 means OK on the list and Save on the question page, and Esc means Cancel on the list and Back
// on the question page. Insert, Return and Delete act only on the list, and Return and Delete are
// left to the search field when it has focus.
void TfEdit::keyPressEvent(QKeyEvent* event) {
  const bool list = !OnQuestionPage();
  const bool inSearch = eSearch_->hasFocus();
  switch (event->key()) {
    case Qt::Key_F1: ShowHelp("tpEditorEditTest"); return;
    case Qt::Key_F2:
      if (list)
        accept();
      else
        SaveQuestion();
      return;
    case Qt::Key_Escape:
      if (list)
        reject();
      else
        LeaveQuestion();
      return;
    case Qt::Key_Insert:
      if (list) AddQuestion();
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (list && !inSearch) EditQuestion();
      return;
    case Qt::Key_Delete:
      if (list && !inSearch) DeleteQuestion();
      return;
    default: QDialog::keyPressEvent(event);
  }
}

// A left press on a real row starts a drag and highlights it. Moves only change the cursor and are
// swallowed, so the selection stays put. A release on another real row moves the question there;
// any other release gets the view's normal handling.
bool TfEdit::eventFilter(QObject* watched, QEvent* event) {
  if (watched != sgQuestions_->viewport()) return QDialog::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() != Qt::LeftButton) break;
      const int row = sgQuestions_->rowAt(mouse->position().toPoint().y());
      // Only real rows start a drag; a press on the blank row or below it sets -1.
      dragRow_ = row >= 0 && row < editor_.Count() ? row : -1;
      model_->SetDragRow(dragRow_);
      break;
    }
    case QEvent::MouseMove: {
      if (dragRow_ < 0) break;
      auto* mouse = static_cast<QMouseEvent*>(event);
      const int row = sgQuestions_->rowAt(mouse->position().toPoint().y());
      if (row >= 0 && row != dragRow_)
        sgQuestions_->viewport()->setCursor(Qt::DragMoveCursor);
      else
        sgQuestions_->viewport()->unsetCursor();
      // The press remembers the row; moving does not change the selection.
      return true;
    }
    case QEvent::MouseButtonRelease: {
      if (dragRow_ < 0) break;
      auto* mouse = static_cast<QMouseEvent*>(event);
      const int from = dragRow_;
      const int to = sgQuestions_->rowAt(mouse->position().toPoint().y());
      dragRow_ = -1;
      model_->SetDragRow(-1);
      sgQuestions_->viewport()->unsetCursor();
      if (to >= 0 && to < editor_.Count() && to != from) {
        MoveRow(from, to);
        return true;
      }
      break;
    }
    default: break;
  }
  return QDialog::eventFilter(watched, event);
}

void TfEdit::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  LayoutColumns();
}

// The number column fits "0000" plus padding, and the mark column is at least 50 pixels. The
// results grid uses the same number width.
void TfEdit::LayoutColumns() {
  const QFontMetrics metrics(sgQuestions_->font());
  const int number = metrics.horizontalAdvance(QStringLiteral("0000")) + 12;
  const int mark = std::max(metrics.horizontalAdvance(ToQt(et::kColOnOff)) + 16, 50);
  sgQuestions_->setColumnWidth(0, number);
  sgQuestions_->setColumnWidth(1, mark);
  sgQuestions_->horizontalHeader()->setStretchLastSection(true);
  sgResults_->setColumnWidth(0, number);
}

// Returns false only when Begin fails. Otherwise it returns true after the window closes: Finish
// runs on accept, with any failure shown, and Cancel runs on reject.
bool RunQuestionEditor(QWidget* parent, const std::string& testFile, const std::string& password,
                       TZipTest& test, TGlobalOptions& options, TfPleaseWait* wait,
                       const std::function<bool(TZipTest& test)>& addFromTest) {
  TQuestionEditor editor(test, options);
  const TEditOutcome begun = editor.Begin(testFile, password);
  if (!begun.Ok()) {
    QMessageBox::critical(parent, ToQt(begun.Caption), ToQt(begun.Message));
    return false;
  }
  TfEdit window(editor, options, parent);
  window.Wait = wait;
  // The callback captures `test` by reference; it is used only while `window` runs inside this
  // function.
  if (addFromTest) window.AddFromTest = [&] { return addFromTest(test); };
  window.setWindowTitle(ToQt(editor.WindowCaption()));
  if (QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    // The window takes 80% of the available area, centred: 1920x1040 gives 1536x832.
    window.resize(area.width() * 8 / 10, area.height() * 8 / 10);
    window.move(area.center() - window.rect().center());
  }
  if (window.exec() == QDialog::Accepted) {
    const TEditOutcome finished = editor.Finish();
    if (!finished.Ok())
      QMessageBox::critical(parent, ToQt(finished.Caption), ToQt(finished.Message));
  } else {
    editor.Cancel();
  }
  return true;
}

}  // namespace orv
