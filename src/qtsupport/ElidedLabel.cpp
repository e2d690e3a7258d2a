/*
 * Shows one line of plain text cut to the label's current width, with the whole text kept in full_
 * and offered as the tool tip whenever it is cut. SetFullText, resizes and font changes all re-run
 * Elide, so the shown text always follows the latest width and font, while the size hints ask for
 * the whole text's width yet accept a few letters.
 */
#include "qtsupport/ElidedLabel.h"

#include <QEvent>
#include <QFontMetrics>

namespace orv {

// Plain text and no wrapping, so the shown text is exactly what elidedText measured on one line.
TElidedLabel::TElidedLabel(QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  setWordWrap(false);
}

void TElidedLabel::SetFullText(const QString& text) {
  // The testing window sets its texts on every tick of its clock.
  if (text == full_) return;
  full_ = text;
  Elide();
  // The wanted width changes with the text, so the layout is told to ask again.
  updateGeometry();
}

QSize TElidedLabel::sizeHint() const {
  const QMargins m = contentsMargins();
  // The whole text's width plus the contents margins and the label's margin on both sides, so a
  // layout with room shows the text uncut.
  return {fontMetrics().horizontalAdvance(full_) + m.left() + m.right() + 2 * margin() + 1,
          QLabel::sizeHint().height()};
}

QSize TElidedLabel::minimumSizeHint() const {
  // Room for the ellipsis and a letter or two.
  return {fontMetrics().horizontalAdvance(QStringLiteral("Ww…")),
          QLabel::minimumSizeHint().height()};
}

void TElidedLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  Elide();
}

void TElidedLabel::changeEvent(QEvent* event) {
  QLabel::changeEvent(event);
  // A new font changes every width, so the cut is measured again.
  if (event->type() == QEvent::FontChange) Elide();
}

void TElidedLabel::Elide() {
  const int room = contentsRect().width();
  const QString shown = fontMetrics().elidedText(full_, Qt::ElideRight, room);
  // setText only when the cut differs, which keeps an unchanged label from repainting; the tool
  // tip is cleared while the whole text fits.
  if (shown != text()) setText(shown);
  setToolTip(shown == full_ ? QString() : full_);
}

}  // namespace orv
