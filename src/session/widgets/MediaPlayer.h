#pragma once
// The one media player of the testing window (mpMain): sound and video on
// Qt Multimedia. Playing something stops what played before and updates the
// buttons of that media. Failures are ignored: a file that does not open,
// or a computer without a sound device, simply plays nothing.

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>

class QMediaPlayer;
class QAudioOutput;
class QPushButton;
class QVideoWidget;
class QWidget;

namespace orv {

// Where a video of natural size `natural` goes in a display panel of size
// `panel` (the panel less 4 on each axis is the room); an empty rectangle
// when any size is 0. Fit 0: natural size, centred; 1: the whole room at
// (2, 2); 2: the largest size of the video's proportions, centred.
QRect FitVideo(QSize panel, QSize natural, int fitMode);

class TMediaPlayer : public QObject {
  Q_OBJECT
 public:
  explicit TMediaPlayer(QObject* parent = nullptr);
  ~TMediaPlayer() override;

  // Stops what plays, then plays the file (in `display` when given, fitted
  // with `fitMode`, re-fitted whenever the display is resized). The natural
  // size as known now (0 x 0 without a display or before the video reports it).
  QSize PlayMedia(const QString& file, QPushButton* play, QPushButton* stop, int fitMode,
                  QWidget* display, bool loop = false);
  // Stops what plays or is paused and closes the player.
  void StopMedia();
  bool Playing() const;
  // The file last opened (empty after StopMedia).
  const QString& Source() const { return source_; }

 signals:
  // The file is missing or the player could not open or play it.
  void Failed(const QString& file);
  // The video playing in `display` told its natural size.
  void VideoSizeKnown(QWidget* display, QSize size);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void EnsurePlayer();
  void UpdateButtons();
  void Refit();

  QMediaPlayer* player_ = nullptr;
  QAudioOutput* audio_ = nullptr;
  QPointer<QVideoWidget> video_;
  QPointer<QWidget> display_;
  QPointer<QPushButton> play_, stop_;
  QString source_;
  QSize natural_;
  int fitMode_ = 0;
};

}  // namespace orv
