/*
 * Shows a borderless, always-on-top splash window that deletes itself when closed. paintEvent
 * draws a gradient, the emblem, the title and the subtitle, while child labels carry the version,
 * the home page link and the hint line. showEvent starts a one-second timer and marks the logo as
 * just shown. Each tick counts tag_ down. Once the count has run out, the first such tick only
 * clears the mark and a later tick closes the window. HideLogo clears the mark ahead of time, or
 * closes at once when it is already clear.
 */
#include "facets/LogoFormUnit.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

#include "facets/FacetsTexts.h"
#include "qtsupport/ModuleInfo.h"
#include "qtsupport/QtText.h"
#include "qtsupport/SuiteStyle.h"

namespace orv {

namespace {
constexpr int kWidth = 520;
constexpr int kHeight = 320;
}  // namespace

TfLogo::TfLogo()
    : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::SplashScreen),
      tmrCloser_(new QTimer(this)),
      lbHint_(new QLabel(this)) {
  setObjectName(QStringLiteral("fLogo"));
  // Closing deletes the logo, and the library's QPointer to it becomes null.
  setAttribute(Qt::WA_DeleteOnClose);
  setFixedSize(kWidth, kHeight);

  auto* version = new QLabel(ToQt(texts::kLogoVersion), this);
  version->setObjectName(QStringLiteral("lbVersion"));
  version->setStyleSheet(QStringLiteral("color: white; font-size: 13pt;"));
  // Placed at x 420 and 80 wide, so the label ends 20 pixels before the right edge.
  version->setGeometry(kWidth - 100, 14, 80, 28);
  version->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

  auto* site = new QLabel(this);
  site->setObjectName(QStringLiteral("lbSite"));
  site->setText(
      QStringLiteral("<a style=\"color:#cfe3ff\" href=\"%1\">%1</a>").arg(MakerHomePage()));
  site->setOpenExternalLinks(true);
  // At y 246, just below the divider that paintEvent draws at y 236.
  site->setGeometry(24, kHeight - 74, kWidth - 48, 22);

  lbHint_->setObjectName(QStringLiteral("lbHint"));
  lbHint_->setStyleSheet(QStringLiteral("color: white;"));
  lbHint_->setGeometry(24, kHeight - 40, kWidth - 48, 24);

  tmrCloser_->setObjectName(QStringLiteral("tmrCloser"));
  tmrCloser_->setInterval(1000);
  connect(tmrCloser_, &QTimer::timeout, this, &TfLogo::tmrCloserTimer);

  // The size is fixed before this point, so the centring uses the final size.
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->geometry().center() - rect().center());
}

void TfLogo::SetHint(const QString& text) {
  lbHint_->setText(text);
}
QString TfLogo::Hint() const {
  return lbHint_->text();
}

// Each show restarts the count's ticking and marks the logo as just shown.
void TfLogo::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  justShown_ = true;
  tmrCloser_->start();
}

// With seconds 3 and no HideLogo, ticks 1 and 2 leave the count at 2 and 1 and return. Tick 3
// reaches 0 and only clears the mark, so tick 4 closes the window. Seconds 0 gives the same
// two-tick wait: tick 1 clears the mark and tick 2 closes.
void TfLogo::tmrCloserTimer() {
  --tag_;
  if (tag_ > 0) return;
  if (justShown_) {
    justShown_ = false;
    return;
  }
  tmrCloser_->stop();
  close();
}

// While the count is still running, this only clears the mark, and the first tick that finds the
// count run out then closes the window.
void TfLogo::HideLogo() {
  if (justShown_) {
    justShown_ = false;
    return;
  }
  tmrCloser_->stop();
  close();
}

void TfLogo::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, kWidth, kHeight);
  sky.setColorAt(0, SuiteAccent().darker(160));
  sky.setColorAt(1, SuiteAccent());
  p.fillRect(rect(), sky);
  // The 96-pixel emblem spans x 24 to 120, so the title starts at x 140, to its right.
  p.drawPixmap(24, 32, SuiteEmblem(96));

  QFont title = font();
  title.setPointSize(34);
  title.setBold(true);
  p.setFont(title);
  p.setPen(Qt::white);
  p.drawText(QRect(140, 36, kWidth - 160, 60), Qt::AlignLeft | Qt::AlignVCenter,
             ToQt(texts::kLogoProduct));
  QFont subtitle = font();
  subtitle.setPointSize(12);
  p.setFont(subtitle);
  p.setPen(QColor(0xdd, 0xe8, 0xf6));
  p.drawText(QRect(142, 92, kWidth - 160, 24), Qt::AlignLeft | Qt::AlignVCenter,
             ToQt(texts::kLogoSubtitle));
  p.setPen(QColor(255, 255, 255, 70));
  // A faint divider 84 pixels above the bottom, between the painted titles and the link and hint
  // labels.
  p.drawLine(24, kHeight - 84, kWidth - 24, kHeight - 84);
}

}  // namespace orv
