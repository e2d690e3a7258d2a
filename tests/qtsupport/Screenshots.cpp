#include "qtsupport/Screenshots.h"

#include <QAbstractButton>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QWidget>

namespace orv::test {

bool SaveShot(QWidget* widget, const QString& folder, const QString& name) {
  QDir().mkpath(folder);
  const QPixmap shot = widget->grab();
  if (shot.isNull()) return false;
  // A picture of one colour means nothing was painted.
  const QImage image = shot.toImage();
  bool varied = false;
  const QRgb first = image.pixel(0, 0);
  for (int y = 0; y < image.height() && !varied; y += 3)
    for (int x = 0; x < image.width() && !varied; x += 3) varied = image.pixel(x, y) != first;
  return varied && shot.save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

QStringList ClippedTexts(QWidget* widget) {
  QStringList clipped;
  auto check = [&](QWidget* w, const QString& text, bool wraps) {
    if (!w->isVisibleTo(widget) || text.isEmpty()) return;
    const QSize need = w->sizeHint();
    const bool narrow = !wraps && w->width() + 1 < need.width();
    const bool low = w->height() + 1 < (wraps ? w->heightForWidth(w->width()) : need.height());
    // Cut by a parent: every ancestor up to the window must hold it whole.
    bool cut = false;
    for (QWidget* child = w; child != widget && child->parentWidget();
         child = child->parentWidget()) {
      if (!child->parentWidget()->rect().contains(child->geometry())) {
        // A scrolled content is cut by design; its viewport scrolls.
        if (!child->parentWidget()->objectName().startsWith(QLatin1String("qt_scrollarea")))
          cut = true;
        break;
      }
    }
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
  for (QLabel* label : widget->findChildren<QLabel*>())
    if (label->pixmap().isNull()) check(label, label->text(), label->wordWrap());
  for (QAbstractButton* button : widget->findChildren<QAbstractButton*>())
    check(button, button->text(), false);
  return clipped;
}

}  // namespace orv::test
