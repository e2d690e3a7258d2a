// The start-up logo through ShowLogo, ShowLogoHint and HideLogo: what it
// shows, and its closing count driven tick by tick.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <algorithm>

#include "facets/FacetsApi.h"
#include "facets/FacetsTexts.h"
#include "model/Cp1251.h"
#include "qtsupport/ModuleInfo.h"
#include "qtsupport/QtText.h"
#include "qtsupport/SuiteStyle.h"

namespace orv {
namespace {

// Finds the visible logo among top-level windows; returns null when none is shown, which the
// no-logo test relies on.
QWidget* Logo() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == QLatin1String("fLogo") && w->isVisible()) return w;
  return nullptr;
}

// Shows the logo and takes its timer over, so the test decides when it ticks.
QPointer<QWidget> ShowStopped(std::int32_t seconds) {
  ShowLogo(seconds);
  QPointer<QWidget> logo = Logo();
  if (!logo) return logo;
  // The one-second closing timer is stopped, so ticks happen only when Tick calls the slot
  // directly and the count becomes deterministic.
  auto* timer = logo->findChild<QTimer*>("tmrCloser");
  EXPECT_TRUE(timer && timer->isActive() && timer->interval() == 1000);
  if (timer) timer->stop();
  return logo;
}

bool Closed(const QPointer<QWidget>& logo) {
  // A closed logo may be pending deleteLater, so deferred deletes are flushed before the QPointer
  // is read. Both deletion and hiding count as closed.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return logo.isNull() || !logo->isVisible();
}

void Tick(QWidget* logo) {
  // Calls the timer's slot by its name, so the slot must stay invokable through the meta-object
  // system.
  QMetaObject::invokeMethod(logo, "tmrCloserTimer");
}

TEST(Logo, ClosesAfterItsCountOrSoonerWhenHidden) {
  const struct {
    const char* what;
    int seconds;
    int hideAfterTick;  // -1: never hidden
    int closesAfterTick;
  } cases[] = {
      {"ShowLogo(3) alone closes at the fourth tick", 3, -1, 4},
      {"ShowLogo(0) alone stays about two ticks", 0, -1, 2},
      {"HideLogo right away shortens it to the next tick", 0, 0, 1},
      {"HideLogo after a tick closes at once", 0, 1, 1},
      {"HideLogo during the count waits for it to run out", 3, 1, 3},
  };
  // Traced cases: ShowLogo(3) with no hide closes on tick 4. With HideLogo after tick 1 it still
  // runs to tick 3, so hiding waits for the count. With ShowLogo(0), hiding after tick 1 stops the
  // loop with tick still at 1.
  for (const auto& c : cases) {
    QPointer<QWidget> logo = ShowStopped(c.seconds);
    ASSERT_TRUE(logo) << c.what;
    int tick = 0;
    // A hideAfterTick of 0 hides before the first tick, which closes the logo on tick 1 instead of
    // the unhidden 2.
    if (c.hideAfterTick == 0) HideLogo();
    // The ten-tick cap makes a logo that never closes fail the count instead of hanging the test.
    while (!Closed(logo) && tick < 10) {
      Tick(logo);
      ++tick;
      if (tick == c.hideAfterTick) HideLogo();
    }
    EXPECT_EQ(tick, c.closesAfterTick) << c.what;
    EXPECT_TRUE(Closed(logo)) << c.what;
    EXPECT_TRUE(logo.isNull()) << c.what << ": a closed logo is deleted";
  }
}

// Pixels of `area` that the sky gradient (the suite's accent, from darker
// to itself) cannot have.
int OffTheSky(const QImage& shot, const QRect& area) {
  // The sky runs from the accent darkened by 160 up to the accent itself. Each channel may lie
  // between those two values with a margin of 3, and any pixel outside that box is counted.
  const QColor dark = SuiteAccent().darker(160), light = SuiteAccent();
  const auto within = [](int v, int a, int b) {
    return v >= std::min(a, b) - 3 && v <= std::max(a, b) + 3;
  };
  int n = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) {
      const QColor c = shot.pixelColor(x, y);
      n += !(within(c.red(), dark.red(), light.red()) &&
             within(c.green(), dark.green(), light.green()) &&
             within(c.blue(), dark.blue(), light.blue()));
    }
  return n;
}

TEST(Logo, ShowsTheProductTheVersionAndTheSiteOnAFixedWindowInTheMiddle) {
  QPointer<QWidget> logo = ShowStopped(1);
  ASSERT_TRUE(logo);
  // Closes the logo however the test exits, since its timer is stopped and it would otherwise stay
  // open into later tests.
  struct CloseAtEnd {
    QPointer<QWidget>& logo;
    ~CloseAtEnd() {
      if (logo) logo->close();
      EXPECT_TRUE(Closed(logo));
    }
  } closeAtEnd{logo};

  EXPECT_EQ(logo->size(), QSize(520, 320));
  EXPECT_EQ(logo->minimumSize(), logo->maximumSize()) << "the logo cannot be resized";
  EXPECT_TRUE(logo->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_TRUE(logo->windowFlags() & Qt::WindowStaysOnTopHint);
  // The window's centre must equal the primary screen's centre.
  EXPECT_EQ(logo->geometry().center(), QGuiApplication::primaryScreen()->geometry().center());

  const auto* version = logo->findChild<QLabel*>("lbVersion");
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(version->text(), ToQt(texts::kLogoVersion));
  const auto* site = logo->findChild<QLabel*>("lbSite");
  ASSERT_NE(site, nullptr);
  EXPECT_TRUE(site->text().contains(QStringLiteral("href=\"%1\"").arg(MakerHomePage())))
      << site->text().toStdString();
  EXPECT_TRUE(site->openExternalLinks());
  EXPECT_TRUE(logo->findChild<QLabel*>("lbHint")->text().isEmpty()) << "no hint before one";
  for (const QLabel* label : logo->findChildren<QLabel*>()) {
    EXPECT_TRUE(label->isVisible()) << label->objectName().toStdString();
    EXPECT_TRUE(logo->rect().contains(label->geometry())) << label->objectName().toStdString();
  }

  // The picture: the sky, the emblem at the left and the product's name in
  // white beside it.
  const QImage shot = logo->grab().toImage();
  // Areas are in pixels of the 520 by 320 window. The band under the name must be pure sky, while
  // more than a tenth of the 96 by 96 emblem square (over 921 pixels) must differ from it.
  EXPECT_EQ(OffTheSky(shot, QRect(140, 130, 360, 70)), 0) << "open sky under the name";
  EXPECT_GT(OffTheSky(shot, QRect(24, 32, 96, 96)), 96 * 96 / 10) << "the emblem";
  int white = 0;
  for (int y = 36; y < 96; ++y)
    for (int x = 140; x < 400; ++x) white += shot.pixelColor(x, y) == QColor(Qt::white);
  EXPECT_GT(white, 200) << "the product's name";
  EXPECT_GT(OffTheSky(shot, QRect(142, 97, 358, 18)), 100) << "the subtitle under it";
}

TEST(Logo, HintLineShowsTheTextAndShowingAgainRearmsTheCount) {
  QPointer<QWidget> logo = ShowStopped(0);
  ASSERT_TRUE(logo);
  const TShortString hint = MakeShortString(Utf8ToCp1251("Запуск тестирования ..."));
  ShowLogoHint(&hint);
  EXPECT_EQ(logo->findChild<QLabel*>("lbHint")->text(), QStringLiteral("Запуск тестирования ..."));
  // ShowLogo(0) set a count that this tick uses up. ShowLogo(2) on the open logo then restarts the
  // count, so the logo survives one more tick and closes on the next.
  Tick(logo);  // the just-shown tick
  ShowLogo(2);
  // Showing again reuses the open window instead of creating a second one.
  EXPECT_EQ(Logo(), logo.data());  // still the one logo
  Tick(logo);
  EXPECT_FALSE(Closed(logo));
  Tick(logo);
  EXPECT_TRUE(Closed(logo));
}

TEST(Logo, HintAndHideWithoutALogoDoNothing) {
  const TShortString hint = MakeShortString("x");
  ShowLogoHint(&hint);
  // A null hint pointer is accepted too: with no logo nothing happens and no window opens.
  ShowLogoHint(nullptr);
  HideLogo();
  EXPECT_EQ(Logo(), nullptr);
}

}  // namespace
}  // namespace orv
