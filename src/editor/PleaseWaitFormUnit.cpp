/*
 * Shows a small frameless window on top of the others with one line of progress text. Show either
 * sets the text as it stands (percent 255) or fills the format's "%d" via FillPercent, and opens
 * or hides the window by the percent.
 */
#include "editor/PleaseWaitFormUnit.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>

#include "editor/EditorTexts.h"
#include "qtsupport/QtText.h"

namespace orv {

namespace wt = editor_window_texts;

namespace {

// The format's "%d" filled with the number and "%%" made "%".
QString FillPercent(std::string_view format, int percent) {
  // "Done %d%%" with 40 gives "Done 40%". A trailing "%", or one before any other character, is
  // copied as it stands.
  QString out;
  const QString text = ToQt(format);
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == u'%' && i + 1 < text.size()) {
      if (text[i + 1] == u'd') {
        out += QString::number(percent);
        ++i;
        continue;
      }
      if (text[i + 1] == u'%') {
        out += u'%';
        ++i;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

}  // namespace

// A tool window without a frame, kept above the others; it is centred once on the primary screen's
// free area when built.
TfPleaseWait::TfPleaseWait(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setObjectName(QStringLiteral("fPleaseWait"));
  setWindowTitle(ToQt(wt::kWaitFirst));
  setFixedSize(276, 47);
  pnlText_ = new QLabel(ToQt(wt::kWaitFirst), this);
  pnlText_->setObjectName(QStringLiteral("pnlText"));
  pnlText_->setAlignment(Qt::AlignCenter);
  pnlText_->setFrameStyle(QFrame::Panel | QFrame::Raised);
  pnlText_->setLineWidth(2);
  pnlText_->setAutoFillBackground(true);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(pnlText_);
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
}

void TfPleaseWait::Show(std::string_view text, int percent) {
  // 255 is the marker for plain text: the format is not filled and the window is neither shown nor
  // hidden.
  if (percent == 255) {
    pnlText_->setText(ToQt(text));
  } else {
    pnlText_->setText(FillPercent(text, percent));
    if (percent < 100) {
      if (!isVisible()) {
        show();
        raise();
      }
    } else {
      hide();
    }
  }
  // repaint paints at once rather than queueing, so the new text appears without waiting for the
  // event loop.
  if (isVisible()) repaint();
}

QString TfPleaseWait::Text() const {
  return pnlText_->text();
}

}  // namespace orv
