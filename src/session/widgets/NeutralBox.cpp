/*
 * Paints a placeholder that ignores the mouse: a near-white fill, a dashed one-pixel border, and
 * the name centred and word-wrapped 6 pixels inside the edges.
 */
#include "session/widgets/NeutralBox.h"

#include <QPainter>

namespace orv {

TNeutralBox::TNeutralBox(const QString& text, QWidget* parent) : QWidget(parent), text_(text) {
  // Clicks pass through to whatever lies beneath.
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TNeutralBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor(0xfa, 0xfa, 0xfa));
  p.setPen(QPen(QColor(0x9a, 0xa0, 0xa8), 1, Qt::DashLine));
  p.drawRect(rect().adjusted(0, 0, -1, -1));
  p.setPen(QColor(0x5a, 0x60, 0x68));
  p.drawText(rect().adjusted(6, 6, -6, -6), Qt::AlignCenter | Qt::TextWordWrap, text_);
}

}  // namespace orv
