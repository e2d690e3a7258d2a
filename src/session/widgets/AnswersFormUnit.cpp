/*
 * Builds the answers window's widgets and keeps them mirroring a TAnswersModel. The model's change
 * callback runs Sync, which copies visibility, hint, OK state, typed text and scroll bar values
 * into the widgets. In the other direction, the scroll bar, the typed field, the OK button and
 * Ctrl+Enter send input to the model. The syncing_ flag marks widget changes that come from the
 * model, so the widgets' own change signals do not echo them back. After each sync, show and
 * resize, FitHint sizes the bottom panel to the hint, and FitScroll tells the model the content
 * and view heights.
 */
#include "session/widgets/AnswersFormUnit.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QVBoxLayout>

#include "qtsupport/QtText.h"
#include "qtsupport/SuiteStyle.h"
#include "session/SessionTexts.h"
#include "session/widgets/AnswersFrameUnit.h"

namespace orv {

namespace {

// The field's text as the model keeps it: Windows-1251 with CR LF line
// breaks, like every other line of the attempt's log.
std::string TypedText(const QString& field) {
  // Example: both "a\r\nb" and "a\nb" become "a\r\nb"; every CR is dropped before each LF is
  // widened to CR LF.
  QString text = field;
  text.remove(QLatin1Char('\r')).replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
  return FromQt(text);
}

}  // namespace

TfAnswers::TfAnswers(TAnswersModel& model, QWidget* parent)
    : QWidget(parent),
      model_(model),
      scbVert_(new QScrollBar(Qt::Vertical, this)),
      frAnswersList_(new TfrAnswersList(this)),
      pnlInput_(new QWidget(this)),
      mmInputAnswer_(new QPlainTextEdit(pnlInput_)),
      lbHint_(new QLabel(this)),
      btnOk_(new QPushButton(ToQt(session_texts::kOkButton), this)) {
  setObjectName(QStringLiteral("fAnswers"));
  setWindowTitle(ToQt(session_texts::kAnswersCaption));

  scbVert_->setObjectName(QStringLiteral("scbVert"));
  scbVert_->setFixedWidth(16);
  scbVert_->setRange(0, 100);
  scbVert_->setSingleStep(2);
  // Bar moves made by Sync are ignored, so only the user's scrolling reaches the model.
  connect(scbVert_, &QScrollBar::valueChanged, this, [this](int position) {
    if (!syncing_) model_.ScrollTo(position);
  });

  frAnswersList_->SetList(&model_.List());
  connect(frAnswersList_, &TfrAnswersList::ContentResized, this, [this] { FitScroll(); });
  // Asks the model to scroll so the focused panel shows with a margin of 10 above it and 11 below
  // it.
  connect(frAnswersList_, &TfrAnswersList::PanelFocused, this, [this](int position) {
    const QRect at = frAnswersList_->PanelRect(position);
    if (!at.isEmpty())
      model_.ScrollIntoView(at.top() - 10, at.bottom() + 11, frAnswersList_->height());
  });
  frAnswersList_->setAccessibleName(ToQt(session_texts::kAnswersCaption));

  pnlInput_->setObjectName(QStringLiteral("pnlInput"));
  mmInputAnswer_->setObjectName(QStringLiteral("mmInputAnswer"));
  mmInputAnswer_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // The filter catches Ctrl+Enter before the field turns it into a line break.
  mmInputAnswer_->installEventFilter(this);
  mmInputAnswer_->setAccessibleName(ToQt(session_texts::kInputAccessibleName));
  // Each edit goes to the model as Windows-1251 with CR LF breaks; text that Sync itself puts into
  // the field is not sent back.
  connect(mmInputAnswer_, &QPlainTextEdit::textChanged, this, [this] {
    if (!syncing_) model_.SetInputText(TypedText(mmInputAnswer_->toPlainText()));
  });
  auto* inputLayout = new QVBoxLayout(pnlInput_);
  inputLayout->setContentsMargins(10, 10, 10, 10);
  inputLayout->addWidget(mmInputAnswer_);

  lbHint_->setObjectName(QStringLiteral("lbHint"));
  lbHint_->setWordWrap(true);
  auto* hintShape = new QFrame(this);
  hintShape->setObjectName(QStringLiteral("shpHint"));
  hintShape->setStyleSheet(QStringLiteral(
      "#shpHint { background: #fff8dc; border: 1px solid #e3d6a8; border-radius: 4px; }"));
  auto* hintLayout = new QHBoxLayout(hintShape);
  hintLayout->setContentsMargins(8, 6, 8, 6);
  hintLayout->addWidget(lbHint_);

  btnOk_->setObjectName(QStringLiteral("btnOk"));
  btnOk_->setIcon(
      ThemeIcon({"dialog-ok", "emblem-default"}, style()->standardIcon(QStyle::SP_DialogOkButton)));
  btnOk_->setMinimumWidth(96);
  // Keys belong to the typed field: a focused "ОК" would take a Space or an
  // Enter meant for it (or send a sequence unchanged). Ctrl+Enter answers.
  btnOk_->setFocusPolicy(Qt::NoFocus);
  connect(btnOk_, &QPushButton::clicked, this, [this] { model_.PressOk(); });

  auto* control = new QWidget(this);
  control->setObjectName(QStringLiteral("pnlControl"));
  auto* controlLayout = new QHBoxLayout(control);
  controlLayout->setContentsMargins(8, 8, 8, 8);
  controlLayout->addWidget(btnOk_, 0, Qt::AlignTop);
  controlLayout->addWidget(hintShape, 1);

  auto* body = new QHBoxLayout;
  body->setContentsMargins(0, 0, 0, 0);
  body->setSpacing(0);
  body->addWidget(scbVert_);
  body->addWidget(frAnswersList_, 1);
  body->addWidget(pnlInput_, 1);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addLayout(body, 1);
  layout->addWidget(control);

  // From here on, any model change redraws the window; the Sync below draws the initial state
  // after the font is set.
  model_.SetOnChanged([this] { Sync(); });
  SetFontSize(12);
  Sync();
}

void TfAnswers::SetFontSize(int points) {
  frAnswersList_->SetFontSize(points);
  QFont font(QStringLiteral("Times New Roman"));
  font.setStyleHint(QFont::Serif);
  // Point sizes below 1 are raised to 1.
  font.setPointSize(std::max(points, 1));
  mmInputAnswer_->setFont(font);
}

int TfAnswers::ContentHeight() const {
  // The typed field counts as a fixed 100 pixels of content; panels report their stacked height.
  return model_.InputVisible() ? 100 : frAnswersList_->ContentHeight();
}

void TfAnswers::FocusInput() {
  if (model_.InputVisible()) mmInputAnswer_->setFocus(Qt::OtherFocusReason);
}

void TfAnswers::FitScroll() {
  // Resizes raised while Sync changes widgets are not passed to the model mid-sync.
  if (syncing_) return;
  model_.FitScroll(ContentHeight(), frAnswersList_->height());
}

void TfAnswers::Sync() {
  // Sync does not re-enter: a model change fired from inside it is dropped, not queued.
  if (syncing_) return;
  syncing_ = true;
  const bool input = model_.InputVisible();
  pnlInput_->setVisible(input);
  frAnswersList_->setVisible(!input);
  scbVert_->setVisible(!input);
  lbHint_->setText(ToQt(model_.Hint()));
  btnOk_->setEnabled(model_.OkEnabled());
  // The field is replaced only when its text differs from the model's, so text the user just typed
  // is not overwritten with the same content.
  if (TypedText(mmInputAnswer_->toPlainText()) != model_.InputText())
    mmInputAnswer_->setPlainText(ToQt(model_.InputText()).remove(QLatin1Char('\r')));
  const TScrollBar& bar = model_.ScrollBar();
  // These setters run while syncing_ is set, so valueChanged does not send the position back to
  // the model.
  scbVert_->setRange(bar.Min, bar.Max);
  scbVert_->setPageStep(bar.PageSize);
  scbVert_->setSingleStep(bar.SmallChange);
  scbVert_->setValue(bar.Position);
  scbVert_->setEnabled(bar.Enabled);
  frAnswersList_->SetContentTop(model_.ContentTop());
  syncing_ = false;
  FitHint();
}

void TfAnswers::keyPressEvent(QKeyEvent* event) {
  // Ctrl+Enter answers from the panels too (the keyboard's "ОК").
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
      (event->modifiers() & Qt::ControlModifier)) {
    model_.PressOk();
    return;
  }
  QWidget::keyPressEvent(event);
}

bool TfAnswers::eventFilter(QObject* watched, QEvent* event) {
  if (watched == mmInputAnswer_ && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Ctrl+Enter answers; Enter alone is a line break.
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
        (key->modifiers() & Qt::ControlModifier)) {
      model_.PressOk();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TfAnswers::FitHint() {
  // The bottom panel is as high as the hint's lines at the width it gets:
  // lay out once for the width, then fix the height.
  if (!isVisible()) return;  // measured again when shown, at its real width
  // The old minimum is cleared first so the label can shrink when the hint gets shorter.
  lbHint_->setMinimumHeight(0);
  // Pending layout requests are delivered and the layout is run now, so the label's width is
  // current before it is measured.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  layout()->activate();
  const int needed = lbHint_->heightForWidth(lbHint_->width());
  // A non-positive height leaves the minimum at 0.
  if (needed > 0) {
    lbHint_->setMinimumHeight(needed);
    // The nested layouts learn of it through posted requests: deliver them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    layout()->activate();
  }
}

void TfAnswers::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  FitHint();
  // FitScroll follows FitHint because the hint's height changes how much room the list gets.
  FitScroll();
}

void TfAnswers::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  FitHint();
  FitScroll();
}

}  // namespace orv
