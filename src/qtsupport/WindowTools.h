#pragma once
// Window helpers of the platform layer: translucency and colours.

#include <QColor>
#include <QString>
#include <cstdint>

class QLabel;

class QWidget;

namespace orv {

// Kept for the programs' sake: every top-level window here can be translucent,
// so switching the capability on does nothing and switching it off makes the
// window opaque again.
void SetLayered(QWidget* window, bool on);
// The opacity of the widget's top-level window, 0 (invisible) to 255 (opaque);
// values outside are clamped.
void SetWindowAlpha(QWidget* window, int alpha);

// Colours as the options store them: 0x00BBGGRR. Negative values name system
// colours; the ones the suite uses map to the palette, others to black.
QColor ColorFromStored(std::int32_t stored);
std::int32_t StoredFromColor(const QColor& color);

// The title strip of a frame drawn as a small window inside the testing
// window (attachment window, answer pop-up): bold text on the highlight colour.
void MakeTitleStrip(QLabel* caption, const QString& text);

}  // namespace orv
