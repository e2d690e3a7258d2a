#pragma once
// Rendering windows to pictures and checking that their texts fit.

#include <QString>
#include <QStringList>

class QWidget;

namespace orv::test {

// Renders the widget to <folder>/<name>.png; false when nothing was drawn or
// the file could not be written.
bool SaveShot(QWidget* widget, const QString& folder, const QString& name);

// Labels, buttons, check boxes and radio buttons of the widget that are
// shown narrower or lower than their text needs, or that stick out of a
// parent ("object: text").
QStringList ClippedTexts(QWidget* widget);

}  // namespace orv::test
