/*
 * Shows the outcome of an attempt as a modal dialog. The engine fills the labels through the
 * TResultView setters and then calls AskAgain, whose answer depends on which button closes the
 * dialog. The log text is only kept until the link opens it in a nested TfLog dialog.
 */
#include "session/widgets/ResultFormUnit.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "qtsupport/QtText.h"
#include "qtsupport/SuiteStyle.h"
#include "session/ResultModel.h"
#include "session/SessionTexts.h"
#include "session/widgets/LogFormUnit.h"

namespace orv {

namespace {

// Creates a bold, word-wrapped value label that the user can select and copy from.
QLabel* Value(const char* name, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setWordWrap(true);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  QFont bold = label->font();
  bold.setBold(true);
  label->setFont(bold);
  return label;
}

}  // namespace

TfResult::TfResult(QWidget* parent)
    : QDialog(parent),
      lbTestName_(Value("lbTestName", this)),
      lbFIO_(Value("lbFIO", this)),
      lbOtherInfoCaption_(new QLabel(this)),
      lbOtherInfo_(Value("lbOtherInfo", this)),
      lbTimeOfTest_(Value("lbTimeOfTest", this)),
      lbMark_(Value("lbMark", this)),
      lbTestInterrupted_(new QLabel(this)) {
  using namespace session_texts;
  setObjectName(QStringLiteral("fResult"));
  setWindowTitle(ToQt(kResultCaption));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);

  // The caption of this row is set at run time through SetOtherInfoCaption, unlike the fixed
  // captions of the other rows.
  lbOtherInfoCaption_->setObjectName(QStringLiteral("lbOtherInfo_"));
  QFont markFont = lbMark_->font();
  // The mark is 6 points larger than the other values and drawn in the suite's accent colour.
  markFont.setPointSize(markFont.pointSize() + 6);
  lbMark_->setFont(markFont);
  lbMark_->setStyleSheet(QStringLiteral("color: %1;").arg(SuiteAccent().name()));

  lbTestInterrupted_->setObjectName(QStringLiteral("lbTestInterrupted"));
  // Line breaks are normalised to a single newline before the label shows the text.
  lbTestInterrupted_->setText(
      ToQt(kResultInterrupted).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
  lbTestInterrupted_->setStyleSheet(QStringLiteral("color: #7a828c;"));
  lbTestInterrupted_->setVisible(false);

  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(16);
  grid->setVerticalSpacing(10);
  grid->setColumnStretch(1, 1);
  int row = 0;
  // Each pair becomes one grid row, caption on the left and top-aligned, value on the right.
  // Column 1 takes all the extra width.
  for (auto [caption, value] : {std::pair{new QLabel(ToQt(kResultTestName), this), lbTestName_},
                                std::pair{new QLabel(ToQt(kResultFIO), this), lbFIO_},
                                std::pair{lbOtherInfoCaption_, lbOtherInfo_},
                                std::pair{new QLabel(ToQt(kResultDuration), this), lbTimeOfTest_},
                                std::pair{new QLabel(ToQt(kResultMark), this), lbMark_}}) {
    grid->addWidget(caption, row, 0, Qt::AlignLeft | Qt::AlignTop);
    grid->addWidget(value, row, 1);
    ++row;
  }

  // The link target is only a placeholder: activating it emits linkActivated, which opens the log.
  auto* lbLog = new QLabel(QStringLiteral("<a href=\"#\" style=\"color:#000080\">%1</a>")
                               .arg(ToQt(kLogLink).toHtmlEscaped()),
                           this);
  lbLog->setObjectName(QStringLiteral("lbLog"));
  lbLog->setCursor(Qt::PointingHandCursor);
  lbLog->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  connect(lbLog, &QLabel::linkActivated, this, &TfResult::lbLogClick);
  auto* notes = new QHBoxLayout;
  notes->addWidget(lbTestInterrupted_);
  notes->addStretch();
  notes->addWidget(lbLog, 0, Qt::AlignBottom);

  auto* again = new QPushButton(ToQt(kStartNewTest), this);
  again->setObjectName(QStringLiteral("btnStartNewTest"));
  // Enter triggers the new-test button. The quit button is kept from becoming the default when it
  // has focus.
  again->setDefault(true);
  auto* quit = new QPushButton(ToQt(kCloseProgram), this);
  quit->setObjectName(QStringLiteral("btnCloseProgram"));
  quit->setAutoDefault(false);
  again->setIcon(ThemeIcon({"view-refresh"}, style()->standardIcon(QStyle::SP_BrowserReload)));
  quit->setIcon(
      ThemeIcon({"application-exit"}, style()->standardIcon(QStyle::SP_DialogCloseButton)));
  // Accept means another attempt and reject means leaving, which is what AskAgain tests.
  connect(again, &QPushButton::clicked, this, &QDialog::accept);
  connect(quit, &QPushButton::clicked, this, &QDialog::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(again);
  buttons->addWidget(quit);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(20, 20, 20, 16);
  layout->addLayout(grid);
  layout->addSpacing(8);
  layout->addLayout(notes);
  layout->addSpacing(8);
  layout->addLayout(buttons);
  setMinimumWidth(520);
}

void TfResult::SetTestName(const std::string& name) {
  lbTestName_->setText(ToQt(name));
}
void TfResult::SetFIO(const std::string& fio) {
  lbFIO_->setText(ToQt(fio));
}
void TfResult::SetOtherInfo(const std::string& otherInfo) {
  lbOtherInfo_->setText(ToQt(otherInfo));
}
void TfResult::SetOtherInfoCaption(const std::string& caption) {
  lbOtherInfoCaption_->setText(ToQt(caption));
}
void TfResult::SetDuration(std::int64_t seconds) {
  // DurationText formats the count of seconds.
  lbTimeOfTest_->setText(ToQt(DurationText(seconds)));
}
void TfResult::SetMark(std::int32_t mark) {
  lbMark_->setText(ToQt(MarkWithUnit(mark)));
}
void TfResult::SetInterrupted(bool interrupted) {
  lbTestInterrupted_->setVisible(interrupted);
}
void TfResult::SetLog(const std::string& log) {
  log_ = log;
}

bool TfResult::AskAgain() {
  // The setters run after construction, so the size is recalculated for the current texts before
  // showing.
  adjustSize();
  return exec() == QDialog::Accepted;
}

void TfResult::lbLogClick() {
  // The log opens as its own modal dialog over this one and is destroyed when it closes.
  TfLog log(log_, this);
  log.exec();
}

}  // namespace orv
