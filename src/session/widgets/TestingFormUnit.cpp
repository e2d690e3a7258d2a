/*
 * Builds the frameless, full-screen testing window and connects it to a session engine. The
 * constructor lays out the question panel, the info group box and the answers window, hands the
 * engine a host of views, and wires the buttons, the timers, the answer list's signals and an
 * application-wide event filter to engine calls. The engine sends each TTestingScreen through the
 * screen observer to ShowScreen, which fills the labels and calls PlaceWindows again. Panels enter
 * and leave through Slide, which blocks while tmrAnimation moves one widget a step at a time. The
 * flags infoIn_ and panelsIn_ tell PlaceWindows whether a panel sits at its resting place or keeps
 * its current sliding position.
 */
#include "session/widgets/TestingFormUnit.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "model/ConstantsUnit.h"
#include "qtsupport/ElidedLabel.h"
#include "qtsupport/QtText.h"
#include "qtsupport/SuiteApplication.h"
#include "qtsupport/SuiteStyle.h"
#include "qtsupport/WindowTools.h"
#include "session/SessionTexts.h"
#include "session/widgets/AnswersFormUnit.h"
#include "session/widgets/AnswersFrameUnit.h"
#include "session/widgets/AnswersPopupFormUnit.h"
#include "session/widgets/MediaPlayer.h"
#include "session/widgets/NeutralBox.h"
#include "session/widgets/QuestAttachFormUnit.h"
#include "session/widgets/ResultFormUnit.h"
#include "session/widgets/RightAnswerFormUnit.h"

namespace orv {

namespace {

// The question panel's border (an OLE object in place of the text keeps
// this distance plus 6 from it).
constexpr int kQuestionBorder = 10;

// The size is clamped to at least 1 point, so a stored size of 0 or less still gives a usable
// font. The serif style hint lets the system pick another serif face when the named family is
// missing.
QFont SerifFont(int points) {
  QFont font(QStringLiteral("Times New Roman"));
  font.setStyleHint(QFont::Serif);
  font.setPointSize(std::max(points, 1));
  return font;
}

}  // namespace

// Every child widget is created in the initializer list with this window or one of its panels as
// parent, so Qt deletes them together with the window. The engine is built only in the body, after
// every view it is given exists.
TfTesting::TfTesting(const TTestingLook& look, QWidget* parent, const TEngineFactory& makeEngine)
    : QWidget(parent, Qt::FramelessWindowHint),
      messages_(this),
      pnlQuestion_(new QFrame(this)),
      lbQuestion_(new QLabel(pnlQuestion_)),
      fQuestAttach_(new TfQuestAttach(this)),
      mpMain_(new TMediaPlayer(this)),
      fAnswersPopup_(new TfAnswersPopup(*mpMain_, this)),
      gbxInfo_(new QGroupBox(this)),
      lbFIOCaption_(new QLabel(gbxInfo_)),
      lbFIO_(new TElidedLabel(gbxInfo_)),
      lbOtherInfoCaption_(new TElidedLabel(gbxInfo_)),
      lbOtherInfo_(new TElidedLabel(gbxInfo_)),
      lbQuestionsCount_(new QLabel(gbxInfo_)),
      lbMark_(new QLabel(gbxInfo_)),
      lbNotice_(new QLabel(gbxInfo_)),
      lbTimeLimit_(new QLabel(gbxInfo_)),
      prbTimeLimit_(new QProgressBar(gbxInfo_)),
      btnSkip_(new QPushButton(gbxInfo_)),
      btnInterrupt_(new QPushButton(gbxInfo_)),
      lbWaitPlease_(new QLabel(this)),
      answersWindow_(new TfAnswers(answers_, this)),
      rightAnswer_(new TfRightAnswer(this)),
      result_(new TfResult(this)),
      tmrLimit_(new QTimer(this)),
      tmrGlobalTime_(new QTimer(this)),
      tmrAnimation_(new QTimer(this)),
      animateSpeed_(look.AnimateSpeed) {
  using namespace session_texts;
  setObjectName(QStringLiteral("fTesting"));
  setWindowTitle(ToQt(kTestingCaption));
  setAutoFillBackground(true);

  pnlQuestion_->setObjectName(QStringLiteral("pnlQuestion"));
  pnlQuestion_->setFrameShape(QFrame::StyledPanel);
  pnlQuestion_->setAutoFillBackground(true);
  pnlQuestion_->setPalette(QApplication::palette());
  lbQuestion_->setObjectName(QStringLiteral("lbQuestion"));
  lbQuestion_->setText(ToQt(kQuestionLabel));
  lbQuestion_->setWordWrap(true);
  lbQuestion_->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  gbxInfo_->setObjectName(QStringLiteral("gbxInfo"));
  gbxInfo_->setTitle(ToQt(kInfoGroup));
  gbxInfo_->setAutoFillBackground(true);
  gbxInfo_->setPalette(QApplication::palette());
  lbFIOCaption_->setObjectName(QStringLiteral("lbFIO_"));
  lbFIO_->setObjectName(QStringLiteral("lbFIO"));
  lbOtherInfoCaption_->setObjectName(QStringLiteral("lbOtherInfo_"));
  lbOtherInfo_->setObjectName(QStringLiteral("lbOtherInfo"));
  lbQuestionsCount_->setObjectName(QStringLiteral("lbQuestionsCount"));
  lbMark_->setObjectName(QStringLiteral("lbMark"));
  lbNotice_->setObjectName(QStringLiteral("lbNotice"));
  // Stays hidden until ShowScreen gets a non-empty notice.
  lbNotice_->hide();
  lbTimeLimit_->setObjectName(QStringLiteral("lbTimeLimit"));
  lbTimeLimit_->setText(ToQt(kTimeLimitLabel));
  prbTimeLimit_->setObjectName(QStringLiteral("prbTimeLimit"));
  prbTimeLimit_->setTextVisible(false);
  btnSkip_->setObjectName(QStringLiteral("btnSkip"));
  btnSkip_->setText(ToQt(kSkipButton));
  btnInterrupt_->setObjectName(QStringLiteral("btnInterrupt"));
  btnInterrupt_->setText(ToQt(kInterruptButton));
  btnSkip_->setIcon(ThemeIcon({"go-next"}, style()->standardIcon(QStyle::SP_ArrowForward)));
  btnInterrupt_->setIcon(
      ThemeIcon({"process-stop"}, style()->standardIcon(QStyle::SP_BrowserStop)));
  // With NoFocus, clicking a button does not take the keyboard away from the answers' input or
  // panels. Escape and the arrows are handled by eventFilter instead.
  for (QPushButton* b : {btnSkip_, btnInterrupt_}) {
    b->setFocusPolicy(Qt::NoFocus);
    b->setMinimumWidth(100);
  }
  // Both are TElidedLabel. The casts give the braced list the single element type it needs.
  for (QLabel* l : {static_cast<QLabel*>(lbFIO_), static_cast<QLabel*>(lbOtherInfo_)}) {
    QFont bold = l->font();
    bold.setBold(true);
    l->setFont(bold);
  }
  auto* people = new QGridLayout;
  people->addWidget(lbFIOCaption_, 0, 0);
  people->addWidget(lbFIO_, 0, 1);
  people->addWidget(lbOtherInfoCaption_, 1, 0);
  people->addWidget(lbOtherInfo_, 1, 1);
  // Only the value column stretches, so the captions keep their natural width.
  people->setColumnStretch(1, 1);
  people->setHorizontalSpacing(10);
  auto* progress = new QVBoxLayout;
  progress->addWidget(lbQuestionsCount_);
  progress->addWidget(lbMark_);
  progress->addWidget(lbNotice_);
  auto* time = new QVBoxLayout;
  time->addWidget(lbTimeLimit_);
  time->addWidget(prbTimeLimit_);
  // The buttons one above the other leave the texts their room on a small
  // screen; the counters and the time keep theirs whole, the names give way.
  auto* buttons = new QVBoxLayout;
  buttons->addWidget(btnSkip_);
  buttons->addWidget(btnInterrupt_);
  auto* infoLayout = new QHBoxLayout(gbxInfo_);
  infoLayout->addLayout(people, 3);
  infoLayout->addSpacing(16);
  infoLayout->addLayout(progress, 0);
  infoLayout->addSpacing(16);
  infoLayout->addLayout(time, 0);
  infoLayout->addSpacing(16);
  infoLayout->addLayout(buttons);

  lbWaitPlease_->setObjectName(QStringLiteral("lbWaitPlease"));
  lbWaitPlease_->setText(ToQt(kWaitPlease));
  lbWaitPlease_->setStyleSheet(QStringLiteral("color: white;"));
  QFont wait = lbWaitPlease_->font();
  wait.setPointSize(16);
  lbWaitPlease_->setFont(wait);
  // The size is fixed now because PlaceWindows only moves this label to centre it by its width and
  // height. Nothing else resizes it.
  lbWaitPlease_->adjustSize();
  lbWaitPlease_->hide();

  answersWindow_->setAutoFillBackground(true);
  answersWindow_->setPalette(QApplication::palette());
  // These stay hidden until ShowQuestionAndAnswers and ShowInfoPanel slide them in.
  pnlQuestion_->hide();
  answersWindow_->hide();
  gbxInfo_->hide();

  // answers_ serves both as the answers view and as its model. The right-answer and result windows
  // are children of this window.
  const TSessionHost host{.Loop = &loop_,
                          .Answers = &answers_,
                          .RightAnswer = rightAnswer_,
                          .Result = result_,
                          .Presentation = this,
                          .Messages = &messages_,
                          .AnswersModel = &answers_};
  // Without a factory the default TSessionEngine is built. A factory can supply another engine
  // with the same host.
  engine_ = makeEngine ? makeEngine(host) : std::make_unique<TSessionEngine>(host);
  // ApplyLook calls into engine_, so it must run after the engine exists.
  ApplyLook(look);
  engine_->SetScreenObserver([this](const TTestingScreen& screen) { ShowScreen(screen); });
  // A confirmed answer in the answers window goes straight to the engine.
  answers_.SetOnOk([this] { engine_->AnswerGiven(); });
  connect(btnSkip_, &QPushButton::clicked, this, [this] { engine_->btnSkipClick(); });
  connect(btnInterrupt_, &QPushButton::clicked, this, [this] { engine_->btnInterruptClick(); });

  tmrLimit_->setObjectName(QStringLiteral("tmrLimit"));
  tmrGlobalTime_->setObjectName(QStringLiteral("tmrGlobalTime"));
  // Precise: a coarse timer may tick up to 5 % late.
  for (QTimer* t : {tmrLimit_, tmrGlobalTime_}) {
    t->setInterval(1000);
    t->setTimerType(Qt::PreciseTimer);
  }
  // Each tick only forwards to the engine, which keeps the counts.
  connect(tmrLimit_, &QTimer::timeout, this, &TfTesting::tmrLimitTimer);
  connect(tmrGlobalTime_, &QTimer::timeout, this, &TfTesting::tmrGlobalTimeTimer);
  // Hover attachments of the answers; queued, so that a slide never runs
  // inside a panel's own event handler.
  TfrAnswersList* list = answersWindow_->List();
  connect(list, &TfrAnswersList::PanelEntered, this, &TfTesting::AnswerEntered,
          Qt::QueuedConnection);
  connect(list, &TfrAnswersList::PanelLeft, this, &TfTesting::AnswerLeft, Qt::QueuedConnection);
  // Plays the attachment of the panel at that position, using that panel's own play and stop
  // buttons. A position outside the current panel list is ignored.
  connect(list, &TfrAnswersList::PlayRequested, this, [this, list](int position) {
    const auto& panels = answers_.List().Panels();
    if (position < 0 || position >= static_cast<int>(panels.size())) return;
    const TAnswerPanel& p = panels[static_cast<std::size_t>(position)];
    mpMain_->PlayMedia(QString::fromStdString(p.AttachFile), list->PlayButton(position),
                       list->StopButton(position), 0, nullptr, p.Attach.LoopSound);
  });
  // Failures from the list and from the player both end in ReportAttachFailure, which reports each
  // file once per question.
  connect(list, &TfrAnswersList::AttachFailed, this, &TfTesting::ReportAttachFailure);
  connect(mpMain_, &TMediaPlayer::Failed, this, &TfTesting::ReportAttachFailure);
  connect(list, &TfrAnswersList::StopRequested, this, [this] { mpMain_->StopMedia(); });
  // The slides: one step every 10 ms while a slide runs.
  tmrAnimation_->setObjectName(QStringLiteral("tmrAnimation"));
  tmrAnimation_->setInterval(10);
  connect(tmrAnimation_, &QTimer::timeout, this, &TfTesting::tmrAnimationTimer);

  // The filter sees every event of the application. eventFilter itself narrows this to widgets of
  // this window.
  qApp->installEventFilter(this);
  // Whatever escapes an event handler while this window runs goes to the
  // attempt's log (and the player is closed); the attempt goes on.
  TSuiteApplication::SetExceptionHandler(
      [this](const std::string& message) { engine_->HandleException(message); });
  // The window covers the primary screen. With no screen, the geometry is left as it is.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) setGeometry(screen->geometry());
  // The first screen is drawn at once, without waiting for the engine to send one.
  ShowScreen(engine_->Screen());
}

// The stored back colour goes to this window's palette. The font sizes go to the question label
// and to both answer windows.
void TfTesting::ApplyLook(const TTestingLook& look) {
  QPalette back = palette();
  back.setColor(QPalette::Window, ColorFromStored(look.BackColor));
  setPalette(back);
  lbQuestion_->setFont(SerifFont(look.QuestFontSize));
  answersWindow_->SetFontSize(look.AnswerFontSize);
  rightAnswer_->SetFontSize(look.AnswerFontSize);
  result_->SetOtherInfoCaption(look.OtherInfoCaption);
  animateSpeed_ = look.AnimateSpeed;
  engine_->SetShowPreMark(look.ShowPreMark);
}

// Unhooks everything that holds this pointer: the exception handler, the application filter and
// the answers' callbacks. This is done before the members are destroyed, so none of them can call
// into a half-destroyed window.
TfTesting::~TfTesting() {
  TSuiteApplication::SetExceptionHandler(nullptr);
  qApp->removeEventFilter(this);
  answers_.SetOnOk(nullptr);
  answers_.SetOnChanged(nullptr);
}

// The timers run only while the engine waits for an answer; each wait starts
// them afresh, so a limit of n seconds ends n whole seconds after it began.
void TfTesting::PauseTimers(bool paused) {
  // start() restarts a timer that is already running, so every unpause begins a full 1000 ms
  // interval.
  for (QTimer* t : {tmrLimit_, tmrGlobalTime_}) {
    if (paused)
      t->stop();
    else
      t->start();
  }
}

void TfTesting::tmrLimitTimer() {
  engine_->tmrLimitTimer();
}
void TfTesting::tmrGlobalTimeTimer() {
  engine_->tmrGlobalTimeTimer();
}

void TfTesting::closeEvent(QCloseEvent* event) {
  // Every close request is ignored, so the window cannot be closed by the window manager or a
  // close() call.
  event->ignore();
}

// True for this window or a descendant that shares its top-level window. Widgets inside a child
// dialog, such as the right-answer window, have their own window() and fail the test.
bool TfTesting::Inside(QObject* watched) const {
  auto* widget = qobject_cast<QWidget*>(watched);
  return widget && (widget == this || isAncestorOf(widget)) && widget->window() == this;
}

bool TfTesting::eventFilter(QObject* watched, QEvent* event) {
  // Everything passes through unhandled while there is no engine, for widgets outside this window,
  // and while any modal widget is active. This lets the dialogs keep their own keys.
  if (!engine_ || !Inside(watched) || QApplication::activeModalWidget()) return false;
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Escape) {
      // Escape is always consumed here and never reaches the focused widget.
      engine_->KeyEscape();
      return true;
    }
    // Arrows scroll the answers, unless the keyboard is on a panel: then
    // they move it there (or the panel held).
    if ((key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) && !answers_.InputVisible() &&
        !answersWindow_->List()->HasFocusedPanel()) {
      // The arrows are taken only while no typed input is shown, so the cursor keys keep working
      // in an input line.
      engine_->KeyArrow(key->key() == Qt::Key_Up);
      return true;
    }
  } else if (event->type() == QEvent::Wheel) {
    auto* wheel = static_cast<QWheelEvent*>(event);
    // The point is mapped into the answers window. A point on its left or top edge (x or y equal
    // to 0) counts as outside. A vertical delta of 0 counts as downward (-1).
    const QPoint at = answersWindow_->mapFromGlobal(wheel->globalPosition().toPoint());
    const bool inside = at.x() > 0 && at.y() > 0 && at.x() < answersWindow_->width() &&
                        at.y() < answersWindow_->height();
    const int direction = wheel->angleDelta().y() > 0 ? 1 : -1;
    if (inside && !answers_.InputVisible()) {
      // inside is always true at this point.
      engine_->MouseWheel(direction, inside);
      return true;
    }
  }
  return false;
}

void TfTesting::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  PlaceWindows();
}

// Recomputes every panel's place from the window size. It runs on each resize, after each screen,
// and before the show slides.
void TfTesting::PlaceWindows() {
  const int w = width(), h = height();
  // The names come before a long caption of the additional field: it takes
  // no more than the name's caption or a fifth of the width.
  lbOtherInfoCaption_->setMaximumWidth(std::max(lbFIOCaption_->sizeHint().width(), w / 5));
  const int infoHeight = gbxInfo_->sizeHint().height();
  // Panels that are out or on their way keep their place along the slide.
  gbxInfo_->setGeometry(0, infoIn_ ? h - infoHeight : gbxInfo_->y(), w, infoHeight);
  // The question panel: top 10, half the width, 30 % of the height less 20;
  // taller when the question needs it.
  const int panelWidth = w * 50 / 100;
  // For 1000×800 the panel is 500 px wide and at least 220 px tall.
  const int minHeight = h * 30 / 100 - 20;
  if (ocQuestion_) {
    // The object in place of the text decides the panel's height.
    const QRect at = OleInPlace(panelWidth, kQuestionBorder, h, 10, infoHeight,
                                QSize(oleStored_.width(), oleStored_.height()));
    ocQuestion_->setGeometry(at);
    // The panel is the object's height plus twice the border plus 12. An object 200 px high gives
    // a panel 232 px high.
    pnlQuestion_->setGeometry(panelsIn_ ? 10 : pnlQuestion_->x(), 10, panelWidth,
                              at.height() + 2 * kQuestionBorder + 12);
  } else {
    // The width is set first so the wrapped text is measured at its final width. The label is at
    // least 20 px tall. A 300 px text gives a panel of max(220, 320) = 320 px.
    lbQuestion_->setGeometry(10, 10, panelWidth - 20, 0);
    const int labelHeight = lbQuestion_->heightForWidth(panelWidth - 20);
    lbQuestion_->resize(panelWidth - 20, std::max(labelHeight, 20));
    pnlQuestion_->setGeometry(panelsIn_ ? 10 : pnlQuestion_->x(), 10, panelWidth,
                              std::max(minHeight, labelHeight + 20));
  }
  // The answers window: right half, from 30 % of the height down to the
  // info panel.
  const int answersWidth = static_cast<int>(std::lround(w * 50.0 / 100)) - 30;
  const int answersTop = static_cast<int>(std::lround(h * 30.0 / 100));
  answersWindow_->setGeometry(panelsIn_ ? w - answersWidth - 10 : answersWindow_->x(), answersTop,
                              answersWidth, std::max(h - infoHeight - answersTop - 10, 100));
  // A hidden window keeps its full height until ShowQuestionAndAnswers fits it before sliding in.
  if (answersWindow_->isVisible()) FitAnswersHeight();
  lbWaitPlease_->move((w - lbWaitPlease_->width()) / 2, (h - lbWaitPlease_->height()) / 2);
}

// The answers window is no taller than its content and its bottom panel need.
void TfTesting::FitAnswersHeight() {
  // The bottom panel is found by its object name. Without it, or with no content, the height stays
  // as it is.
  QWidget* control = answersWindow_->findChild<QWidget*>(QStringLiteral("pnlControl"));
  const int content = answersWindow_->ContentHeight();
  if (!control || content <= 0) return;
  const int bottom = control->hasHeightForWidth() ? control->heightForWidth(answersWindow_->width())
                                                  : control->sizeHint().height();
  // This only ever shrinks the window, because it takes the minimum with the current height. For
  // example, a 400 px window with 250 px of content and a 60 px bottom panel becomes 310 px.
  answersWindow_->resize(answersWindow_->width(),
                         std::min(answersWindow_->height(), content + bottom));
}

void TfTesting::ShowScreen(const TTestingScreen& screen) {
  lbQuestion_->setText(ToQt(screen.QuestionText));
  lbQuestionsCount_->setText(ToQt(screen.QuestionsCount));
  lbMark_->setText(ToQt(screen.MarkText));
  lbMark_->setVisible(screen.MarkVisible);
  lbNotice_->setText(ToQt(screen.Notice));
  lbNotice_->setVisible(!screen.Notice.empty());
  // A range of 0 would draw a busy bar; no limit is an empty bar.
  prbTimeLimit_->setMaximum(std::max(screen.TimeLimitMax, 1));
  // A maximum of 0 gives the range 1 with value 0. A maximum of 60 with position 75 shows 60, and
  // a negative position shows 0.
  prbTimeLimit_->setValue(
      screen.TimeLimitMax > 0 ? std::clamp(screen.TimeLimitPosition, 0, screen.TimeLimitMax) : 0);
  lbTimeLimit_->setEnabled(screen.TimeLimitEnabled);
  btnSkip_->setEnabled(screen.SkipEnabled);
  lbWaitPlease_->setVisible(screen.WaitShown);
  // Raised so the message stays above panels shown after it.
  if (screen.WaitShown) lbWaitPlease_->raise();
  lbFIOCaption_->setText(ToQt(screen.FIOCaption));
  lbFIO_->SetFullText(ToQt(screen.FIO));
  lbOtherInfoCaption_->SetFullText(ToQt(screen.OtherInfoCaption));
  lbOtherInfo_->SetFullText(ToQt(screen.OtherInfo));
  // New texts can change the heights of the labels and panels, so the layout is redone.
  PlaceWindows();
}

void TfTesting::ShowQuestAttach(TAttachType type, const std::string& file,
                                const TAttachParams& params) {
  if (type == atOle && params.ReplaceText) {
    // No OLE here: the object's neutral box takes the question text's place.
    lbQuestion_->hide();
    // Any earlier box is deleted first, so repeated calls leave exactly one.
    delete ocQuestion_;
    ocQuestion_ = new TNeutralBox(ToQt(AttachTypeName(type)), pnlQuestion_);
    ocQuestion_->setObjectName(QStringLiteral("ocQuestion"));
    // The stored size is what PlaceWindows uses to fit the box.
    oleStored_ = QSize(params.Width, params.Height);
    PlaceWindows();
    ocQuestion_->show();
    return;
  }
  // The previous frame is cleared before the new one is built. The window stays hidden until
  // ShowQuestionAndAnswers slides it in.
  fQuestAttach_->hide();
  fQuestAttach_->SetFrame(nullptr);
  auto* frame = new TfrQuestAttach(type, file, params, *mpMain_, pnlQuestion_->width());
  fQuestAttach_->SetFrame(frame);
  fQuestAttach_->SetResizable(!frame->FixedSize());
  const int questionBottom = pnlQuestion_->y() + pnlQuestion_->height();
  // Placed 10 px below the question panel. The slide later moves its left edge to 10.
  fQuestAttach_->move(0, questionBottom + 10);
  FitQuestAttach();
  // A video tells its size only once it plays.
  connect(frame, &TfrQuestAttach::NaturalSizeChanged, this, &TfTesting::FitQuestAttach);
  // Tells the show and hide slides to move the attachment window too.
  attachInUse_ = true;
  if (frame->LoadFailed()) ReportAttachFailure(QString::fromStdString(file));
}

// Also runs on NaturalSizeChanged. A resizable window adds its non-client and status heights to
// the frame's extra height; a fixed-size one adds only the frame's own extra height.
void TfTesting::FitQuestAttach() {
  const TfrQuestAttach* frame = fQuestAttach_->Frame();
  if (!frame) return;
  int extra = frame->ExtraHeight();
  const bool fixed = frame->FixedSize();
  if (!fixed) extra += fQuestAttach_->NonClientHeight() + fQuestAttach_->StatusHeight();
  const int questionBottom = pnlQuestion_->y() + pnlQuestion_->height();
  const QSize size =
      AttachWindowSize(this->size(), questionBottom, gbxInfo_->sizeHint().height(),
                       frame->NaturalSize(), extra, fixed, fQuestAttach_->NonClientHeight());
  fQuestAttach_->resize(size);
}

void TfTesting::ReportAttachFailure(const QString& file) {
  // Empty names and files already reported are dropped. reported_ is cleared in
  // HideQuestionAndAnswers, so a failing file is reported at most once per question, by its file
  // name without the path.
  if (file.isEmpty() || reported_.contains(file)) return;
  reported_.insert(file);
  engine_->ReportFailure(
      FormatText(session_texts::kAttachFailed, FromQt(QFileInfo(file).fileName())));
}

void TfTesting::StopMedia() {
  mpMain_->StopMedia();
}

void TfTesting::CloseMedia() {
  try {
    mpMain_->StopMedia();
  } catch (...) {
    // Closing after a failure must not fail again.
  }
}

// AnimateSpeed is a step count. A value of 0 or less still gives one step, which is a jump to the
// target.
int TfTesting::Steps() const {
  return std::max<int>(animateSpeed_, 1);
}

// For example, 7 steps give 3 half steps, and 1 step gives 1.
int TfTesting::HalfSteps() const {
  return std::max(1, Steps() / 2);
}

// Blocks the caller. All windows share one set of slide fields, so it first waits for any running
// slide to finish, then starts this one and runs loop_ until its last tick. A width or height of
// -1 keeps that size. Moving x from 0 to 100 in 4 steps adds 25 per 10 ms tick, about 40 ms in
// all.
void TfTesting::Slide(QWidget* window, int left, int top, int steps, int width, int height) {
  loop_.RunUntil([this] { return slideStepsLeft_ == 0; });
  steps = std::max(steps, 1);
  slideWindow_ = window;
  // The rectangle is kept in doubles, so fractional deltas add up exactly and each step only
  // rounds for display.
  slideRect_[0] = window->x();
  slideRect_[1] = window->y();
  slideRect_[2] = window->width();
  slideRect_[3] = window->height();
  slideDelta_[0] = static_cast<double>(left - window->x()) / steps;
  slideDelta_[1] = static_cast<double>(top - window->y()) / steps;
  slideDelta_[2] = width == -1 ? 0 : static_cast<double>(width - window->width()) / steps;
  slideDelta_[3] = height == -1 ? 0 : static_cast<double>(height - window->height()) / steps;
  slideStepsLeft_ = steps;
  tmrAnimation_->start();
  loop_.RunUntil([this] { return slideStepsLeft_ == 0; });
}

void TfTesting::tmrAnimationTimer() {
  // A tick after the slide has ended just stops the timer.
  if (slideStepsLeft_ <= 0) {
    tmrAnimation_->stop();
    return;
  }
  for (int i = 0; i < 4; ++i) slideRect_[i] += slideDelta_[i];
  // Moved and sized without changing the stacking order.
  if (slideWindow_)
    slideWindow_->setGeometry(
        static_cast<int>(std::lround(slideRect_[0])), static_cast<int>(std::lround(slideRect_[1])),
        static_cast<int>(std::lround(slideRect_[2])), static_cast<int>(std::lround(slideRect_[3])));
  ++slideTicks_;
  if (--slideStepsLeft_ == 0) tmrAnimation_->stop();
}

void TfTesting::ShowInfoPanel() {
  // infoIn_ is false during the slide, so PlaceWindows keeps the panel's sliding y. It turns true
  // only once the panel has reached its resting place.
  infoIn_ = false;
  PlaceWindows();
  gbxInfo_->move(0, height());
  gbxInfo_->show();
  Slide(gbxInfo_, 0, height() - gbxInfo_->height(), Steps());
  infoIn_ = true;
}

void TfTesting::HideInfoPanel() {
  infoIn_ = false;
  // Slides down past the bottom edge, and is hidden only after arriving there.
  Slide(gbxInfo_, 0, height(), Steps());
  gbxInfo_->hide();
}

void TfTesting::ShowQuestionAndAnswers() {
  // The question panel comes in from the left with full steps. The attachment then follows from
  // the left and the answers window from the right, each with half steps and one after another,
  // because every Slide waits.
  panelsIn_ = false;
  PlaceWindows();
  pnlQuestion_->move(-pnlQuestion_->width(), pnlQuestion_->y());
  pnlQuestion_->show();
  Slide(pnlQuestion_, 10, pnlQuestion_->y(), Steps());
  if (attachInUse_) {
    fQuestAttach_->move(-fQuestAttach_->width(), fQuestAttach_->y());
    fQuestAttach_->show();
    fQuestAttach_->raise();
    Slide(fQuestAttach_, 10, fQuestAttach_->y(), HalfSteps());
  }
  answersWindow_->move(width(), answersWindow_->y());
  answersWindow_->show();
  answersWindow_->raise();
  // The focus is set before the slide, so keys typed during it already reach the input.
  answersWindow_->FocusInput();
  // Fitted before sliding, so the window slides in at its final height.
  FitAnswersHeight();
  Slide(answersWindow_, width() - answersWindow_->width() - 10, answersWindow_->y(), HalfSteps());
  panelsIn_ = true;
  // Hover counts from here on: a pointer already resting on an answer shows
  // its attachment now.
  if (hovered_ >= 0) AnswerEntered(hovered_);
}

const TAnswerPanel* TfTesting::HoverPanel(int position) const {
  const auto& panels = answers_.List().Panels();
  // There is no hover pop-up while the panels are out or on their way, while the answers window is
  // hidden, or while the list is locked. Only panels flagged HoverPopup qualify.
  if (!panelsIn_ || !answersWindow_->isVisible() || answers_.List().Locked() || position < 0 ||
      position >= static_cast<int>(panels.size()))
    return nullptr;
  const TAnswerPanel& panel = panels[static_cast<std::size_t>(position)];
  return panel.HoverPopup ? &panel : nullptr;
}

void TfTesting::AnswerEntered(int position) {
  // The position is recorded even when no pop-up follows, so ShowQuestionAndAnswers can replay it
  // once the panels are in.
  hovered_ = position;
  const TAnswerPanel* panel = HoverPanel(position);
  if (!panel) return;
  // A sound plays without any pop-up or buttons.
  if (panel->AttachType == atSound) {
    mpMain_->PlayMedia(QString::fromStdString(panel->AttachFile), nullptr, nullptr, 0, nullptr,
                       panel->Attach.LoopSound);
    return;
  }
  // Sized like the answers window's width, and 30 % of the height less 20.
  fAnswersPopup_->resize(static_cast<int>(std::lround(width() * 50.0 / 100)) - 30,
                         static_cast<int>(std::lround(height() * 30.0 / 100)) - 20);
  if (!fAnswersPopup_->ShowAnswerPopup(panel->AttachType, panel->AttachFile, panel->Attach.Width,
                                       panel->Attach.Height))
    ReportAttachFailure(QString::fromStdString(panel->AttachFile));
  // The pop-up slides in even when loading failed; the failure is only reported.
  SlidePopupIn();
}

void TfTesting::AnswerLeft(int position) {
  // Another position leaving keeps the recorded hover.
  if (hovered_ == position) hovered_ = -1;
  const TAnswerPanel* panel = HoverPanel(position);
  if (!panel) return;
  if (panel->AttachType == atSound || panel->AttachType == atVideo) mpMain_->StopMedia();
  // Sounds never open the pop-up, so only other types slide it out.
  if (panel->AttachType != atSound && fAnswersPopup_->isVisible()) SlidePopupOut();
}

void TfTesting::SlidePopupIn() {
  // Counts every slide-in, so SlidePopupOut can tell whether another pop-up arrived during its own
  // slide.
  ++popupShows_;
  fAnswersPopup_->move(width() - fAnswersPopup_->width() - 10, -fAnswersPopup_->height());
  fAnswersPopup_->show();
  fAnswersPopup_->raise();
  Slide(fAnswersPopup_, fAnswersPopup_->x(), 10, HalfSteps());
}

void TfTesting::SlidePopupOut() {
  const int shows = popupShows_;
  Slide(fAnswersPopup_, fAnswersPopup_->x(), -fAnswersPopup_->height(), Steps());
  // The pointer may have reached the next answer meanwhile: its pop-up,
  // slid in again, stays.
  if (popupShows_ == shows) fAnswersPopup_->hide();
}

void TfTesting::HideQuestionAndAnswers() {
  // panelsIn_ turns false first, so hover is ignored and PlaceWindows keeps the sliding positions.
  panelsIn_ = false;
  fAnswersPopup_->hide();
  Slide(pnlQuestion_, -pnlQuestion_->width(), pnlQuestion_->y(), Steps());
  pnlQuestion_->hide();
  if (attachInUse_) {
    Slide(fQuestAttach_, -fQuestAttach_->width(), fQuestAttach_->y(), Steps());
    fQuestAttach_->hide();
  }
  // Hidden again whether or not it was slid out, so no attachment window stays up.
  fQuestAttach_->hide();
  attachInUse_ = false;
  // The neutral box goes away and the question text label comes back for the next question.
  delete ocQuestion_;
  ocQuestion_ = nullptr;
  lbQuestion_->show();
  Slide(answersWindow_, width(), answersWindow_->y(), Steps());
  answersWindow_->hide();
  // Nothing of this question's hover outlives it.
  fAnswersPopup_->hide();
  hovered_ = -1;
  // Lets the next question report the same files again.
  reported_.clear();
}

}  // namespace orv
