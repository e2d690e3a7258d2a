/*
 * Sizes and builds the question attachment window. Pure functions turn window, panel and stored
 * sizes into rectangles. TfrQuestAttach builds a picture view, a sound row, a video panel or a
 * neutral box, depending on the type. Sound and video share one TMediaPlayer, and a video reports
 * its size through NaturalSizeChanged. TfQuestAttach places at most one such frame by hand, under
 * a caption strip and above an optional status bar and grip.
 */
#include "session/widgets/QuestAttachFormUnit.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScrollBar>
#include <QSizeGrip>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "qtsupport/QtText.h"
#include "qtsupport/WindowTools.h"
#include "session/SessionTexts.h"
#include "session/widgets/MediaPlayer.h"
#include "session/widgets/NeutralBox.h"

namespace orv {

namespace st = session_texts;

namespace {

int Round(double v) {
  return static_cast<int>(std::lround(v));
}

// The largest size of `stored`'s proportions within `room`, centred in it,
// offset by `margin`.
QRect Proportional(QSize room, QSize stored, int margin) {
  // Callers guarantee both stored sides are positive, because each one is used as a divisor.
  const int W = room.width(), H = room.height();
  const int w = stored.width(), h = stored.height();
  // Tries the full room width first and falls back to the full height when that is too tall.
  // Example: room 400 x 300, stored 300 x 600. The height would be 800 > 300, so fh = 300 and fw =
  // 150, which gives (127, 2, 150, 300) with margin 2.
  int fw = W, fh = Round(static_cast<double>(h) * W / w);
  if (fh > H) {
    fh = H;
    fw = Round(static_cast<double>(w) * H / h);
  }
  return QRect((W - fw) / 2 + margin, (H - fh) / 2 + margin, fw, fh);
}

// A page of the picture's scroll bars runs 0..100; the page is the part of
// the picture the view shows.
constexpr int kScrollRange = 100;

}  // namespace

QRect FitPicture(QSize view, QSize image, int shownType) {
  // A 2-pixel border on each side leaves the room. A view of 4 or less, or an image with a zero
  // side, gives an empty rectangle.
  const QSize room(view.width() - 4, view.height() - 4);
  if (room.width() <= 0 || room.height() <= 0 || image.width() <= 0 || image.height() <= 0)
    return {};
  switch (shownType) {
    // The natural size is centred in the whole view, not the room, and may overflow it. Example:
    // view 104 x 104 and image 200 x 100 give x = -48, y = 2.
    case 0:
      return QRect((view.width() - image.width()) / 2, (view.height() - image.height()) / 2,
                   image.width(), image.height());
    case 1: return QRect(QPoint(2, 2), room);
    default: return Proportional(room, image, 2);
  }
}

QRect FitStored(QSize room, QSize stored) {
  const QSize inner(room.width() - 4, room.height() - 4);
  if (inner.width() <= 0 || inner.height() <= 0 || stored.width() <= 0 || stored.height() <= 0)
    return {};
  return Proportional(inner, stored, 2);
}

QSize AttachWindowSize(QSize testingWindow, int questionBottom, int infoHeight, QSize natural,
                       int extra, bool fixed, int nonClient) {
  // Each zero or negative side falls back on its own, so 0 x 480 is read as 200 x 480.
  const int w = natural.width() > 0 ? natural.width() : 200;
  const int h = natural.height() > 0 ? natural.height() : 100;
  // A fixed size, such as a sound row, is the natural size plus the extra and non-client heights,
  // with no limits applied.
  if (fixed) return QSize(w, h + extra + nonClient);
  const int wb = Round(testingWindow.width() * 50.0 / 100);
  // Some room is always left, however tall the question panel grew.
  const int ha = std::max(testingWindow.height() - (questionBottom + infoHeight + extra + 20), 40);
  // The side that overflows its limit more decides the size. Example: testing window 1000 x 800,
  // questionBottom 300, info 40, extra 60, natural 640 x 480. Then wb = 500 and ha = 380. Since
  // 480/380 = 1.26 is less than 640/500 = 1.28, the width rules and the result is 500 x 435.
  if (static_cast<double>(h) / ha >= static_cast<double>(w) / wb)
    return QSize(Round(static_cast<double>(ha) * w / h), ha + extra);
  return QSize(wb, Round(static_cast<double>(h) * wb / w) + extra);
}

QRect OleInPlace(int panelWidth, int border, int windowHeight, int panelTop, int infoHeight,
                 QSize stored) {
  const int w = stored.width() > 0 ? stored.width() : 200;
  const int h = stored.height() > 0 ? stored.height() : 100;
  const int top = border + 6;
  // Both limits are clamped to at least 1 so the ratios below stay finite.
  const int W = std::max(panelWidth - 2 * (border + 6), 1);
  const int H = std::max(windowHeight - panelTop - infoHeight - 2 * border - 22, 1);
  // Example: panel 600 wide, border 2, window 700 high, top 100, info 40, stored 0 x 0 (read as
  // 200 x 100). Then W = 584 and H = 534. Since 100/534 < 200/584, the width rules and the result
  // is (8, 8, 584, 292).
  if (static_cast<double>(h) / H >= static_cast<double>(w) / W) {
    const int ow = Round(static_cast<double>(H) * w / h);
    return QRect((panelWidth - ow) / 2, top, ow, H);
  }
  return QRect(top, top, W, Round(static_cast<double>(h) * W / w));
}

// --- TfrQuestAttach ---

TfrQuestAttach::TfrQuestAttach(TAttachType type, const std::string& file,
                               const TAttachParams& params, TMediaPlayer& player, int questionWidth,
                               QWidget* parent)
    : QFrame(parent),
      type_(type),
      file_(QString::fromStdString(file)),
      params_(params),
      player_(player),
      stored_(params.Width, params.Height) {
  setObjectName(QStringLiteral("QUEST_ATTACH_FRAME"));
  // Every type other than picture, sound and video gets a box of the stored size. A zero side is
  // kept here, so FitStored returns empty and the box stays hidden.
  switch (type) {
    case atPicture: BuildPicture(); break;
    case atSound:
      BuildSound();
      // A sound row spans the question panel and is 34 high. FixedSize reports that this size is
      // used as is.
      natural_ = QSize(questionWidth, 34);
      fixed_ = true;
      break;
    case atVideo: BuildVideo(); break;
    default: BuildBox(ToQt(AttachTypeName(type)), stored_, false); break;
  }
}

void TfrQuestAttach::BuildPicture() {
  QPixmap picture;
  // On failure, BuildBox sets natural_ to the stored size, with zero sides read as 200 x 100.
  if (!picture.load(file_) || picture.isNull()) {
    // EMF, WMF and damaged files: the neutral box of the stored size.
    failed_ = true;
    BuildBox(ToQt(AttachTypeName(atPicture)), stored_, true);
    return;
  }
  view_ = new QWidget(this);
  view_->setObjectName(QStringLiteral("pnlView"));
  imgPicture_ = new QLabel(view_);
  imgPicture_->setObjectName(QStringLiteral("imgPicture"));
  // The label stretches its pixmap to the geometry LayoutPicture gives it; this is how the fit
  // modes scale the picture.
  imgPicture_->setScaledContents(true);
  imgPicture_->setPixmap(picture);
  natural_ = picture.size();
  // The bars belong to this frame, not to the view, so they sit beside the picture instead of
  // scrolling with it.
  sbHorz_ = new QScrollBar(Qt::Horizontal, this);
  sbHorz_->setObjectName(QStringLiteral("sbHorz"));
  sbVert_ = new QScrollBar(Qt::Vertical, this);
  sbVert_->setObjectName(QStringLiteral("sbVert"));
  for (QScrollBar* bar : {sbHorz_, sbVert_}) {
    bar->setSingleStep(1);
    connect(bar, &QScrollBar::valueChanged, this, [this] { LayoutPicture(); });
  }
}

void TfrQuestAttach::BuildSound() {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(8, 2, 8, 2);
  auto* label = new QLabel(ToQt(st::kSoundFragment), this);
  label->setObjectName(QStringLiteral("lbSound"));
  btnPlay_ = new QPushButton(ToQt(st::kSoundPlay), this);
  btnPlay_->setObjectName(QStringLiteral("btnPlay"));
  btnStop_ = new QPushButton(ToQt(st::kSoundStop), this);
  btnStop_->setObjectName(QStringLiteral("btnStop"));
  btnStop_->setEnabled(false);
  row->addWidget(label, 1);
  row->addWidget(btnPlay_);
  row->addWidget(btnStop_);
  connect(btnPlay_, &QPushButton::clicked, this, [this] { Play(); });
  connect(btnStop_, &QPushButton::clicked, this, [this] {
    player_.StopMedia();
    btnPlay_->setEnabled(true);
    btnStop_->setEnabled(false);
  });
  // This runs only after both buttons exist, because Play hands them to the player.
  if (params_.AutoStart) Play();
}

void TfrQuestAttach::BuildVideo() {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* top = new QLabel(ToQt(st::kVideoBar), this);
  top->setObjectName(QStringLiteral("pnlVideoTop"));
  QFont font(QStringLiteral("Times New Roman"));
  font.setStyleHint(QFont::Serif);
  font.setPixelSize(21);
  top->setFont(font);
  top->setAlignment(Qt::AlignCenter);
  top->setFixedHeight(QFontMetrics(font).height() + 8);
  topBar_ = top;
  pnlVideo_ = new QWidget(this);
  pnlVideo_->setObjectName(QStringLiteral("pnlVideo"));
  pnlVideo_->setAutoFillBackground(true);
  QPalette black = pnlVideo_->palette();
  black.setColor(QPalette::Window, Qt::black);
  pnlVideo_->setPalette(black);
  bottomBar_ = new QWidget(this);
  bottomBar_->setObjectName(QStringLiteral("pnlVideoBottom"));
  auto* buttons = new QHBoxLayout(bottomBar_);
  buttons->setContentsMargins(6, 4, 6, 4);
  btnPlay_ = new QPushButton(ToQt(st::kVideoStart), bottomBar_);
  btnPlay_->setObjectName(QStringLiteral("btnPlay"));
  btnStop_ = new QPushButton(ToQt(st::kVideoStop), bottomBar_);
  btnStop_->setObjectName(QStringLiteral("btnStop"));
  btnStop_->setEnabled(false);
  buttons->addStretch(1);
  buttons->addWidget(btnPlay_);
  buttons->addWidget(btnStop_);
  buttons->addStretch(1);
  column->addWidget(topBar_);
  column->addWidget(pnlVideo_, 1);
  column->addWidget(bottomBar_);
  // The height that is not video: the top bar plus the bottom bar's preferred height, read before
  // any layout pass. ExtraHeight reports it.
  extra_ = topBar_->height() + bottomBar_->sizeHint().height();
  connect(btnPlay_, &QPushButton::clicked, this, [this] { Play(); });
  connect(btnStop_, &QPushButton::clicked, this, [this] {
    player_.StopMedia();
    btnPlay_->setEnabled(true);
    btnStop_->setEnabled(false);
  });
  // The player is shared, so reports for other displays are dropped, and an unchanged size emits
  // nothing.
  connect(&player_, &TMediaPlayer::VideoSizeKnown, this, [this](QWidget* display, QSize size) {
    if (display != pnlVideo_ || size == natural_) return;
    natural_ = size;
    emit NaturalSizeChanged();
  });
  // A video starts on construction; a sound starts only when AutoStart is set.
  Play();
}

void TfrQuestAttach::Play() {
  // Only a video gets a display and is fitted. Looping applies only to a sound with LoopSound set.
  const QSize natural = player_.PlayMedia(file_, btnPlay_, btnStop_, params_.ShownType,
                                          type_ == atVideo ? pnlVideo_ : nullptr,
                                          type_ == atSound && params_.LoopSound);
  // The player returns 0 x 0 until the video reports its size, so natural_ can stay at the invalid
  // default -1 x -1 until VideoSizeKnown updates it.
  if (type_ == atVideo && natural.isValid() && !natural.isEmpty()) natural_ = natural;
}

void TfrQuestAttach::BuildBox(const QString& name, QSize stored, bool zeroAsDefault) {
  // Only a failed picture uses the defaults. A formula or OLE box with a zero side keeps it.
  if (zeroAsDefault) {
    if (stored.width() <= 0) stored.setWidth(200);
    if (stored.height() <= 0) stored.setHeight(100);
  }
  stored_ = stored;
  natural_ = stored;
  view_ = new QWidget(this);
  view_->setObjectName(QStringLiteral("pnlView"));
  box_ = new TNeutralBox(name, view_);
  box_->setObjectName(QStringLiteral("OLECONTAIN"));
  box_->setToolTip(ToQt(st::kOleContainerCaption));
}

void TfrQuestAttach::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  // A picture lays out itself and its bars. A box fills the frame and keeps the stored proportions
  // inside a 2-pixel border. Sound and video rely on their layouts.
  if (imgPicture_) {
    LayoutPicture();
  } else if (box_) {
    view_->setGeometry(rect());
    const QRect at = FitStored(view_->size(), stored_);
    box_->setVisible(!at.isEmpty());
    if (!at.isEmpty()) box_->setGeometry(at);
  }
}

void TfrQuestAttach::LayoutPicture() {
  // This first pass only decides which bars are needed. Only ShownType 0 can overflow, because the
  // other modes fit inside the room.
  QRect at = FitPicture(size(), natural_, params_.ShownType);
  const bool wide = at.width() > width() - 4, tall = at.height() > height() - 4;
  const int barW = sbVert_->sizeHint().width(), barH = sbHorz_->sizeHint().height();
  // Each shown bar takes its thickness from the opposite side of the view, and the picture is then
  // fitted again. Example: frame 304 x 204, image 600 x 150, ShownType 0, bar height 16. Only wide
  // is true, so the view is 304 x 188 and the picture sits at (-148, 19).
  const QSize viewSize(width() - (tall ? barW : 0), height() - (wide ? barH : 0));
  view_->setGeometry(0, 0, viewSize.width(), viewSize.height());
  at = FitPicture(viewSize, natural_, params_.ShownType);
  imgPicture_->setVisible(!at.isEmpty());
  if (at.isEmpty()) return;
  // The page is the visible share of the picture in hundredths, clamped to 1..100, and the value
  // runs to 100 minus the page. In the example, page = round(100 * 304 / 600) = 51, so the range
  // is 0..49.
  auto fitBar = [](QScrollBar* bar, bool shown, int view, int image) {
    bar->setVisible(shown);
    if (!shown) {
      // A hidden bar returns to 0, so a later overflow starts at the picture's edge.
      bar->setValue(0);
      return;
    }
    const int page =
        std::clamp(Round(kScrollRange * static_cast<double>(view) / image), 1, kScrollRange);
    bar->setPageStep(page);
    bar->setRange(0, kScrollRange - page);
  };
  fitBar(sbHorz_, wide, viewSize.width(), at.width());
  fitBar(sbVert_, tall, viewSize.height(), at.height());
  // Value 49 on a 600-pixel picture gives x = -294, which puts the right edge at 306, just past
  // the view's 304.
  if (wide) at.moveLeft(-Round(static_cast<double>(sbHorz_->value()) / kScrollRange * at.width()));
  if (tall) at.moveTop(-Round(static_cast<double>(sbVert_->value()) / kScrollRange * at.height()));
  imgPicture_->setGeometry(at);
  // Each bar spans only the view's width or height, so the two never overlap in the corner.
  sbHorz_->setGeometry(0, height() - barH, viewSize.width(), barH);
  sbVert_->setGeometry(width() - barW, 0, barW, viewSize.height());
}

// --- TfQuestAttach ---

TfQuestAttach::TfQuestAttach(QWidget* parent)
    : QFrame(parent),
      caption_(new QLabel(this)),
      status_(new QLabel(this)),
      grip_(new QSizeGrip(this)) {
  setObjectName(QStringLiteral("fQuestAttach"));
  // A sub-window: the size grip resizes this frame, not the testing window.
  setWindowFlags(Qt::SubWindow);
  setFrameShape(QFrame::Box);
  setAutoFillBackground(true);
  setPalette(QApplication::palette());
  MakeTitleStrip(caption_, ToQt(st::kQuestAttachCaption));
  status_->setObjectName(QStringLiteral("sbMain"));
  status_->setText(ToQt(st::kQuestAttachStatus));
  status_->setContentsMargins(6, 0, 6, 0);
  hide();
}

int TfQuestAttach::NonClientHeight() const {
  // The caption strip is its size hint plus 8; the frame adds its width at the top and at the
  // bottom.
  return caption_->sizeHint().height() + 8 + 2 * frameWidth();
}

int TfQuestAttach::StatusHeight() const {
  return std::max(status_->sizeHint().height(), grip_->sizeHint().height()) + 4;
}

void TfQuestAttach::SetFrame(TfrQuestAttach* frame) {
  // The old frame is deleted at once. A frame already destroyed elsewhere reads as null through
  // the QPointer, so nothing is deleted twice.
  delete frame_.data();
  frame_ = frame;
  if (frame) {
    // Reparenting hides a widget, so the frame is shown again. Passing null only removes the old
    // frame.
    frame->setParent(this);
    frame->show();
  }
  Relayout();
}

void TfQuestAttach::SetResizable(bool resizable) {
  resizable_ = resizable;
  status_->setVisible(resizable);
  grip_->setVisible(resizable);
  Relayout();
}

void TfQuestAttach::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  Relayout();
}

void TfQuestAttach::Relayout() {
  const int f = frameWidth();
  // Example: caption hint 20 and frame width 1. NonClientHeight is 30, the caption covers y 1..28,
  // and the content starts at y 29.
  const int top = NonClientHeight() - f;
  caption_->setGeometry(f, f, width() - 2 * f, top - f);
  const int statusH = resizable_ ? StatusHeight() : 0;
  if (resizable_) {
    status_->setGeometry(f, height() - f - statusH, width() - 2 * f, statusH);
    const QSize g = grip_->sizeHint();
    grip_->setGeometry(width() - f - g.width(), height() - f - g.height(), g.width(), g.height());
    grip_->raise();
  }
  // The frame fills what the caption, status bar and borders leave, and its height is never
  // negative.
  if (frame_)
    frame_->setGeometry(f, top, width() - 2 * f, std::max(height() - top - f - statusH, 0));
}

}  // namespace orv
