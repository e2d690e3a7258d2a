#pragma once
// The question attachment window (fQuestAttach, caption "Вложение вопроса")
// and its content frame (QUEST_ATTACH_FRAME): a picture in one of three fit
// modes with scroll bars, a sound with its two buttons, a video with its
// bars, or the neutral box of a formula or OLE object. Also the sizes the
// testing window computes for it and for an OLE object in place of the
// question text.

#include <QFrame>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <string>

#include "model/TestTypes.h"

class QLabel;
class QPushButton;
class QScrollBar;
class QSizeGrip;

namespace orv {

class TMediaPlayer;
class TNeutralBox;

// --- Layout computations (pure) ---

// A picture of size `image` in a view of size `view` (the view less 4 on each
// axis is the room); empty when any size is 0. ShownType 0: natural size,
// centred; 1: at (2, 2) filling the room; 2: the largest size of the
// picture's proportions, centred.
QRect FitPicture(QSize view, QSize image, int shownType);

// A box of the stored proportions fitted into a room less 4, centred; empty
// when the room or the stored size is 0.
QRect FitStored(QSize room, QSize stored);

// The attachment window's size. `questionBottom` is the question panel's top
// plus its height; `extra` already holds the non-client and status bar
// heights when the size is not fixed. A natural size of 0 is read as 200 x 100.
QSize AttachWindowSize(QSize testingWindow, int questionBottom, int infoHeight, QSize natural,
                       int extra, bool fixed, int nonClient);

// An OLE object in place of the question text: its rectangle inside the
// question panel. A stored 0 is read as 200 for the width, 100 for the height.
QRect OleInPlace(int panelWidth, int border, int windowHeight, int panelTop, int infoHeight,
                 QSize stored);

// --- The content frame ---
class TfrQuestAttach : public QFrame {
  Q_OBJECT
 public:
  // `questionWidth` is the question panel's width (a sound's natural width).
  TfrQuestAttach(TAttachType type, const std::string& file, const TAttachParams& params,
                 TMediaPlayer& player, int questionWidth, QWidget* parent = nullptr);

  QSize NaturalSize() const { return natural_; }
  int ExtraHeight() const { return extra_; }
  bool FixedSize() const { return fixed_; }
  TAttachType Kind() const { return type_; }
  // The picture could not be loaded (its neutral box shows instead).
  bool LoadFailed() const { return failed_; }

 signals:
  // A video told its size: the natural size changed.
  void NaturalSizeChanged();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void BuildPicture();
  void BuildSound();
  void BuildVideo();
  void BuildBox(const QString& name, QSize stored, bool zeroAsDefault);
  void LayoutPicture();
  void Play();

  TAttachType type_;
  QString file_;
  TAttachParams params_;
  TMediaPlayer& player_;
  QSize natural_;
  int extra_ = 0;
  bool fixed_ = false;
  bool failed_ = false;
  QSize stored_;

  QWidget* view_ = nullptr;  // picture, box
  QLabel* imgPicture_ = nullptr;
  QScrollBar* sbHorz_ = nullptr;
  QScrollBar* sbVert_ = nullptr;
  TNeutralBox* box_ = nullptr;
  QWidget* pnlVideo_ = nullptr;
  QWidget* topBar_ = nullptr;
  QWidget* bottomBar_ = nullptr;
  QPushButton* btnPlay_ = nullptr;
  QPushButton* btnStop_ = nullptr;
};

// --- The window ---
class TfQuestAttach : public QFrame {
  Q_OBJECT
 public:
  explicit TfQuestAttach(QWidget* parent = nullptr);

  // Replaces the content frame (the previous one is removed).
  void SetFrame(TfrQuestAttach* frame);
  TfrQuestAttach* Frame() const { return frame_; }
  // The user may resize the window exactly when its size is not fixed; the
  // status bar is shown only then.
  void SetResizable(bool resizable);
  bool Resizable() const { return resizable_; }
  int NonClientHeight() const;
  int StatusHeight() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Relayout();

  QLabel* caption_;
  QLabel* status_;
  QSizeGrip* grip_;
  QPointer<TfrQuestAttach> frame_;
  bool resizable_ = false;
};

}  // namespace orv
