// The start-up logo through ShowLogo, ShowLogoHint and HideLogo, its closing
// count driven tick by tick.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QTimer>

#include "facets/FacetsApi.h"
#include "model/Cp1251.h"
#include "qtsupport/QtText.h"

namespace orv {
namespace {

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
  auto* timer = logo->findChild<QTimer*>("tmrCloser");
  EXPECT_TRUE(timer && timer->isActive() && timer->interval() == 1000);
  if (timer) timer->stop();
  return logo;
}

bool Closed(const QPointer<QWidget>& logo) {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return logo.isNull() || !logo->isVisible();
}

void Tick(QWidget* logo) {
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
  for (const auto& c : cases) {
    QPointer<QWidget> logo = ShowStopped(c.seconds);
    ASSERT_TRUE(logo) << c.what;
    int tick = 0;
    if (c.hideAfterTick == 0) HideLogo();
    while (!Closed(logo) && tick < 10) {
      Tick(logo);
      ++tick;
      if (tick == c.hideAfterTick) HideLogo();
    }
    EXPECT_EQ(tick, c.closesAfterTick) << c.what;
    EXPECT_TRUE(Closed(logo)) << c.what;
  }
}

TEST(Logo, HintLineShowsTheTextAndShowingAgainRearmsTheCount) {
  QPointer<QWidget> logo = ShowStopped(0);
  ASSERT_TRUE(logo);
  const TShortString hint = MakeShortString(Utf8ToCp1251("Запуск тестирования ..."));
  ShowLogoHint(&hint);
  EXPECT_EQ(logo->findChild<QLabel*>("lbHint")->text(), QStringLiteral("Запуск тестирования ..."));
  Tick(logo);  // the just-shown tick
  ShowLogo(2);
  EXPECT_EQ(Logo(), logo.data());  // still the one logo
  Tick(logo);
  EXPECT_FALSE(Closed(logo));
  Tick(logo);
  EXPECT_TRUE(Closed(logo));
}

TEST(Logo, HintAndHideWithoutALogoDoNothing) {
  const TShortString hint = MakeShortString("x");
  ShowLogoHint(&hint);
  ShowLogoHint(nullptr);
  HideLogo();
  EXPECT_EQ(Logo(), nullptr);
}

}  // namespace
}  // namespace orv
