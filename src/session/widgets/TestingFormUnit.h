#pragma once
// The testing window: full screen, frameless, in the options' BackColor,
// refusing every close. It hosts the session engine: the question panel, the
// info panel with counters, mark, time bar and buttons, the answers window,
// the wait label, and the right-answer and result windows it owns. Keys and
// the wheel reach it before its controls.
//
// Attachments go to the question attachment window (or, for an OLE object
// that replaces the question text, into the question panel); sound and video
// play on the window's one media player.

#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

#include "qtsupport/QtEventLoop.h"
#include "session/AnswersModel.h"
#include "session/SessionEngine.h"
#include "session/widgets/QtMessageBox.h"

class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QFrame;

namespace orv {

class TfAnswers;
class TfResult;
class TfRightAnswer;
class TfQuestAttach;
class TfAnswersPopup;
class TElidedLabel;
class TMediaPlayer;
class TNeutralBox;

// What the options give the testing window.
struct TTestingLook {
  std::int32_t BackColor = 0;  // 0x00BBGGRR
  int QuestFontSize = 14;
  int AnswerFontSize = 12;
  bool ShowPreMark = true;
  std::string OtherInfoCaption;    // the result window's caption of the additional field
  std::uint8_t AnimateSpeed = 20;  // steps of a slide; 0 is read as 1
};

class TfTesting : public QWidget, private TPresentation {
  Q_OBJECT
 public:
  // Makes the engine the window hosts; the plain engine when empty. A program
  // whose attempts need more of the engine (the network client counts each
  // second of an attempt for the server) passes its own.
  using TEngineFactory = std::function<std::unique_ptr<TSessionEngine>(const TSessionHost&)>;

  explicit TfTesting(const TTestingLook& look, QWidget* parent = nullptr,
                     const TEngineFactory& makeEngine = {});
  ~TfTesting() override;

  // The look again, for a program that learns it only after start-up (the
  // network client from the server's list).
  void ApplyLook(const TTestingLook& look);

  TSessionEngine& Engine() { return *engine_; }
  TAnswersModel& AnswersModel() { return answers_; }
  TMessageBox& Messages() { return messages_; }
  TfAnswers* AnswersWindow() const { return answersWindow_; }
  TfRightAnswer* RightAnswerWindow() const { return rightAnswer_; }
  TfResult* ResultWindow() const { return result_; }
  TfQuestAttach* QuestAttachWindow() const { return fQuestAttach_; }
  TMediaPlayer* MediaPlayer() const { return mpMain_; }
  TfAnswersPopup* AnswersPopup() const { return fAnswersPopup_; }

  // The answer pop-up slides in from the top edge (half speed) and out again.
  void SlidePopupIn();
  void SlidePopupOut();
  // What the engine calls to present a question (tests call it directly).
  TPresentation& Presentation() { return *this; }

 public slots:
  void tmrLimitTimer();
  void tmrGlobalTimeTimer();
  // One step of the running slide.
  void tmrAnimationTimer();

 public:
  // Moves (and sizes, unless -1) a child window to the target in `steps`
  // ticks of tmrAnimation, waiting first for a running slide to finish;
  // returns when it is over.
  void Slide(QWidget* window, int left, int top, int steps, int width = -1, int height = -1);
  // Steps of a slide (option AnimateSpeed, 0 read as 1) and of a half-speed one.
  int Steps() const;
  int HalfSteps() const;
  // Ticks of tmrAnimation that moved a window so far.
  int SlideTicks() const { return slideTicks_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // TPresentation.
  void ShowQuestAttach(TAttachType type, const std::string& file,
                       const TAttachParams& params) override;
  void ShowInfoPanel() override;
  void HideInfoPanel() override;
  void ShowQuestionAndAnswers() override;
  void HideQuestionAndAnswers() override;
  void StopMedia() override;
  void CloseMedia() override;
  void PauseTimers(bool paused) override;

  // The pointer over an answer panel: a hover attachment shows or plays.
  void AnswerEntered(int position);
  void AnswerLeft(int position);
  const TAnswerPanel* HoverPanel(int position) const;
  // An attachment of the question on the screen could not be shown: logged
  // once per file and question.
  void ReportAttachFailure(const QString& file);
  // The attachment window takes the size its content now asks for.
  void FitQuestAttach();

  void FitAnswersHeight();
  void ShowScreen(const TTestingScreen& screen);
  void PlaceWindows();
  bool Inside(QObject* watched) const;

  TAnswersModel answers_;
  TQtEventLoop loop_;
  TQtMessageBox messages_;
  QFrame* pnlQuestion_;
  QLabel* lbQuestion_;
  TfQuestAttach* fQuestAttach_;
  TNeutralBox* ocQuestion_ = nullptr;  // an OLE object in place of the question text
  TMediaPlayer* mpMain_;
  TfAnswersPopup* fAnswersPopup_;
  QGroupBox* gbxInfo_;
  QLabel* lbFIOCaption_;
  TElidedLabel* lbFIO_;
  TElidedLabel* lbOtherInfoCaption_;
  TElidedLabel* lbOtherInfo_;
  QLabel* lbQuestionsCount_;
  QLabel* lbMark_;
  QLabel* lbNotice_;  // the attempt goes on after a break
  QLabel* lbTimeLimit_;
  QProgressBar* prbTimeLimit_;
  QPushButton* btnSkip_;
  QPushButton* btnInterrupt_;
  QLabel* lbWaitPlease_;
  TfAnswers* answersWindow_;
  TfRightAnswer* rightAnswer_;
  TfResult* result_;
  QTimer* tmrLimit_;
  QTimer* tmrGlobalTime_;
  QTimer* tmrAnimation_;
  std::uint8_t animateSpeed_;
  QPointer<QWidget> slideWindow_;
  double slideRect_[4] = {};   // left, top, width, height as they move
  double slideDelta_[4] = {};  // change per step
  int slideStepsLeft_ = 0;
  int slideTicks_ = 0;
  bool infoIn_ = false;    // the info panel is in place
  bool panelsIn_ = false;  // the question and answers are in place
  bool attachInUse_ = false;
  int hovered_ = -1;        // the answer panel under the pointer
  int popupShows_ = 0;      // pop-ups slid in so far
  QSet<QString> reported_;  // files whose failure this question logged
  QSize oleStored_;
  std::unique_ptr<TSessionEngine> engine_;
};

}  // namespace orv
