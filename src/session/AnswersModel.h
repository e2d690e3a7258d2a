#pragma once
// The answers window without its drawing: the list of answer panels (the
// logic of TfrAnswersList), the typed-answer field, the hint, the OK rule, the
// judging of the answer (Score) and its log text (AnswerText). The Qt frame
// draws a TAnswersListModel and forwards mouse input to it; the right-answer
// window uses a locked one.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "model/TestTypes.h"
#include "session/SessionTypes.h"
#include "session/SessionViews.h"

namespace orv {

// One answer panel.
struct TAnswerPanel {
  std::int32_t Prior = 0;     // the answer's Prior, signed
  std::int32_t Position = 0;  // place in the list, 0 at the top
  std::int32_t Stored = 0;    // index of the answer in the question
  bool Selected = false;
  std::string Text;  // label text: the answer text with spaces normalised
  bool LabelVisible = true;
  TAttachType AttachType = atNone;
  TAttachParams Attach;
  std::string AttachFile;
  bool HoverPopup = false;  // the attachment shows (plays) only under the pointer
  bool TextOnly = true;     // no inline attachment
  bool Hovered = false;     // the pointer is over it (drawn in the hover colours)

  // "APANEL" followed by the position; kept equal to the position.
  std::string Name() const { return "APANEL" + std::to_string(Position); }
};

// Colours of a panel, RGB.
struct TRgb {
  std::uint8_t R = 0, G = 0, B = 0;
  friend bool operator==(const TRgb&, const TRgb&) = default;
};
struct TPanelColours {
  TRgb Fill;
  TRgb Outline;
  TRgb Text;  // black or white, whichever stands out more on the fill
};
TPanelColours PanelColours(TListMode mode, const TAnswerPanel& panel);
// The contrast of two colours as the accessibility guidelines measure it:
// from 1 (the same) to 21 (black on white).
double ContrastRatio(TRgb a, TRgb b);

class TAnswersListModel {
 public:
  // Panels in position order.
  const std::vector<TAnswerPanel>& Panels() const { return panels_; }
  std::int32_t Count() const { return static_cast<std::int32_t>(panels_.size()); }

  TListMode Mode() const { return mode_; }
  void SetMode(TListMode mode);
  bool Locked() const { return locked_; }
  void SetLocked(bool locked) { locked_ = locked; }
  // Told whether the OK button may be enabled (modes 0 and 1).
  void SetOnSelect(std::function<void(bool)> onSelect) { onSelect_ = std::move(onSelect); }
  // Told after every change the frame must draw.
  void SetOnChanged(std::function<void()> onChanged) { onChanged_ = std::move(onChanged); }

  void AddAnswer(const std::string& text, TAttachType type, std::int32_t prior,
                 const TAttachParams& params, const std::string& attachFile);
  // Which answer of the question a panel shows (AddAnswer assumes stored order).
  void SetStored(std::int32_t position, std::int32_t stored);
  void ClearAnswers();  // also clears the locked flag
  void DeselectAll();
  void MovePanel(std::int32_t from, std::int32_t to);
  // Puts the panels in the order of `stored` (the answers' indexes in the
  // question, top down). False, with nothing changed, unless it names every
  // panel's answer exactly once.
  bool Arrange(const std::vector<std::int32_t>& stored);
  bool AnySelected() const;
  long double ListScore() const;  // modes 0 to 2
  std::string ListText() const;   // modes 0 to 2

  // Mouse input (ignored while locked).
  void MouseEnter(std::int32_t position);
  void MouseLeave(std::int32_t position);
  void MouseDown(std::int32_t position);  // mode 2 starts a drag
  // Mode 2: the dragged panel is dropped on another one; then the drag ends.
  void DropOn(std::int32_t target);
  void EndDrag();
  std::int32_t Dragging() const { return dragging_; }  // -1 when none

  // The keyboard (ignored while locked), as in common list widgets. Space on
  // a panel: a choice is clicked; in mode 2 the panel is picked up, or the
  // one held is put down where it is.
  void KeySpace(std::int32_t position);
  // Up or Down on a panel: the position the focus goes to, one step that
  // way within the list. A panel held (mode 2) moves along with it.
  std::int32_t KeyStep(std::int32_t position, bool up);

 private:
  void Changed();
  std::vector<TAnswerPanel> panels_;
  TListMode mode_ = lmSingle;
  bool locked_ = false;
  std::int32_t dragging_ = -1;
  std::function<void(bool)> onSelect_;
  std::function<void()> onChanged_;
};

// The judging and log text over plain data (what the list model uses).
long double ScoreSingle(const std::vector<std::int32_t>& priors, std::int32_t selected);
long double ScoreMultiple(const std::vector<std::int32_t>& priors,
                          const std::vector<bool>& selected);
long double ScoreSequence(const std::vector<std::int32_t>& priorsInDisplayOrder);
// The typed text (raw, as in the field) judged against the saved keys.
long double ScoreInput(const std::string& typed, const std::vector<TSavedAnswer>& keys);

// Display order of `count` answers: identity, or with `shuffle` a uniform
// random permutation (Fisher-Yates over orv::Rng()).
std::vector<std::int32_t> AnswerOrder(std::int32_t count, bool shuffle);

// A vertical scroll bar and the arithmetic of scrolling a content.
struct TScrollBar {
  std::int32_t Min = 0;
  std::int32_t Max = 100;
  std::int32_t PageSize = 100;
  std::int32_t Position = 0;
  std::int32_t SmallChange = 2;
  bool Enabled = false;
};
// Page size for a content of height `content` in a view of height `view`
// (page = max when the content is 0); position kept at most max - page;
// enabled only when page < max.
void FitScrollBar(TScrollBar& bar, std::int32_t content, std::int32_t view);
// Moving the bar: position kept at most max - page + 1; returns the content's
// top (-round(content * position / max)).
std::int32_t MoveScrollBar(TScrollBar& bar, std::int32_t position, std::int32_t content);
// The wheel: position = min(position - 10 * direction, max - page + 1), not below min.
std::int32_t WheelPosition(const TScrollBar& bar, int direction);

// The answers window.
class TAnswersModel : public TAnswersView {
 public:
  TAnswersModel();

  void SetAnswers(const std::vector<TTestAnswer>& answers, bool shuffle,
                  std::uint8_t questType) override;
  long double Score() const override;
  std::string AnswerText() const override;
  TGivenAnswer Given() const override;
  // Puts back an answer given to the answers now set (a journaled one): the
  // panels in its order, its places selected as clicks would, its typed text.
  // False, with nothing changed, when the answers could not have been left
  // that way (a place twice or out of the list, two places of one choice, a
  // selection in an order or a typed answer). Judging it is then the same
  // as judging the test-taker's own.
  bool Restore(const TGivenAnswer& given);

  void SetMode(TListMode mode);
  TListMode Mode() const { return list_.Mode(); }
  const std::string& Hint() const { return hint_; }
  bool OkEnabled() const { return okEnabled_; }
  bool InputVisible() const { return Mode() == lmInput; }

  TAnswersListModel& List() { return list_; }
  const TAnswersListModel& List() const { return list_; }
  const std::vector<TSavedAnswer>& SavedAnswers() const { return saved_; }

  // The typed-answer field (Windows-1251, line breaks as typed).
  const std::string& InputText() const { return input_; }
  void SetInputText(const std::string& text);

  // "ОК" clicked, or Ctrl+Enter in the typed field (which then inserts no
  // line break; Enter alone does): tells the OK handler when the button is
  // enabled. The engine's handler (AnswerGiven) takes it only while the
  // question has no outcome yet.
  void PressOk();
  void SetOnOk(std::function<void()> onOk) { onOk_ = std::move(onOk); }
  void SetOnChanged(std::function<void()> onChanged) { onChanged_ = std::move(onChanged); }

  // The scroll bar of the panels. The frame gives the heights of the content
  // (ContentHeight) and of the list's view whenever either changes.
  const TScrollBar& ScrollBar() const { return scroll_; }
  void FitScroll(std::int32_t contentHeight, std::int32_t viewHeight);
  // The scroll bar moved by the user.
  void ScrollTo(std::int32_t position);
  // The top of the list's inner panel for the current position.
  std::int32_t ContentTop() const { return contentTop_; }
  // Up/Down arrows: the small change, kept within the range (panels only).
  void ScrollStep(bool up);
  // Scrolls the least that shows the content from `top` to `bottom` in a
  // view `viewHeight` high (a panel the keyboard reached).
  void ScrollIntoView(std::int32_t top, std::int32_t bottom, std::int32_t viewHeight);
  void Wheel(int direction);

 private:
  void Changed();
  TAnswersListModel list_;
  std::vector<TSavedAnswer> saved_;
  std::string hint_;
  std::string input_;
  bool okEnabled_ = false;
  TScrollBar scroll_;
  std::int32_t contentHeight_ = 0;
  std::int32_t contentTop_ = 0;
  std::function<void()> onOk_;
  std::function<void()> onChanged_;
};

}  // namespace orv
