#include "session/widgets/MediaPlayer.h"

#include <QApplication>
#include <QAudioDevice>
#include <QAudioOutput>
#include <QEvent>
#include <QFileInfo>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QVideoSink>
#include <QVideoWidget>
#include <cmath>

namespace orv {

QRect FitVideo(QSize panel, QSize natural, int fitMode) {
  const int W = panel.width() - 4, H = panel.height() - 4;
  const int w = natural.width(), h = natural.height();
  if (W <= 0 || H <= 0 || w <= 0 || h <= 0) return {};
  switch (fitMode) {
    case 1: return QRect(2, 2, W, H);
    case 2: {
      int fw = W, fh = static_cast<int>(std::lround(static_cast<double>(h) * W / w));
      if (fh > H) {
        fh = H;
        fw = static_cast<int>(std::lround(static_cast<double>(w) * H / h));
      }
      return QRect((W - fw) / 2 + 2, (H - fh) / 2 + 2, fw, fh);
    }
    default: return QRect((W + 4 - w) / 2 + 2, (H + 4 - h) / 2 + 2, w, h);
  }
}

TMediaPlayer::TMediaPlayer(QObject* parent) : QObject(parent) {
  setObjectName(QStringLiteral("mpMain"));
}

TMediaPlayer::~TMediaPlayer() {
  StopMedia();
}

void TMediaPlayer::EnsurePlayer() {
  if (player_) return;
  player_ = new QMediaPlayer(this);
  // The buttons follow the player a moment after it reports a change, once
  // pending events are handled.
  connect(player_, &QMediaPlayer::playbackStateChanged, this,
          [this] { QTimer::singleShot(100, this, &TMediaPlayer::UpdateButtons); });
  connect(player_, &QMediaPlayer::errorOccurred, this, [this] {
    UpdateButtons();
    if (!source_.isEmpty()) emit Failed(source_);
  });
}

bool TMediaPlayer::Playing() const {
  return player_ && player_->playbackState() == QMediaPlayer::PlayingState;
}

void TMediaPlayer::UpdateButtons() {
  const bool playing = Playing();
  if (play_) play_->setEnabled(!playing);
  if (stop_) stop_->setEnabled(playing);
}

QSize TMediaPlayer::PlayMedia(const QString& file, QPushButton* play, QPushButton* stop,
                              int fitMode, QWidget* display, bool loop) {
  StopMedia();
  UpdateButtons();  // the previous media's buttons
  play_ = play;
  stop_ = stop;
  fitMode_ = fitMode;
  natural_ = {};
  if (!QFileInfo(file).isFile()) {
    UpdateButtons();
    emit Failed(file);
    return {};
  }
  // Without a sound device a sound has nowhere to go; a video still shows.
  const bool haveSound = !QMediaDevices::audioOutputs().isEmpty();
  if (!display && !haveSound) {
    UpdateButtons();
    return {};
  }
  EnsurePlayer();
  if (haveSound && !audio_) {
    audio_ = new QAudioOutput(this);
    player_->setAudioOutput(audio_);
  }
  if (display) {
    display_ = display;
    video_ = new QVideoWidget(display);
    video_->setObjectName(QStringLiteral("VIDEO"));
    video_->setAspectRatioMode(Qt::IgnoreAspectRatio);
    player_->setVideoOutput(video_.data());
    // Queued: the sink tells its new size while it holds its own lock (the
    // GStreamer backend does, on this thread), and asking it for the size
    // then would wait on that lock for ever.
    connect(
        video_->videoSink(), &QVideoSink::videoSizeChanged, this,
        [this] {
          if (!video_) return;
          natural_ = video_->videoSink()->videoSize();
          Refit();
          if (!natural_.isEmpty() && display_) emit VideoSizeKnown(display_, natural_);
        },
        Qt::QueuedConnection);
    display->installEventFilter(this);
    video_->show();
  } else {
    player_->setVideoOutput(nullptr);
  }
  source_ = file;
  player_->setLoops(loop ? QMediaPlayer::Infinite : 1);
  player_->setSource(QUrl::fromLocalFile(file));
  player_->play();
  if (video_) natural_ = video_->videoSink()->videoSize();
  Refit();
  // The buttons tell at once that it plays; the player's report confirms it
  // (or undoes it when the file cannot be played).
  if (play_) play_->setEnabled(false);
  if (stop_) stop_->setEnabled(true);
  return natural_;
}

void TMediaPlayer::StopMedia() {
  source_.clear();  // closing is no failure to report
  if (display_) display_->removeEventFilter(this);
  display_ = nullptr;
  if (player_) {
    player_->stop();
    player_->setVideoOutput(nullptr);
    player_->setSource(QUrl());
  }
  delete video_.data();
}

void TMediaPlayer::Refit() {
  if (!video_ || !display_) return;
  const QRect at = FitVideo(display_->size(), natural_, fitMode_);
  // Until the video tells its size it fills the room.
  video_->setGeometry(at.isEmpty() ? display_->rect().adjusted(2, 2, -2, -2) : at);
}

bool TMediaPlayer::eventFilter(QObject* watched, QEvent* event) {
  if (watched == display_ && event->type() == QEvent::Resize) Refit();
  return QObject::eventFilter(watched, event);
}

}  // namespace orv
