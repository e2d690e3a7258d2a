#pragma once
// The one look of the suite: style, palette, font and icon, so that every
// program reads as part of the same desktop suite.

#include <QIcon>
#include <QPixmap>
#include <initializer_list>

class QApplication;

namespace orv {

// Fusion with the suite's light palette and font; sets the suite icon as the
// application's window icon and installs Qt's Russian texts. Call once after
// the QApplication is made.
void ApplySuiteStyle(QApplication& app);

// The suite's emblem, drawn at the given size (no picture files to ship).
QPixmap SuiteEmblem(int size);
QIcon SuiteIcon();

// The suite's accent colour (title bars of dialogs, links).
QColor SuiteAccent();

// An icon of the desktop's theme: the first of `names` it has (Adwaita's
// standing in where the desktop's theme has none), else `fallback`.
QIcon ThemeIcon(std::initializer_list<const char*> names, const QIcon& fallback);

}  // namespace orv
