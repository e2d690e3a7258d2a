#pragma once
// The attachment panel of the question editor: the question's attachment and
// one per answer, each with its kind chooser, its view (picture, sound, video,
// or the neutral box of a formula or OLE object), its display settings and the
// button that saves a copy of it. One media player for the whole panel.
//
// The kind chooser and the save button sit in the panel itself, above its
// pages: they act on the page in front only, and keeping them here leaves the
// question editor nothing to wire.

#include <QWidget>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "model/TestTypes.h"

class QComboBox;
class QStackedLayout;
class QTabBar;
class QTabWidget;
class QToolButton;

namespace orv {

class TMediaPlayer;
class TfrShowAttachesPanel;

// One attachment as the panel holds it: the file (a path on disk, or
// "NONONONO.NON" for none) and its display settings as edited.
struct TAttachValue {
  std::string File;  // a path in the system's encoding (UTF-8)
  TAttachParams Params;
};

class TfrAttaches : public QWidget {
  Q_OBJECT
 public:
  explicit TfrAttaches(QWidget* parent = nullptr);
  ~TfrAttaches() override;

  // Where new formula and OLE files are made (the test object's working folder).
  void SetWorkFolder(const std::string& folder);
  // Answer tabs added or removed at the end until there are `count`.
  void SetAnswerCount(int count);
  // The typed-answer kind has no answer attachments: the tab row is hidden and
  // every answer reads as none.
  void AllowAnswerAttachments(bool allow);
  // Shows an attachment (its kind told by the file's extension; none for
  // "NONONONO.NON" or an empty name) without marking anything changed. An
  // answer index outside the tabs is ignored.
  void SetQuestionAttachment(const std::string& file, const TAttachParams& params);
  void SetAnswerAttachment(int index, const std::string& file, const TAttachParams& params);
  // The attachment as edited. With `save`, a formula or OLE object gets its size
  // trailer written into its file first, and any other attachment file must be
  // readable; false (and `error` set, Windows-1251) when that fails: the
  // question must not be saved then.
  bool QuestionAttachment(bool save, TAttachValue& value, std::string& error);
  bool AnswerAttachment(int index, bool save, TAttachValue& value, std::string& error);
  // No answer tabs, no question attachment, the question page in front.
  void Clear();
  // Stops a sound or video that plays.
  void StopMedia();

  // Asks for a file: `save` chooses a save dialog (which asks before
  // overwriting); `filter` is "description|patterns|..."; `suffix` the default
  // extension. Empty when cancelled. Unset: the toolkit's file dialog.
  std::function<QString(bool save, std::string_view title, std::string_view filter,
                        const QString& suffix)>
      ChooseFile;

  // The kind chooser's choice, as the author makes it.
  void cbxAttachTypeChange(int kind);
  // Saves a copy of the shown attachment.
  void btnSaveAttachClick();

 signals:
  // Any change the author made inside the panel.
  void Changed();

 private:
  struct Slot {
    std::string file = std::string(kNoAttachFile);
    TAttachParams params;
    TfrShowAttachesPanel* view = nullptr;
  };

  Slot* ShownSlot();
  bool ShowingAnswers() const;
  void SetSlot(Slot& slot, bool forAnswer, TAttachType kind, const std::string& file,
               const TAttachParams& params);
  void DropView(Slot& slot);
  bool Value(Slot& slot, bool save, TAttachValue& value, std::string& error);
  void ShowAnswerView();
  void UpdateChooser();
  bool AskDrop(TAttachType kind);
  QString AskFile(bool save, std::string_view title, std::string_view filter,
                  const QString& suffix);

  Slot question_;
  std::vector<Slot> answers_;
  bool allowAnswers_ = true;
  std::string workFolder_;
  TMediaPlayer* player_ = nullptr;
  QComboBox* cbxAttachType_ = nullptr;
  QToolButton* btnSaveAttach_ = nullptr;
  QTabWidget* pcAttaches_ = nullptr;
  QWidget* tsQuestion_ = nullptr;
  QWidget* tsAnswers_ = nullptr;
  QTabBar* tbAnswers_ = nullptr;
  QWidget* pnlAnswerView_ = nullptr;
  QStackedLayout* answerStack_ = nullptr;
  QWidget* pnlNoAnswerView_ = nullptr;
};

}  // namespace orv
