#pragma once
// Rendering windows to pictures and checking that their texts fit.

#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

namespace orv::test {

// Renders the widget to <folder>/<name>.png; false when nothing was drawn or
// the file could not be written.
bool SaveShot(QWidget* widget, const QString& folder, const QString& name);

// Labels, buttons, check boxes and radio buttons of the widget that are
// shown narrower or lower than their text needs, or that stick out of a
// parent ("object: text"). A label shortened to end in "…" with the whole
// text as its tool tip is not cut.
QStringList ClippedTexts(QWidget* widget);

// The programs' own texts shown in the widget and its children (labels,
// buttons, group and tab titles, window titles, tool tips, placeholders,
// headers, accessible names) that hold an English word: any run of two or
// more Latin letters but the suite's names ("object: text").
QStringList EnglishTexts(QWidget* widget);

// SaveShot, then expects no clipped text and no English text. `allowed`,
// when given, takes EnglishTexts and returns what of it is really English
// (a window's file names or product names are Latin by design).
void ExpectGoodShot(QWidget* widget, const QString& folder, const QString& name,
                    const std::function<QStringList(QStringList)>& allowed = {});

}  // namespace orv::test
