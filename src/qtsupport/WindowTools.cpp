/*
 * Qt implementations of the window helpers: the opacity of top-level windows, conversion between
 * stored 0x00BBGGRR integers and QColor, and styling a label as a highlighted title strip.
 */
#include "qtsupport/WindowTools.h"

#include <QApplication>
#include <QLabel>
#include <QPalette>
#include <QWidget>
#include <algorithm>

namespace orv {

void SetLayered(QWidget* window, bool on) {
  // Switching on needs no call. Switching off restores full opacity to the top-level window, and a
  // null widget is ignored.
  if (window && !on) window->window()->setWindowOpacity(1.0);
}

void SetWindowAlpha(QWidget* window, int alpha) {
  if (!window) return;
  // Alpha maps linearly onto Qt's 0.0 to 1.0 opacity: 128 gives about 0.502, and -5 is clamped to
  // 0.
  window->window()->setWindowOpacity(std::clamp(alpha, 0, 255) / 255.0);
}

QColor ColorFromStored(std::int32_t stored) {
  if (stored < 0) {
    // System colours: the high byte 0x80 and an index. Face colours of
    // buttons and windows are the ones a user can meet in the options.
    const int index = stored & 0xFF;
    const QPalette palette = QApplication::palette();
    switch (index) {
      case 5: return palette.color(QPalette::Base);        // window background
      case 8: return palette.color(QPalette::Text);        // window text
      case 15: return palette.color(QPalette::Button);     // button face
      case 13: return palette.color(QPalette::Highlight);  // highlight
      case 14: return palette.color(QPalette::HighlightedText);
      default: return QColor(Qt::black);
    }
  }
  // Red sits in the low byte: a stored 0x00336699 gives red 0x99, green 0x66 and blue 0x33. The
  // top byte is ignored.
  const auto v = static_cast<std::uint32_t>(stored);
  return QColor(static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF),
                static_cast<int>((v >> 16) & 0xFF));
}

std::int32_t StoredFromColor(const QColor& color) {
  // Converting to RGB first lets colours from other specs pack correctly. The result is never
  // negative, so it never reads back as a system colour.
  const QColor rgb = color.toRgb();
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(rgb.red()) |
                                   (static_cast<std::uint32_t>(rgb.green()) << 8) |
                                   (static_cast<std::uint32_t>(rgb.blue()) << 16));
}

void MakeTitleStrip(QLabel* caption, const QString& text) {
  caption->setObjectName(QStringLiteral("lbCaption"));
  caption->setText(text);
  caption->setAutoFillBackground(true);
  caption->setContentsMargins(8, 0, 8, 0);
  QPalette title = caption->palette();
  // The strip takes the label's own highlight pair, so it follows the current palette.
  title.setColor(QPalette::Window, title.color(QPalette::Highlight));
  title.setColor(QPalette::WindowText, title.color(QPalette::HighlightedText));
  caption->setPalette(title);
  QFont bold = caption->font();
  bold.setBold(true);
  caption->setFont(bold);
}

}  // namespace orv
