/*
 * Builds the answer pop-up: a frame with a title strip and one sunken panel, hidden until used.
 * ShowAnswerPopup drops the previous content and sizes the panel first. It then either hands a
 * video to the shared TMediaPlayer, which draws into the panel, or puts a picture label or a
 * neutral box inside the panel. Relayout runs again on every resize and places the caption, the
 * panel and the content from the frame's current size. content_, natural_ and stretch_ carry what
 * Relayout needs between calls.
 */
#include "session/widgets/AnswersPopupFormUnit.h"

#include <QApplication>
#include <QLabel>
#include <QPixmap>

#include "qtsupport/QtText.h"
#include "qtsupport/WindowTools.h"
#include "session/SessionTexts.h"
#include "session/widgets/MediaPlayer.h"
#include "session/widgets/NeutralBox.h"
#include "session/widgets/QuestAttachFormUnit.h"

namespace orv {

TfAnswersPopup::TfAnswersPopup(TMediaPlayer& player, QWidget* parent)
    : QFrame(parent), player_(player), caption_(new QLabel(this)), panel_(new QFrame(this)) {
  setObjectName(QStringLiteral("fAnswersPopup"));
  setFrameShape(QFrame::Box);
  setAutoFillBackground(true);
  setPalette(QApplication::palette());
  MakeTitleStrip(caption_, ToQt(session_texts::kAnswerPopupCaption));
  panel_->setObjectName(QStringLiteral("POPUPPANEL"));
  static_cast<QFrame*>(panel_)->setFrameShape(QFrame::Panel);
  static_cast<QFrame*>(panel_)->setFrameShadow(QFrame::Sunken);
  hide();
}

// Caption height plus 8 plus the frame border at top and bottom; e.g. a caption hint of 20 and a
// frame width of 1 give 30.
int TfAnswersPopup::NonClientHeight() const {
  return caption_->sizeHint().height() + 8 + 2 * frameWidth();
}

// Deleting a null content_ does nothing, so the first call is harmless; a video widget is not
// content_ and is left to the player.
void TfAnswersPopup::Clear() {
  delete content_;
  content_ = nullptr;
  natural_ = {};
}

bool TfAnswersPopup::ShowAnswerPopup(TAttachType type, const std::string& file, int storedWidth,
                                     int storedHeight) {
  Clear();
  // The panel must have its size before PlayMedia, because the player fits its video to the
  // panel's size at once.
  Relayout();
  const QString path = QString::fromStdString(file);
  QPixmap picture;
  // A video returns here with no content_; the player watches the panel's resizes itself.
  if (type == atVideo) {
    player_.PlayMedia(path, nullptr, nullptr, 0, panel_);
    return true;
  }
  // Only a picture can count as loaded; every other type gets the neutral box.
  const bool loaded = type == atPicture && picture.load(path) && !picture.isNull();
  if (loaded) {
    auto* image = new QLabel(panel_);
    image->setObjectName(QStringLiteral("imgPopup"));
    image->setScaledContents(true);
    image->setPixmap(picture);
    content_ = image;
    natural_ = picture.size();
    stretch_ = true;
  } else {
    // Formulas, OLE objects and pictures the toolkit cannot decode.
    auto* box = new TNeutralBox(ToQt(AttachTypeName(type)), panel_);
    box->setObjectName(QStringLiteral("OLECONTAIN"));
    content_ = box;
    // Each stored side of 0 or less is replaced on its own; stored 0×150 gives 200×150.
    natural_ = QSize(storedWidth > 0 ? storedWidth : 200, storedHeight > 0 ? storedHeight : 100);
    stretch_ = false;
  }
  Relayout();
  content_->show();
  // False only for a picture that failed to load.
  return loaded || type != atPicture;
}

void TfAnswersPopup::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  Relayout();
}

void TfAnswersPopup::Relayout() {
  const int f = frameWidth();
  // With frame width 1 and NonClientHeight 30, the client area starts at y 29, and the panel sits
  // 10 inside it: at (11, 39), 20 narrower than the client width.
  const int top = NonClientHeight() - f;
  caption_->setGeometry(f, f, width() - 2 * f, top - f);
  panel_->setGeometry(f + 10, top + 10, std::max(width() - 2 * f - 20, 0),
                      std::max(height() - top - f - 20, 0));
  if (!content_) return;
  // The room is the panel less 2 on each side.
  const QSize room(panel_->width() - 4, panel_->height() - 4);
  QRect at;
  // A picture that fits the room keeps its natural size, centred in the whole panel; e.g. 100×50
  // in a 278×200 panel goes to (89, 75).
  if (stretch_ && natural_.width() <= room.width() && natural_.height() <= room.height())
    at = QRect((panel_->width() - natural_.width()) / 2, (panel_->height() - natural_.height()) / 2,
               natural_.width(), natural_.height());
  else
    at = FitStored(panel_->size(), natural_);
  // An empty rectangle hides the content instead of giving it a zero size.
  content_->setVisible(!at.isEmpty());
  if (!at.isEmpty()) content_->setGeometry(at);
}

}  // namespace orv
