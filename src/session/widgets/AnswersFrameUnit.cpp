/*
 * Draws a TAnswersListModel as a column of panel widgets inside an inner widget, which the frame
 * moves to scroll. Refresh grows or shrinks the panel vector to the model's count and lets each
 * panel take its state. Relayout then stacks the panels and reports the content height through
 * ContentResized. Each panel turns mouse, key and focus events into model calls, addressed by its
 * index in the frame's panels_. Panels also raise the frame's signals for focus, hover, media
 * buttons and failed pictures. A process-wide accessibility factory gives screen readers each
 * panel's role and its checked or selected state.
 */
#include "session/widgets/AnswersFrameUnit.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <algorithm>

#include "model/ConstantsUnit.h"
#include "qtsupport/QtText.h"
#include "session/SessionTexts.h"
#include "session/widgets/NeutralBox.h"

namespace orv {

namespace {

QColor Rgb(const TRgb& c) {
  return QColor(c.R, c.G, c.B);
}

}  // namespace

// One answer panel ("APANEL<n>"): its colours, label and inline attachment.
// It takes every mouse event of its area, as the mouse layer over a panel.
class TAnswerPanelWidget : public QFrame {
 public:
  TAnswerPanelWidget(TfrAnswersList* frame, QWidget* parent)
      : QFrame(parent), frame_(frame), label_(new QLabel(this)) {
    setFrameShape(QFrame::NoFrame);
    label_->setObjectName(QStringLiteral("ALABEL"));
    label_->setWordWrap(true);
    // The label lets mouse events through, so a press on the text reaches the panel's own
    // handlers.
    label_->setAttribute(Qt::WA_TransparentForMouseEvents);
    setMouseTracking(true);
  }

  // Takes the panel's state; rebuilds the attachment when the answer changed.
  void Show(const TAnswerPanel& panel, TListMode mode, int fontSize) {
    setObjectName(QString::fromStdString(panel.Name()));
    mode_ = mode;
    selected_ = panel.Selected;
    // Tab reaches the panels of a list that takes answers; a click gives
    // no focus, so the arrows go on scrolling for the mouse's user.
    const bool keys = frame_->list_ && !frame_->list_->Locked();
    setFocusPolicy(keys ? Qt::TabFocus : Qt::NoFocus);
    if (!keys && hasFocus()) clearFocus();
    // The attachment is rebuilt only for a different Stored answer or on the first show. Selection
    // or colour changes keep the existing picture, box or buttons.
    const bool newAnswer = panel.Stored != stored_ || !built_;
    stored_ = panel.Stored;
    built_ = true;
    colours_ = PanelColours(mode, panel);
    QFont font(QStringLiteral("Times New Roman"));
    font.setStyleHint(QFont::Serif);
    font.setPointSize(std::max(fontSize, 1));
    label_->setFont(font);
    label_->setText(ToQt(panel.Text));
    setAccessibleName(label_->text());
    label_->setVisible(panel.LabelVisible);
    QPalette pal = label_->palette();
    pal.setColor(QPalette::WindowText, Rgb(colours_.Text));
    label_->setPalette(pal);
    if (newAnswer) BuildAttachment(panel);
    update();
  }

  // Height for the width W, placing the children (the panel layouts of the
  // answers list).
  int Layout(int width) {
    // Example: width 400 with attachWidth_ 150 leaves 400 - 170 - 10 = 220 for the label; with
    // sound buttons it leaves 260; plain text gets 380.
    const int labelWidth = [&] {
      if (picture_ || box_) return width - (attachWidth_ + 20) - 10;
      if (play_) return width - 130 - 10;
      return width - 20;
    }();
    const int labelHeight = !label_->isHidden() && !label_->text().isEmpty()
                                ? label_->heightForWidth(std::max(labelWidth, 20))
                                : 0;
    // A panel is at least 40 high: 20 of content plus 10 of padding above and 10 below.
    int height = std::max(labelHeight, 20) + 20;
    if (picture_ || box_) {
      QWidget* attach = picture_ ? static_cast<QWidget*>(picture_) : box_;
      const bool alone = label_->isHidden() || label_->text().isEmpty();
      // A lone attachment may take 60% of the width and is centred; beside text it takes 50%.
      // Example: width 400 beside text gives 180, so a 300x200 picture shows at 180x120.
      const int full = alone ? width * 60 / 100 - 20 : width * 50 / 100 - 20;
      // The attachment is never wider than its natural size and never narrower than 1 pixel.
      const int w = std::max(1, std::min(full, naturalWidth_));
      const int h = naturalWidth_ > 0 ? naturalHeight_ * w / naturalWidth_ : 0;
      attachWidth_ = w;
      attach->setGeometry(alone ? (width - w) / 2 : 10, 10, w, h);
      label_->setGeometry(w + 20, 10, std::max(width - w - 30, 20), labelHeight);
      height = std::max({labelHeight, 20, h}) + 20;
    } else if (play_) {
      play_->setGeometry(10, 10, 50, 24);
      // Play sits at 10 and Stop at 70, each 50 wide, so the label starts at 130.
      stop_->setGeometry(70, 10, 50, 24);
      label_->setGeometry(130, 10, std::max(width - 140, 20), labelHeight);
      height = std::max({labelHeight, 20, 24}) + 20;
    } else {
      label_->setGeometry(10, 10, std::max(width - 20, 20), labelHeight);
    }
    return height;
  }

  QPushButton* PlayButton() const { return play_; }
  QPushButton* StopButton() const { return stop_; }
  TListMode Mode() const { return mode_; }
  bool Selected() const { return selected_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), Rgb(colours_.Fill));
    p.setPen(Rgb(colours_.Outline));
    // Shrinking by one pixel keeps the right and bottom border lines inside the widget.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    if (hasFocus()) {
      // The keyboard's place: a dotted line inside the border, in the text's
      // colour, which stands out on every fill.
      p.setPen(QPen(Rgb(colours_.Text), 1, Qt::DotLine));
      p.drawRect(rect().adjusted(3, 3, -4, -4));
    }
  }
  void focusInEvent(QFocusEvent* event) override {
    QFrame::focusInEvent(event);
    update();
    // Tells the window the focused position, so it can scroll that panel into view.
    emit frame_->PanelFocused(Position());
  }
  void focusOutEvent(QFocusEvent* event) override {
    QFrame::focusOutEvent(event);
    update();
  }
  void keyPressEvent(QKeyEvent* event) override {
    TAnswersListModel* list = frame_->list_;
    // A missing or locked list, or any modifier other than the keypad's, leaves the key unhandled
    // here.
    if (!list || list->Locked() || event->modifiers() & ~Qt::KeypadModifier) {
      QFrame::keyPressEvent(event);  // Ctrl+Enter goes on to the window
      return;
    }
    switch (event->key()) {
      case Qt::Key_Space: list->KeySpace(Position()); break;
      case Qt::Key_Up:
      case Qt::Key_Down: {
        // KeyStep gives the position to focus next. If no other panel is there, only a scroll
        // request for that position is sent.
        const int target = list->KeyStep(Position(), event->key() == Qt::Key_Up);
        if (QWidget* next = frame_->Panel(target); next && next != this)
          next->setFocus(Qt::TabFocusReason);
        else
          emit frame_->PanelFocused(target);  // the panel moved: keep it in view
        break;
      }
      // Unhandled keys return before accept, so they can travel on to the window.
      default: QFrame::keyPressEvent(event); return;
    }
    event->accept();
  }
  void enterEvent(QEnterEvent*) override {
    if (!frame_->list_) return;
    frame_->list_->MouseEnter(Position());
    // Hover always reaches the model; the frame's enter and leave signals are raised only while
    // the list is not locked.
    if (!frame_->list_->Locked()) emit frame_->PanelEntered(Position());
  }
  void leaveEvent(QEvent*) override {
    if (!frame_->list_) return;
    frame_->list_->MouseLeave(Position());
    if (!frame_->list_->Locked()) emit frame_->PanelLeft(Position());
  }
  void mousePressEvent(QMouseEvent* event) override {
    // A left press goes to the model, which may start a drag that the release then ends.
    if (event->button() == Qt::LeftButton && frame_->list_) frame_->list_->MouseDown(Position());
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    TAnswersListModel* list = frame_->list_;
    if (!list || event->button() != Qt::LeftButton || list->Dragging() < 0) return;
    // The drop lands on the panel under the pointer, whichever panel holds
    // the mouse grab.
    const int target = frame_->PositionAt(mapTo(frame_->inner_, event->position().toPoint()));
    // Dropping outside every panel (-1) or back on the dragged panel just ends the drag.
    if (target >= 0 && target != list->Dragging())
      list->DropOn(target);
    else
      list->EndDrag();
  }

 private:
  // The position is the index in panels_, which matches the model's list position because Refresh
  // shows panel i from model panel i.
  int Position() const {
    const auto& panels = frame_->panels_;
    return static_cast<int>(std::find(panels.begin(), panels.end(), this) - panels.begin());
  }

  void BuildAttachment(const TAnswerPanel& panel) {
    // Old children are deleted and every pointer is reset, so Layout never sees a stale
    // attachment.
    delete picture_;
    delete box_;
    delete play_;
    delete stop_;
    picture_ = nullptr;
    box_ = nullptr;
    play_ = stop_ = nullptr;
    naturalWidth_ = naturalHeight_ = 0;
    // Text-only panels get no attachment at all.
    if (panel.TextOnly) return;
    switch (panel.AttachType) {
      case atPicture: {
        QPixmap pixmap;
        // A picture that fails to load shows a neutral 200x100 box instead and reports its file
        // through AttachFailed.
        if (pixmap.load(QString::fromStdString(panel.AttachFile)) && !pixmap.isNull()) {
          picture_ = new QLabel(this);
          picture_->setObjectName(QStringLiteral("AIMAGE"));
          picture_->setScaledContents(true);
          picture_->setPixmap(pixmap);
          picture_->setAttribute(Qt::WA_TransparentForMouseEvents);
          naturalWidth_ = pixmap.width();
          naturalHeight_ = pixmap.height();
        } else {
          MakeBox(ToQt(texts::kAttachPicture), 200, 100);
          emit frame_->AttachFailed(QString::fromStdString(panel.AttachFile));
        }
        break;
      }
      case atSound: {
        play_ = new QPushButton(ToQt(session_texts::kPlayButton), this);
        play_->setObjectName(QStringLiteral("BTNSTART"));
        stop_ = new QPushButton(ToQt(session_texts::kStopButton), this);
        stop_->setObjectName(QStringLiteral("BTNSTOP"));
        stop_->setEnabled(false);
        // Clicked, they keep no focus that would take the keys.
        for (QPushButton* b : {play_, stop_}) b->setFocusPolicy(Qt::NoFocus);
        // The player sets both buttons while the sound plays and ends.
        QObject::connect(play_, &QPushButton::clicked, frame_,
                         [this] { emit frame_->PlayRequested(Position()); });
        QObject::connect(stop_, &QPushButton::clicked, frame_, [this] {
          // Stop swaps the buttons' enabled state at once, before the player is asked to stop.
          stop_->setEnabled(false);
          play_->setEnabled(true);
          emit frame_->StopRequested(Position());
        });
        break;
      }
      case atFormula:
      case atOle:
        // Formula and OLE answers show a named box of 200x100 unless the attachment gives its own
        // size; a zero dimension counts as unset.
        MakeBox(ToQt(AttachTypeName(panel.AttachType)),
                panel.Attach.Width ? panel.Attach.Width : 200,
                panel.Attach.Height ? panel.Attach.Height : 100);
        break;
      default: break;
    }
    // Children created after the panel is already visible stay hidden until shown explicitly.
    for (QWidget* w : {static_cast<QWidget*>(picture_), static_cast<QWidget*>(box_),
                       static_cast<QWidget*>(play_), static_cast<QWidget*>(stop_)})
      if (w) w->show();
  }

  void MakeBox(const QString& text, int width, int height) {
    // The box is the panel's child and is deleted with the panel or by the next BuildAttachment.
    box_ = new TNeutralBox(text, this);
    box_->setObjectName(QStringLiteral("AOLE"));
    naturalWidth_ = width;
    naturalHeight_ = height;
  }

  TfrAnswersList* frame_;
  QLabel* label_;
  QLabel* picture_ = nullptr;
  QWidget* box_ = nullptr;
  QPushButton* play_ = nullptr;
  QPushButton* stop_ = nullptr;
  int naturalWidth_ = 0, naturalHeight_ = 0, attachWidth_ = 0;
  int stored_ = -1;
  bool built_ = false;
  TListMode mode_ = lmSingle;
  bool selected_ = false;
  TPanelColours colours_;
};

namespace {

// What a screen reader hears of a panel: a radio button or a check box of
// a choice, checked when chosen; a list item of a sequence; named by its text.
class TAnswerPanelAccessible : public QAccessibleWidget {
 public:
  explicit TAnswerPanelAccessible(TAnswerPanelWidget* panel)
      : QAccessibleWidget(panel), panel_(panel) {}

  // Asked each time: a panel serves every question.
  QAccessible::Role role() const override {
    switch (panel_->Mode()) {
      case lmSingle: return QAccessible::RadioButton;
      case lmMultiple: return QAccessible::CheckBox;
      default: return QAccessible::ListItem;
    }
  }

  // Choices report checkable and checked; sequence items report selectable and selected instead.
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    if (panel_->Mode() == lmSingle || panel_->Mode() == lmMultiple) {
      s.checkable = true;
      s.checked = panel_->Selected();
    } else {
      s.selectable = true;
      s.selected = panel_->Selected();
    }
    return s;
  }

 private:
  TAnswerPanelWidget* panel_;
};

// The factory answers only for panel widgets; returning nullptr leaves other objects to Qt's
// default interfaces.
QAccessibleInterface* AnswerPanelAccessible(const QString&, QObject* object) {
  if (auto* panel = dynamic_cast<TAnswerPanelWidget*>(object))
    return new TAnswerPanelAccessible(panel);
  return nullptr;
}

}  // namespace

TfrAnswersList::TfrAnswersList(QWidget* parent) : QWidget(parent), inner_(new QWidget(this)) {
  // The static initialiser installs the factory once per process, when the first frame is built.
  [[maybe_unused]] static const bool accessible = [] {
    QAccessible::installFactory(AnswerPanelAccessible);
    return true;
  }();
  setObjectName(QStringLiteral("frAnswersList"));
  inner_->setObjectName(QStringLiteral("pnlInner"));
  setAutoFillBackground(true);
}

void TfrAnswersList::SetList(TAnswersListModel* list) {
  // The old model's callback is cleared first, so that model no longer calls into this frame.
  if (list_) list_->SetOnChanged(nullptr);
  list_ = list;
  if (list_) list_->SetOnChanged([this] { Refresh(); });
  Refresh();
}

void TfrAnswersList::SetFontSize(int points) {
  fontSize_ = points;
  Refresh();
}

QWidget* TfrAnswersList::Panel(int position) const {
  // Out-of-range positions give nullptr, which PlayButton, StopButton and PanelRect turn into
  // nullptr or an empty rect.
  return position >= 0 && position < static_cast<int>(panels_.size()) ? panels_[position] : nullptr;
}

QPushButton* TfrAnswersList::PlayButton(int position) const {
  const auto* panel = static_cast<TAnswerPanelWidget*>(Panel(position));
  return panel ? panel->PlayButton() : nullptr;
}

QPushButton* TfrAnswersList::StopButton(int position) const {
  const auto* panel = static_cast<TAnswerPanelWidget*>(Panel(position));
  return panel ? panel->StopButton() : nullptr;
}

bool TfrAnswersList::HasFocusedPanel() const {
  const QWidget* focus = QApplication::focusWidget();
  // True only when the application's focus widget is one of this frame's panels.
  return focus && std::find(panels_.begin(), panels_.end(), focus) != panels_.end();
}

QRect TfrAnswersList::PanelRect(int position) const {
  const QWidget* panel = Panel(position);
  return panel ? panel->geometry() : QRect();
}

int TfrAnswersList::ContentHeight() const {
  // An empty list reports 0 whatever size inner_ has.
  return panels_.empty() ? 0 : inner_->height();
}

void TfrAnswersList::SetContentTop(int top) {
  // Scrolling moves inner_ alone; the panels keep their coordinates inside it.
  inner_->move(0, top);
}

void TfrAnswersList::Refresh() {
  const int count = list_ ? list_->Count() : 0;
  // Surplus panels are deleted from the end. New ones become children of inner_ and are shown
  // explicitly, since inner_ may already be visible.
  while (static_cast<int>(panels_.size()) > count) {
    delete panels_.back();
    panels_.pop_back();
  }
  while (static_cast<int>(panels_.size()) < count) {
    panels_.push_back(new TAnswerPanelWidget(this, inner_));
    panels_.back()->show();
  }
  // Every panel takes its model state again on each refresh, by position.
  for (int i = 0; i < count; ++i) panels_[i]->Show(list_->Panels()[i], list_->Mode(), fontSize_);
  Relayout();
}

void TfrAnswersList::Relayout() {
  // The flag drops nested calls made while a layout is already running.
  if (layingOut_) return;
  layingOut_ = true;
  // Panels are 20 narrower than the frame, with 10 on each side, and never narrower than 40.
  // Example: a 300-wide frame gives 280-wide panels at x 10.
  const int width = std::max(this->width() - 20, 40);
  int top = 10;
  for (TAnswerPanelWidget* panel : panels_) {
    const int height = panel->Layout(width);
    panel->setGeometry(10, top, width, height);
    top += height + 10;
  }
  // Panels from 10 with 10 between them and 10 below the last.
  const int inner = panels_.empty() ? 0 : top;
  // inner_ keeps its current y, so a relayout does not undo the scrolling.
  inner_->setGeometry(0, inner_->y(), this->width(), inner);
  layingOut_ = false;
  // The height is emitted even when it is 0, after the flag has been cleared.
  emit ContentResized(inner);
}

int TfrAnswersList::PositionAt(const QPoint& innerPoint) const {
  // Takes a point in inner_'s coordinates and returns -1 when it falls between or beyond the
  // panels.
  for (std::size_t i = 0; i < panels_.size(); ++i)
    if (panels_[i]->geometry().contains(innerPoint)) return static_cast<int>(i);
  return -1;
}

void TfrAnswersList::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // A width change lays out every panel again, since label heights depend on width.
  Relayout();
}

}  // namespace orv
