/*
 * These helpers render a widget to a PNG and scan its widget tree for two kinds of fault: texts
 * cut by their own size or by a parent, and Latin words among the shown texts. SaveShot refuses a
 * grab of a single colour, so a window that painted nothing fails. ClippedTexts compares each
 * visible label and button with its size hint, or with its height for its width when it wraps.
 * EnglishTexts turns rich text into plain text and removes the allowed patterns before searching
 * for runs of Latin letters. ExpectGoodShot runs all three and reports each non-empty list as a
 * test failure.
 */
#include "qtsupport/Screenshots.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QDir>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTextDocumentFragment>
#include <QWidget>

namespace orv::test {

bool SaveShot(QWidget* widget, const QString& folder, const QString& name) {
  // The folder is made first so the save at the end has somewhere to write. mkpath also succeeds
  // when the folder already exists.
  QDir().mkpath(folder);
  const QPixmap shot = widget->grab();
  if (shot.isNull()) return false;
  // A picture of one colour means nothing was painted.
  const QImage image = shot.toImage();
  bool varied = false;
  // Every third pixel in both directions is compared with the top-left one, stopping at the first
  // difference. A picture whose only differing pixels fall between the sample points still counts
  // as blank.
  const QRgb first = image.pixel(0, 0);
  for (int y = 0; y < image.height() && !varied; y += 3)
    for (int x = 0; x < image.width() && !varied; x += 3) varied = image.pixel(x, y) != first;
  // The && means a blank grab is never written to disk.
  return varied && shot.save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

QStringList ClippedTexts(QWidget* widget) {
  QStringList clipped;
  // For wrapping labels, `wraps` checks only the height, against heightForWidth at the current
  // width. Other widgets are checked in both directions against sizeHint. The +1 allows one pixel:
  // a width of 99 against a hint of 100 passes, while 98 fails.
  auto check = [&](QWidget* w, const QString& text, bool wraps) {
    if (!w->isVisibleTo(widget) || text.isEmpty()) return;
    const QSize need = w->sizeHint();
    const bool narrow = !wraps && w->width() + 1 < need.width();
    const bool low = w->height() + 1 < (wraps ? w->heightForWidth(w->width()) : need.height());
    // Cut by a parent: every ancestor up to the window must hold it whole.
    bool cut = false;
    // The walk climbs from the widget to just below the root, checking each level's geometry
    // against its parent's rect. It stops at the first level that sticks out, whether or not that
    // parent is exempt, so levels above it are not checked.
    for (QWidget* child = w; child != widget && child->parentWidget();
         child = child->parentWidget()) {
      if (!child->parentWidget()->rect().contains(child->geometry())) {
        // A scrolled content is cut by design; its viewport scrolls (Qt's
        // scroll areas, the list of answer panels).
        const QString parent = child->parentWidget()->objectName();
        if (!parent.startsWith(QLatin1String("qt_scrollarea")) &&
            parent != QLatin1String("frAnswersList"))
          cut = true;
        break;
      }
    }
    // A text cut by a parent is reported once, without sizes, even if it is also too small.
    if (cut) {
      clipped << QStringLiteral("%1: %2 (outside its parent)").arg(w->objectName(), text);
      return;
    }
    if (narrow || low)
      clipped << QStringLiteral("%1: %2 (%3x%4 < %5x%6)")
                     .arg(w->objectName(), text)
                     .arg(w->width())
                     .arg(w->height())
                     .arg(need.width())
                     .arg(wraps ? w->heightForWidth(w->width()) : need.height());
  };
  for (QLabel* label : widget->findChildren<QLabel*>()) {
    // Shortened on purpose: ends in "…", the whole text its tool tip.
    const bool elided = label->text().endsWith(QChar(0x2026)) && !label->toolTip().isEmpty();
    // Labels showing a pixmap, and labels elided with the full text in their tool tip, are
    // skipped.
    if (label->pixmap().isNull() && !elided) check(label, label->text(), label->wordWrap());
  }
  // Every QAbstractButton, check boxes and radio buttons included, is measured as non-wrapping.
  for (QAbstractButton* button : widget->findChildren<QAbstractButton*>())
    check(button, button->text(), false);
  return clipped;
}

QStringList EnglishTexts(QWidget* widget) {
  // A run needs at least two letters, so single letters such as "x" are never reported.
  static const QRegularExpression latinWord(QStringLiteral("[A-Za-z]{2,}"));
  // The suite's and its programs' names are the same in every language,
  // keys are named as printed on them, and a font's sample shows its Latin
  // letters; addresses and file masks ("*.TXT") are no words, and file
  // formats go by their own names.
  static const QStringList names = {
      QStringLiteral("ORV"),       QStringLiteral("Net"),   QStringLiteral("Kestrel"),
      QStringLiteral("Halyard"),   QStringLiteral("Wren"),  QStringLiteral("Facets"),
      QStringLiteral("Statistic"), QStringLiteral("CTRL"),  QStringLiteral("Ctrl"),
      QStringLiteral("ENTER"),     QStringLiteral("Enter"), QStringLiteral("Esc"),
      QStringLiteral("Shift"),     QStringLiteral("AaBb"),  QStringLiteral("PDF"),
      QStringLiteral("PNG"),       QStringLiteral("EXCEL")};
  // These patterns are removed before the search: the fixed product line, web addresses, tokens
  // with an '@', and file masks such as "*.TXT".
  static const QRegularExpression unworded(
      QStringLiteral("ORV Net for Linux|https?://\\S+|\\S+@\\S+|\\*\\.[A-Za-z]+"));
  QStringList english;
  auto check = [&](const QWidget* w, const QString& shown) {
    if (shown.isEmpty()) return;
    // Rich text is first turned into plain text, so tag names such as "b" or "br" are not counted
    // as words.
    QString text =
        Qt::mightBeRichText(shown) ? QTextDocumentFragment::fromHtml(shown).toPlainText() : shown;
    text.remove(unworded);
    for (auto it = latinWord.globalMatch(text); it.hasNext();) {
      // The whole run must be in the list. For example, "ORVNet" is one run, is not listed, and
      // gets reported. Each call reports the cleaned text at most once.
      if (!names.contains(it.next().captured())) {
        english << QStringLiteral("%1: %2").arg(w->objectName(), text);
        return;
      }
    }
  };
  // The root is added at the front, so its own title and tips are checked even when it is not
  // shown.
  QList<QWidget*> all = widget->findChildren<QWidget*>();
  all.prepend(widget);
  for (QWidget* w : all) {
    if (w != widget && !w->isVisibleTo(widget)) continue;
    if (w->isWindow()) check(w, w->windowTitle());
    check(w, w->toolTip());
    check(w, w->accessibleName());
    check(w, w->accessibleDescription());
    if (auto* label = qobject_cast<QLabel*>(w)) check(w, label->text());
    if (auto* button = qobject_cast<QAbstractButton*>(w)) check(w, button->text());
    if (auto* box = qobject_cast<QGroupBox*>(w)) check(w, box->title());
    if (auto* edit = qobject_cast<QLineEdit*>(w)) check(w, edit->placeholderText());
    if (auto* edit = qobject_cast<QPlainTextEdit*>(w)) check(w, edit->placeholderText());
    if (auto* tabs = qobject_cast<QTabWidget*>(w))
      for (int i = 0; i < tabs->count(); ++i) check(w, tabs->tabText(i));
    // Header texts come from the model's headerData in the header's orientation. A header without
    // a model is skipped.
    if (auto* header = qobject_cast<QHeaderView*>(w); header && header->model())
      for (int i = 0; i < header->count(); ++i)
        check(w, header->model()->headerData(i, header->orientation()).toString());
  }
  return english;
}

void ExpectGoodShot(QWidget* widget, const QString& folder, const QString& name,
                    const std::function<QStringList(QStringList)>& allowed) {
  // Each EXPECT records a failure and carries on, so one call reports a blank picture, clipped
  // texts and English texts together.
  EXPECT_TRUE(SaveShot(widget, folder, name)) << name.toStdString();
  const QStringList clipped = ClippedTexts(widget);
  EXPECT_TRUE(clipped.isEmpty()) << name.toStdString() << ":\n" << clipped.join('\n').toStdString();
  // `allowed` gets the full list and returns what is still to be reported.
  const QStringList english = allowed ? allowed(EnglishTexts(widget)) : EnglishTexts(widget);
  EXPECT_TRUE(english.isEmpty()) << name.toStdString() << ":\n" << english.join('\n').toStdString();
}

}  // namespace orv::test
