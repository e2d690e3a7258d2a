/*
 * Shows the verdict on an answer as a modal dialog. Fill turns the answers into content, then
 * shows one icon, the status texts, either a locked answer list or the typed keys in a
 * height-capped scroll area, and an optional countdown. The one-second timer ticks the countdown
 * and accepts the dialog when it expires; done stops the timer on any close.
 */
#include "session/widgets/RightAnswerFormUnit.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

#include "qtsupport/QtText.h"
#include "qtsupport/SuiteStyle.h"
#include "session/SessionTexts.h"
#include "session/SessionTypes.h"
#include "session/widgets/AnswersFrameUnit.h"

namespace orv {

namespace {

constexpr int kMainMaxHeight = 300;

// Drawn where the desktop's theme has no tick.
QPixmap OkIcon() {
  // Draws a 32 x 32 green circle with a white tick.
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(QColor(0x2e, 0x9d, 0x4f));
  p.setPen(Qt::NoPen);
  p.drawEllipse(1, 1, 30, 30);
  p.setPen(QPen(Qt::white, 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  QPainterPath tick;
  tick.moveTo(9, 16.5);
  tick.lineTo(14, 21.5);
  tick.lineTo(23.5, 11);
  p.setBrush(Qt::NoBrush);
  p.drawPath(tick);
  return pixmap;
}

// Creates a fixed 32 x 32 icon label.
QLabel* Icon(const char* name, const QPixmap& pixmap, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setPixmap(pixmap);
  label->setFixedSize(32, 32);
  return label;
}

}  // namespace

TfRightAnswer::TfRightAnswer(QWidget* parent)
    : QDialog(parent),
      tmrBackCounter_(new QTimer(this)),
      imgOk_(Icon("imgOk",
                  ThemeIcon({"emblem-default", "emblem-ok"}, QIcon(OkIcon())).pixmap(32, 32),
                  this)),
      imgWarning_(
          Icon("imgWarning",
               ThemeIcon({"dialog-warning"}, style()->standardIcon(QStyle::SP_MessageBoxWarning))
                   .pixmap(32, 32),
               this)),
      imgError_(
          Icon("imgError",
               ThemeIcon({"dialog-error"}, style()->standardIcon(QStyle::SP_MessageBoxCritical))
                   .pixmap(32, 32),
               this)),
      lbAnswersStatus_(new QLabel(this)),
      lbAnswerDescription_(new QLabel(this)),
      pnlMain_(new QScrollArea(this)),
      frAnswersList_(new TfrAnswersList(this)),
      lbInputAnswers_(new QLabel(this)),
      lbAutoClose_(new QLabel(this)) {
  using namespace session_texts;
  setObjectName(QStringLiteral("fRightAnswer"));
  setWindowTitle(ToQt(kRightAnswerCaption));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);

  tmrBackCounter_->setObjectName(QStringLiteral("tmrBackCounter"));
  // Ticks once a second, but only after Fill has started the timer.
  tmrBackCounter_->setInterval(1000);
  connect(tmrBackCounter_, &QTimer::timeout, this, &TfRightAnswer::tmrBackCounterTimer);

  lbAnswersStatus_->setObjectName(QStringLiteral("lbAnswersStatus"));
  QFont bold = lbAnswersStatus_->font();
  bold.setBold(true);
  bold.setPointSize(bold.pointSize() + 3);
  lbAnswersStatus_->setFont(bold);
  lbAnswerDescription_->setObjectName(QStringLiteral("lbAnswerDescription"));
  lbAnswerDescription_->setWordWrap(true);

  auto* info = new QFrame(this);
  info->setObjectName(QStringLiteral("shpInfo"));
  info->setStyleSheet(QStringLiteral(
      "#shpInfo { background: #fff8dc; border: 1px solid #e3d6a8; border-radius: 4px; }"));
  auto* texts = new QVBoxLayout;
  texts->addWidget(lbAnswersStatus_);
  texts->addWidget(lbAnswerDescription_);
  auto* infoLayout = new QHBoxLayout(info);
  // All three icons sit in the layout, and Fill leaves exactly one of them visible.
  infoLayout->addWidget(imgOk_, 0, Qt::AlignTop);
  infoLayout->addWidget(imgWarning_, 0, Qt::AlignTop);
  infoLayout->addWidget(imgError_, 0, Qt::AlignTop);
  infoLayout->addSpacing(8);
  infoLayout->addLayout(texts, 1);

  // The frame shows list_, the list that Fill refills each time.
  frAnswersList_->SetList(&list_);
  frAnswersList_->hide();  // shown inside pnlMain by Fill
  lbInputAnswers_->hide();
  lbInputAnswers_->setObjectName(QStringLiteral("lbInputAnswers"));
  lbInputAnswers_->setWordWrap(true);
  lbInputAnswers_->setAlignment(Qt::AlignCenter);
  lbInputAnswers_->setAutoFillBackground(true);
  QPalette white = lbInputAnswers_->palette();
  white.setColor(QPalette::Window, Qt::white);
  lbInputAnswers_->setPalette(white);
  lbInputAnswers_->setMargin(10);
  pnlMain_->setObjectName(QStringLiteral("pnlMain"));
  pnlMain_->setWidgetResizable(true);
  // There is no horizontal scrolling, because Fill gives the content the area's width.
  pnlMain_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

  lbAutoClose_->setObjectName(QStringLiteral("lbAutoClose"));
  lbAutoClose_->setStyleSheet(QStringLiteral("color: #7a828c;"));
  auto* close = new QPushButton(ToQt(kCloseButton), this);
  close->setObjectName(QStringLiteral("btnClose"));
  close->setDefault(true);
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(lbAutoClose_, 1);
  bottom->addWidget(close);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(12, 12, 12, 12);
  layout->addWidget(info);
  layout->addWidget(pnlMain_, 1);
  layout->addLayout(bottom);
  setMinimumWidth(520);
}

void TfRightAnswer::SetFontSize(int points) {
  frAnswersList_->SetFontSize(points);
  QFont font(QStringLiteral("Times New Roman"));
  font.setStyleHint(QFont::Serif);
  // A size below 1 is raised to 1.
  font.setPointSize(std::max(points, 1));
  lbInputAnswers_->setFont(font);
}

void TfRightAnswer::Fill(const std::vector<TTestAnswer>& answers, std::int32_t autoCloseSeconds,
                         std::uint8_t questType, long double score) {
  const TRightAnswerContent content = BuildRightAnswer(answers, autoCloseSeconds, questType, score);
  list_.ClearAnswers();
  // Input questions show their answers in single mode. Every other type keeps its own mode.
  list_.SetMode(ListModeOf(questType) == lmInput ? lmSingle : ListModeOf(questType));
  for (const TTestAnswer& a : content.ListAnswers)
    list_.AddAnswer(a.Text, a.AttachType, a.Prior, a.Attach, a.AttachFile);
  // Locked, so the shown answers cannot be changed.
  list_.SetLocked(true);

  imgOk_->setVisible(content.Icon == TRightIcon::Ok);
  imgWarning_->setVisible(content.Icon == TRightIcon::Warning);
  imgError_->setVisible(content.Icon == TRightIcon::Error);
  lbAnswersStatus_->setText(ToQt(content.Status));
  lbAnswerDescription_->setText(ToQt(content.Description));
  lbInputAnswers_->setText(ToQt(content.InputText).trimmed());

  // The scroll area holds either the list or the keys; the one not shown
  // goes back to the window, which owns both.
  if (QWidget* previous = pnlMain_->takeWidget()) {
    previous->setParent(this);
    previous->hide();
  }
  // With typed keys the label is shown; otherwise the answer list is shown.
  QWidget* shown = content.InputKeys ? static_cast<QWidget*>(lbInputAnswers_) : frAnswersList_;
  pnlMain_->setWidget(shown);
  shown->show();
  pnlMain_->setVisible(content.ShowMain);
  if (content.ShowMain) {
    // The content takes the area's width; the area is as high as the content,
    // at most 300, and scrolls beyond that.
    const int frame = 2 * pnlMain_->frameWidth();
    // The width is at least 496, which is the 520 minimum width minus the 12-pixel margins on each
    // side. This matters before the first show, when the area may still be narrow.
    const int width = std::max(pnlMain_->width(), 496) - frame;
    int contentHeight = 0;
    if (content.InputKeys) {
      // The label gets a fixed size equal to its wrapped height. The list instead resizes with the
      // area and keeps its content height as a minimum.
      pnlMain_->setWidgetResizable(false);
      contentHeight = lbInputAnswers_->heightForWidth(width);
      lbInputAnswers_->setFixedSize(width, contentHeight);
    } else {
      pnlMain_->setWidgetResizable(true);
      frAnswersList_->resize(width, frAnswersList_->height());
      contentHeight = frAnswersList_->ContentHeight();
      frAnswersList_->setMinimumHeight(contentHeight);
    }
    // Example with a frame of 2: content 250 gives height 252 and no scroll bar; content 500 gives
    // height 300 and a scroll bar when needed.
    const bool fits = contentHeight + frame <= kMainMaxHeight;
    pnlMain_->setVerticalScrollBarPolicy(fits ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    pnlMain_->setFixedHeight(std::min(contentHeight + frame, kMainMaxHeight));
  }

  // Any countdown from an earlier Fill is dropped before a new one may start.
  countdown_.reset();
  tmrBackCounter_->stop();
  lbAutoClose_->setText(ToQt(content.AutoCloseText));
  // A negative count means no countdown; only the fixed auto-close text is shown.
  if (content.CountdownSeconds >= 0) {
    countdown_ = std::make_unique<TAutoCloseCountdown>(content.CountdownSeconds);
    tmrBackCounter_->start();
  }
  // The dialog is resized to fit its content, then centred on the primary screen when one exists.
  adjustSize();
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect desk = screen->geometry();
    move((desk.width() - width()) / 2, (desk.height() - height()) / 2);
  }
}

void TfRightAnswer::ShowRightAnswer(const std::vector<TTestAnswer>& answers,
                                    std::int32_t autoCloseSeconds, std::uint8_t questType,
                                    long double score) {
  Fill(answers, autoCloseSeconds, questType, score);
  exec();
}

void TfRightAnswer::tmrBackCounterTimer() {
  if (!countdown_) return;
  // Tick returns true once the count is used up, and the dialog then closes as accepted.
  if (countdown_->Tick()) {
    accept();
    return;
  }
  lbAutoClose_->setText(ToQt(countdown_->Label()));
}

void TfRightAnswer::done(int result) {
  // Closing by any path stops the timer, so no tick reaches a closed dialog.
  tmrBackCounter_->stop();
  QDialog::done(result);
}

}  // namespace orv
