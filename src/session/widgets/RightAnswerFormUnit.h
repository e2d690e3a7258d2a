#pragma once
// The right-answer window: whether the answer was right and, when it was
// not, the right one (a locked answer list, or the keys of a typed answer),
// closing by itself after the test's seconds when it has them.

#include <QDialog>
#include <QTimer>
#include <memory>

#include "session/AnswersModel.h"
#include "session/RightAnswerModel.h"
#include "session/SessionViews.h"

class QLabel;
class QScrollArea;

namespace orv {

class TfrAnswersList;

class TfRightAnswer : public QDialog, public TRightAnswerView {
  Q_OBJECT
 public:
  explicit TfRightAnswer(QWidget* parent = nullptr);

  void SetFontSize(int points);
  // Fills the window and shows it modal until closed or counted down.
  void ShowRightAnswer(const std::vector<TTestAnswer>& answers, std::int32_t autoCloseSeconds,
                       std::uint8_t questType, long double score) override;

  // The filling alone, without showing (ShowRightAnswer does both).
  void Fill(const std::vector<TTestAnswer>& answers, std::int32_t autoCloseSeconds,
            std::uint8_t questType, long double score);

 public slots:
  // One tick of tmrBackCounter.
  void tmrBackCounterTimer();

 protected:
  void done(int result) override;

 private:
  TAnswersListModel list_;
  std::unique_ptr<TAutoCloseCountdown> countdown_;
  QTimer* tmrBackCounter_;
  QLabel* imgOk_;
  QLabel* imgWarning_;
  QLabel* imgError_;
  QLabel* lbAnswersStatus_;
  QLabel* lbAnswerDescription_;
  QScrollArea* pnlMain_;
  TfrAnswersList* frAnswersList_;
  QLabel* lbInputAnswers_;
  QLabel* lbAutoClose_;
};

}  // namespace orv
