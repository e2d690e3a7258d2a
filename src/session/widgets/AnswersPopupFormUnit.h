#pragma once
// The answer pop-up (fAnswersPopup, caption "Вложение ответа", no close
// button): shows an answer's picture, video, formula or OLE object while the
// pointer is over the answer. Its one panel "POPUPPANEL" fills the client
// area less 10 on each side.

#include <QFrame>
#include <string>

#include "model/TestTypes.h"

class QLabel;

namespace orv {

class TMediaPlayer;

class TfAnswersPopup : public QFrame {
  Q_OBJECT
 public:
  TfAnswersPopup(TMediaPlayer& player, QWidget* parent = nullptr);

  // Fills the panel for the attachment; the pop-up has been sized already.
  // A stored 0 is read as 200 for the width and 100 for the height. False
  // when a picture could not be loaded (its neutral box shows instead).
  bool ShowAnswerPopup(TAttachType type, const std::string& file, int storedWidth,
                       int storedHeight);
  QWidget* Panel() const { return panel_; }
  int NonClientHeight() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Relayout();
  void Clear();

  TMediaPlayer& player_;
  QLabel* caption_;
  QWidget* panel_;
  QWidget* content_ = nullptr;
  QSize natural_;
  bool stretch_ = false;  // the content keeps proportions when larger than the room
};

}  // namespace orv
