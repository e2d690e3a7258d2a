/*
 * Builds the suite's shared look. ApplySuiteStyle puts a Fusion-based proxy style, a fixed light
 * palette, a 10-point sans font and a drawn window icon onto the application. It also widens the
 * icon theme search paths with Adwaita as the fallback, sets the version and installs
 * translations. The proxy style swaps the standard dialog and message-box icons for themed ones
 * through ThemeIcon, keeping the style's own icon when the theme has none. SuiteEmblem paints the
 * emblem at any size, and SuiteIcon gathers six sizes of it.
 */
#include "qtsupport/SuiteStyle.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QProxyStyle>
#include <QStandardPaths>
#include <QStyleFactory>

#include "qtsupport/ModuleInfo.h"
#include "qtsupport/SuiteTranslations.h"

namespace orv {

QColor SuiteAccent() {
  return QColor(0x1f, 0x5f, 0xa8);
}

namespace {

QPalette SuitePalette() {
  QPalette p;
  const QColor window(0xf2, 0xf4, 0xf7);
  const QColor face(0xe6, 0xe9, 0xee);
  const QColor text(0x1d, 0x23, 0x2b);
  const QColor muted(0x8a, 0x92, 0x9c);
  p.setColor(QPalette::Window, window);
  p.setColor(QPalette::WindowText, text);
  p.setColor(QPalette::Base, Qt::white);
  p.setColor(QPalette::AlternateBase, QColor(0xf7, 0xf8, 0xfa));
  p.setColor(QPalette::Text, text);
  p.setColor(QPalette::Button, face);
  p.setColor(QPalette::ButtonText, text);
  p.setColor(QPalette::ToolTipBase, QColor(0xff, 0xfb, 0xe6));
  p.setColor(QPalette::ToolTipText, text);
  p.setColor(QPalette::PlaceholderText, muted);
  // The accent also serves as the selection and link colour; visited links use darker(120), which
  // divides its brightness by 1.2.
  p.setColor(QPalette::Highlight, SuiteAccent());
  p.setColor(QPalette::HighlightedText, Qt::white);
  p.setColor(QPalette::Link, SuiteAccent());
  p.setColor(QPalette::LinkVisited, SuiteAccent().darker(120));
  p.setColor(QPalette::Light, Qt::white);
  p.setColor(QPalette::Midlight, QColor(0xd8, 0xdc, 0xe2));
  p.setColor(QPalette::Mid, QColor(0xb8, 0xbe, 0xc6));
  p.setColor(QPalette::Dark, QColor(0x8f, 0x96, 0xa0));
  p.setColor(QPalette::Shadow, QColor(0x50, 0x55, 0x5c));
  // Disabled edits are drawn in the button face colour, greyed text.
  p.setColor(QPalette::Disabled, QPalette::Base, face);
  p.setColor(QPalette::Disabled, QPalette::Text, muted);
  p.setColor(QPalette::Disabled, QPalette::WindowText, muted);
  p.setColor(QPalette::Disabled, QPalette::ButtonText, muted);
  // Disabled selections use the Mid grey instead of the accent.
  p.setColor(QPalette::Disabled, QPalette::Highlight, QColor(0xb8, 0xbe, 0xc6));
  return p;
}

}  // namespace

namespace {

// Fusion, with the desktop theme's icons on standard buttons and in message
// boxes in place of the style's own drawings (the green arrow of "ОК").
class TSuiteStyle : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;
  QIcon standardIcon(StandardPixmap icon, const QStyleOption* option,
                     const QWidget* widget) const override {
    // Computed first so that every case has the style's own drawing to fall back on.
    const QIcon own = QProxyStyle::standardIcon(icon, option, widget);
    switch (icon) {
      case SP_DialogOkButton:
      case SP_DialogApplyButton:
      case SP_DialogYesButton: return ThemeIcon({"dialog-ok", "emblem-default"}, own);
      case SP_DialogCancelButton:
      case SP_DialogNoButton: return ThemeIcon({"dialog-cancel", "process-stop"}, own);
      case SP_DialogCloseButton: return ThemeIcon({"window-close"}, own);
      case SP_MessageBoxInformation: return ThemeIcon({"dialog-information"}, own);
      case SP_MessageBoxWarning: return ThemeIcon({"dialog-warning"}, own);
      case SP_MessageBoxCritical: return ThemeIcon({"dialog-error"}, own);
      case SP_MessageBoxQuestion: return ThemeIcon({"dialog-question"}, own);
      default: return own;
    }
  }
};

}  // namespace

void ApplySuiteStyle(QApplication& app) {
  // If Fusion cannot be created, the current style stays; otherwise the proxy takes ownership of
  // the Fusion style it wraps.
  if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
    app.setStyle(new TSuiteStyle(fusion));
  app.setPalette(SuitePalette());
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setStyleHint(QFont::SansSerif);
  font.setPointSize(10);
  app.setFont(font);
  app.setWindowIcon(SuiteIcon());
  // Icons come from the desktop's theme; where it lacks one, or there is no
  // desktop to name one (a bare window manager names only the base theme),
  // from Adwaita, which the setup installs.
  QStringList paths = QIcon::themeSearchPaths();
  // Adds each "icons" folder under the generic data locations that is not yet listed, so that an
  // Adwaita installed there can be found.
  for (const QString& folder :
       QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"),
                                 QStandardPaths::LocateDirectory))
    if (!paths.contains(folder)) paths << folder;
  QIcon::setThemeSearchPaths(paths);
  // An empty theme name or the base "hicolor" theme counts as no desktop theme at all.
  if (QIcon::themeName().isEmpty() || QIcon::themeName() == QLatin1String("hicolor"))
    QIcon::setThemeName(QStringLiteral("Adwaita"));
  QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
  // A version the program set before calling is kept.
  if (app.applicationVersion().isEmpty()) app.setApplicationVersion(SuiteVersion());
  InstallSuiteTranslations(app);
}

QPixmap SuiteEmblem(int size) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  // Leaves a 4% margin on each side; for example, size 32 gives a 29.44-pixel square starting at
  // 1.28.
  const QRectF box(size * 0.04, size * 0.04, size * 0.92, size * 0.92);
  QLinearGradient fill(box.topLeft(), box.bottomRight());
  fill.setColorAt(0, SuiteAccent().lighter(130));
  fill.setColorAt(1, SuiteAccent().darker(130));
  QPainterPath rounded;
  // The corner radius is 20% of the size.
  rounded.addRoundedRect(box, size * 0.2, size * 0.2);
  painter.fillPath(rounded, fill);
  // A tick over a sheet: a test answered.
  painter.setPen(QPen(Qt::white, size * 0.09, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  QPainterPath tick;
  tick.moveTo(size * 0.27, size * 0.52);
  tick.lineTo(size * 0.44, size * 0.69);
  tick.lineTo(size * 0.74, size * 0.32);
  painter.drawPath(tick);
  return pixmap;
}

QIcon SuiteIcon() {
  QIcon icon;
  // Each pixmap is added at its own size, so QIcon can pick the nearest one for each use.
  for (int size : {16, 24, 32, 48, 64, 128}) icon.addPixmap(SuiteEmblem(size));
  return icon;
}

QIcon ThemeIcon(std::initializer_list<const char*> names, const QIcon& fallback) {
  // The first name the theme has wins; for example, {"dialog-ok", "emblem-default"} tries
  // dialog-ok before emblem-default.
  for (const char* name : names)
    if (QIcon::hasThemeIcon(QString::fromLatin1(name)))
      return QIcon::fromTheme(QString::fromLatin1(name));
  return fallback;
}

}  // namespace orv
