/*
 * Keeps the logic of the answers window apart from its drawing. TAnswersListModel holds the answer
 * panels in display order and turns mouse and key input into selection, hovering and drag moves
 * according to the list mode. It reports every change through onChanged_, and in the choice modes
 * whether OK may be enabled through onSelect_. TAnswersModel owns one such list plus the typed
 * text: SetAnswers fills the list, or for typed answers only the keys, and resets the mode, hint
 * and OK state. Score and AnswerText judge and log what is shown, and Given and Restore write an
 * answer out and replay it. Free functions supply the panel colours, the scoring rules, the
 * shuffle and the scroll-bar arithmetic.
 */
#include "session/AnswersModel.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "model/Random.h"
#include "model/TestToolsUnit.h"
#include "model/UtilsUnit.h"
#include "session/SessionTexts.h"

namespace orv {

namespace {
constexpr TRgb kIdle{240, 240, 240};
constexpr TRgb kBlack{0, 0, 0};
constexpr TRgb kWhite{255, 255, 255};

// Relative luminance of an sRGB colour.
double Luminance(TRgb c) {
  // Undoes the sRGB transfer curve for each channel, with the WCAG threshold 0.03928: 0 gives 0
  // and 255 gives 1.
  auto linear = [](std::uint8_t v) {
    const double s = v / 255.0;
    return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(c.R) + 0.7152 * linear(c.G) + 0.0722 * linear(c.B);
}

TPanelColours WithText(TRgb fill, TRgb outline) {
  // The text colour is whichever of white and black contrasts more with the fill, with ties going
  // to black. The selected red fill gets black text (5.25 against 4.0), and the selected blue fill
  // gets white (8.6 against 2.4).
  return {fill, outline,
          ContrastRatio(fill, kWhite) > ContrastRatio(fill, kBlack) ? kWhite : kBlack};
}
}  // namespace

double ContrastRatio(TRgb a, TRgb b) {
  const double la = Luminance(a), lb = Luminance(b);
  // Adding 0.05 to both luminances keeps the ratio finite for black: black on white gives 1.05 /
  // 0.05 = 21.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TPanelColours PanelColours(TListMode mode, const TAnswerPanel& panel) {
  static constexpr TRgb kHover[3] = {{255, 207, 207}, {207, 207, 255}, {255, 255, 207}};
  static constexpr TRgb kHoverOutline[3] = {{255, 0, 0}, {0, 0, 255}, {255, 255, 0}};
  static constexpr TRgb kSelected[3] = {{255, 0, 0}, {0, 0, 255}, {255, 255, 0}};
  // Any mode beyond lmSequence uses the colours of mode 0, so the tables need only three rows.
  const int m = mode <= lmSequence ? mode : 0;
  // Selection wins over hovering, so a hovered panel that is selected keeps its selected fill.
  if (panel.Selected) return WithText(kSelected[m], kBlack);
  if (panel.Hovered) return WithText(kHover[m], kHoverOutline[m]);
  return WithText(kIdle, kBlack);
}

// --- Judging over plain data ---

long double ScoreSingle(const std::vector<std::int32_t>& priors, std::int32_t selected) {
  // best starts at 0, so negative priors never count as best. When no prior is positive, the
  // question scores 1 whatever is chosen.
  std::int32_t best = 0;
  for (std::int32_t p : priors) best = std::max(best, p);
  // A selected index that is negative or out of range, such as -1 when nothing is selected, scores
  // as prior 0. With priors {0,3,6}, choosing index 1 gives 3/6 = 0.5.
  const std::int32_t s =
      selected >= 0 && selected < static_cast<std::int32_t>(priors.size()) ? priors[selected] : 0;
  if (best == 0) return 1;
  return std::max(static_cast<long double>(s) / best, 0.0L);
}

long double ScoreMultiple(const std::vector<std::int32_t>& priors,
                          const std::vector<bool>& selected) {
  std::int64_t total = 0, sum = 0;
  for (std::size_t i = 0; i < priors.size(); ++i) {
    // Only positive priors make up the total, but every selected prior adds to the sum, negative
    // ones included. Priors {4,-2,4} with the first two selected give (4-2)/8 = 0.25, and a
    // negative sum scores 0.
    total += std::max(0, priors[i]);
    if (i < selected.size() && selected[i]) sum += priors[i];
  }
  if (total == 0) return 1;
  return std::max(static_cast<long double>(sum) / total, 0.0L);
}

long double ScoreSequence(const std::vector<std::int32_t>& priors) {
  // An order is right only if the priors never decrease from the top down: {1,2,2,3} scores 1 and
  // {1,3,2} scores 0. There is no partial credit.
  for (std::size_t i = 1; i < priors.size(); ++i)
    if (priors[i] < priors[i - 1]) return 0;
  return 1;
}

long double ScoreInput(const std::string& typed, const std::vector<TSavedAnswer>& keys) {
  // A line break of the field separates words like a space: a right answer
  // typed on a line of its own must still be found at a word boundary.
  std::string text = typed;
  for (char& c : text)
    if (c == '\r' || c == '\n') c = ' ';
  std::int64_t total = 0, sum = 0;
  for (const TSavedAnswer& key : keys) {
    total += std::max(0, key.Prior);
    // Each key that MatchesSynonyms finds in the text adds its prior. The total and the floor at 0
    // follow ScoreMultiple.
    if (MatchesSynonyms(text, key.Text)) sum += key.Prior;
  }
  if (total == 0) return 1;
  return std::max(static_cast<long double>(sum) / total, 0.0L);
}

std::vector<std::int32_t> AnswerOrder(std::int32_t count, bool shuffle) {
  // A negative count gives an empty order.
  std::vector<std::int32_t> order(static_cast<std::size_t>(std::max(count, 0)));
  std::iota(order.begin(), order.end(), 0);
  // Fisher-Yates from the end: each step swaps the last unshuffled slot with one drawn from 0..i-1
  // by Below(i).
  if (shuffle)
    for (std::size_t i = order.size(); i > 1; --i) {
      const std::size_t j = Rng().Below(static_cast<std::uint32_t>(i));
      std::swap(order[i - 1], order[j]);
    }
  return order;
}

// --- Scrolling ---

void FitScrollBar(TScrollBar& bar, std::int32_t content, std::int32_t view) {
  // The page is the share of the range that the view covers, capped at Max and computed in 64
  // bits. With Max 100, a view of 300 and content of 600 the page is 50. Content of 0 gives the
  // whole range.
  if (content != 0)
    bar.PageSize = static_cast<std::int32_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(bar.Max) * view / content, bar.Max));
  else
    bar.PageSize = bar.Max;
  bar.PageSize = std::max(bar.PageSize, 0);
  // The position is kept within Min..Max-Page. Because the lower bound is applied last, Min wins
  // if Max-Page is below it.
  bar.Position = std::max(bar.Min, std::min(bar.Position, bar.Max - bar.PageSize));
  // The bar is enabled only when the page leaves room to move, that is, when the content is taller
  // than the view.
  bar.Enabled = bar.PageSize < bar.Max;
}

std::int32_t MoveScrollBar(TScrollBar& bar, std::int32_t position, std::int32_t content) {
  // Here the upper bound is Max-Page+1. With Max 100 and a page of 50, position 80 becomes 51, and
  // content of 600 then gives a top of -round(600*51/100) = -306.
  bar.Position = std::max(bar.Min, std::min(position, bar.Max - bar.PageSize + 1));
  // With Max 0 the division would be by zero, so the content stays at the top.
  if (bar.Max == 0) return 0;
  return -static_cast<std::int32_t>(
      std::lround(static_cast<double>(content) * bar.Position / bar.Max));
}

std::int32_t WheelPosition(const TScrollBar& bar, int direction) {
  // Each wheel step moves 10 positions. A positive direction lowers the position, scrolling toward
  // Min.
  return std::max(bar.Min, std::min(bar.Position - 10 * direction, bar.Max - bar.PageSize + 1));
}

// --- The list ---

void TAnswersListModel::Changed() {
  if (onChanged_) onChanged_();
}

void TAnswersListModel::AddAnswer(const std::string& text, TAttachType type, std::int32_t prior,
                                  const TAttachParams& params, const std::string& attachFile) {
  TAnswerPanel p;
  // The prior passes through a signed 8-bit value, so only priors in -128..127 are kept unchanged.
  p.Prior = static_cast<std::int8_t>(prior);
  // New panels go to the bottom. Stored assumes question order until SetStored sets it.
  p.Position = Count();
  p.Stored = Count();
  p.Text = NormalizeSpaces(text);
  p.AttachType = type;
  p.Attach = params;
  p.AttachFile = attachFile;
  // Replacing the text only counts when the object is shown inline. When it is shown in a pop-up,
  // the panel keeps its label.
  const bool replaceText = params.ReplaceText && !params.ShowInPopup;
  const bool objectKind = type == atPicture || type == atFormula || type == atOle;
  p.LabelVisible = !(objectKind && replaceText);
  // Objects shown in a pop-up and sounds that start by themselves play only under the pointer and
  // leave the panel text-only. Video always pops up on hover.
  switch (type) {
    case atPicture:
    case atFormula:
    case atOle:
      p.HoverPopup = params.ShowInPopup;
      p.TextOnly = params.ShowInPopup;
      break;
    case atSound:
      p.HoverPopup = params.AutoStart;
      p.TextOnly = params.AutoStart;
      break;
    case atVideo: p.HoverPopup = true; break;
    default: break;
  }
  panels_.push_back(std::move(p));
  Changed();
}

void TAnswersListModel::SetStored(std::int32_t position, std::int32_t stored) {
  if (position >= 0 && position < Count())
    panels_[static_cast<std::size_t>(position)].Stored = stored;
}

void TAnswersListModel::ClearAnswers() {
  panels_.clear();
  // Clearing also unlocks the list and drops any drag, so a reused list starts fresh.
  locked_ = false;
  dragging_ = -1;
  Changed();
}

void TAnswersListModel::DeselectAll() {
  for (TAnswerPanel& p : panels_) p.Selected = false;
  Changed();
}

void TAnswersListModel::SetMode(TListMode mode) {
  // Setting the same mode again does not notify.
  if (mode == mode_) return;
  mode_ = mode;
  Changed();  // the panels' colours and kind follow the mode
}

void TAnswersListModel::MovePanel(std::int32_t from, std::int32_t to) {
  if (from == to || from < 0 || to < 0 || from >= Count() || to >= Count()) return;
  TAnswerPanel moved = std::move(panels_[static_cast<std::size_t>(from)]);
  panels_.erase(panels_.begin() + from);
  panels_.insert(panels_.begin() + to, std::move(moved));
  // Every Position is renumbered so that each equals its index again. Stored travels with its
  // panel.
  for (std::int32_t i = 0; i < Count(); ++i) panels_[static_cast<std::size_t>(i)].Position = i;
  Changed();
}

bool TAnswersListModel::Arrange(const std::vector<std::int32_t>& stored) {
  // The result is built in a separate vector, so a length mismatch, an unknown index or an index
  // named twice leaves the panels untouched. Stored {2,0,1} over panels stored 0,1,2 puts the
  // third answer on top.
  if (stored.size() != panels_.size()) return false;
  std::vector<TAnswerPanel> arranged;
  arranged.reserve(panels_.size());
  std::vector<bool> taken(panels_.size(), false);
  for (std::int32_t answer : stored) {
    const auto it = std::find_if(panels_.begin(), panels_.end(),
                                 [answer](const TAnswerPanel& p) { return p.Stored == answer; });
    if (it == panels_.end()) return false;
    const auto at = static_cast<std::size_t>(it - panels_.begin());
    if (taken[at]) return false;
    taken[at] = true;
    // The copy keeps the panel's selection and hover flags.
    arranged.push_back(*it);
    arranged.back().Position = static_cast<std::int32_t>(arranged.size() - 1);
  }
  panels_ = std::move(arranged);
  Changed();
  return true;
}

bool TAnswersListModel::AnySelected() const {
  return std::any_of(panels_.begin(), panels_.end(),
                     [](const TAnswerPanel& p) { return p.Selected; });
}

long double TAnswersListModel::ListScore() const {
  std::vector<std::int32_t> priors;
  std::vector<bool> selected;
  std::int32_t first = -1;
  for (const TAnswerPanel& p : panels_) {
    // first takes the Position of the topmost selected panel, which equals its index in priors, so
    // ScoreSingle reads the right prior. It stays -1 when nothing is selected.
    if (p.Selected && first < 0) first = p.Position;
    priors.push_back(p.Prior);
    selected.push_back(p.Selected);
  }
  switch (mode_) {
    case lmSingle: return ScoreSingle(priors, first);
    case lmMultiple: return ScoreMultiple(priors, selected);
    case lmSequence: return ScoreSequence(priors);
    // The typed-answer mode is not judged here. TAnswersModel::Score handles it.
    default: return 0;
  }
}

std::string TAnswersListModel::ListText() const {
  std::string text;
  for (const TAnswerPanel& p : panels_)
    if (mode_ == lmSequence || p.Selected) text += " - [" + p.Text + "]\r\n";
  // Drops the final CRLF.
  if (!text.empty()) text.resize(text.size() - 2);
  return text;
}

void TAnswersListModel::MouseEnter(std::int32_t position) {
  // Positions outside the list are ignored, so an index the frame no longer holds never reaches
  // the vector.
  if (locked_ || position < 0 || position >= Count()) return;
  panels_[static_cast<std::size_t>(position)].Hovered = true;
  Changed();
}

void TAnswersListModel::MouseLeave(std::int32_t position) {
  if (locked_ || position < 0 || position >= Count()) return;
  panels_[static_cast<std::size_t>(position)].Hovered = false;
  Changed();
}

void TAnswersListModel::MouseDown(std::int32_t position) {
  if (locked_ || position < 0 || position >= Count()) return;
  TAnswerPanel& panel = panels_[static_cast<std::size_t>(position)];
  switch (mode_) {
    case lmSingle:
      // Single choice: after a click exactly one panel is selected, and OK is offered.
      for (TAnswerPanel& p : panels_) p.Selected = false;
      panel.Selected = true;
      Changed();
      if (onSelect_) onSelect_(true);
      break;
    case lmMultiple:
      // Multiple choice: the click toggles the panel, and OK follows whether anything is still
      // selected.
      panel.Selected = !panel.Selected;
      Changed();
      if (onSelect_) onSelect_(AnySelected());
      break;
    case lmSequence:
      // Sequence: the panel is drawn selected only while it is held. onSelect_ is not called,
      // since SetMode already enabled OK for this mode.
      panel.Selected = true;
      dragging_ = position;
      Changed();
      break;
    default: break;
  }
}

void TAnswersListModel::DropOn(std::int32_t target) {
  if (locked_ || dragging_ < 0) return;
  // Dropping on the held panel itself or outside the list ends the drag without a move. dragging_
  // follows the panel, so EndDrag deselects it in its new place.
  if (target >= 0 && target < Count() && target != dragging_) {
    MovePanel(dragging_, target);
    dragging_ = target;
  }
  EndDrag();
}

void TAnswersListModel::EndDrag() {
  // Clears the highlight of the held panel. A change is reported even when no drag was active.
  if (dragging_ >= 0 && dragging_ < Count())
    panels_[static_cast<std::size_t>(dragging_)].Selected = false;
  dragging_ = -1;
  Changed();
}

void TAnswersListModel::KeySpace(std::int32_t position) {
  if (locked_ || position < 0 || position >= Count()) return;
  // Space acts as a click unless a sequence panel is held. Then Space on the held panel puts it
  // down, and Space on another panel drops it there.
  if (mode_ != lmSequence || dragging_ < 0)
    MouseDown(position);
  else if (dragging_ == position)
    EndDrag();
  else
    DropOn(position);
}

std::int32_t TAnswersListModel::KeyStep(std::int32_t position, bool up) {
  if (locked_ || position < 0 || position >= Count()) return position;
  // The step stops at the ends: Up on position 0 returns 0.
  const std::int32_t target = std::clamp(position + (up ? -1 : 1), 0, Count() - 1);
  // The held panel moves with the focus, so repeated arrow keys carry it along one place at a
  // time.
  if (target != position && mode_ == lmSequence && dragging_ == position) {
    MovePanel(position, target);
    dragging_ = target;
  }
  return target;
}

// --- The answers window ---

TAnswersModel::TAnswersModel() {
  // In the choice modes the list's selection report decides whether OK is enabled.
  list_.SetOnSelect([this](bool enable) {
    okEnabled_ = enable;
    Changed();
  });
}

void TAnswersModel::Changed() {
  if (onChanged_) onChanged_();
}

void TAnswersModel::SetAnswers(const std::vector<TTestAnswer>& answers, bool shuffle,
                               std::uint8_t questType) {
  list_.ClearAnswers();
  saved_.clear();
  const TListMode mode = ListModeOf(questType);
  // Typed-answer questions create no panels. Their answers become the keys that ScoreInput
  // matches.
  if (mode == lmInput) {
    for (const TTestAnswer& a : answers) saved_.push_back({a.Text, a.Prior});
  } else {
    for (std::int32_t i : AnswerOrder(static_cast<std::int32_t>(answers.size()), shuffle)) {
      const TTestAnswer& a = answers[static_cast<std::size_t>(i)];
      list_.AddAnswer(a.Text, a.AttachType, a.Prior, a.Attach, a.AttachFile);
      // Records which answer of the question the shuffled panel shows, so Given and Arrange name
      // answers independently of display order.
      list_.SetStored(list_.Count() - 1, i);
    }
  }
  scroll_.Position = 0;
  contentTop_ = 0;
  // SetMode runs last, so the hint, the cleared input and the OK state fit the new answers. This
  // model notifies even when the list keeps its mode.
  SetMode(mode);
}

void TAnswersModel::SetMode(TListMode mode) {
  list_.SetMode(mode);
  // Modes beyond lmInput take the first hint.
  hint_ = session_texts::kHints[mode <= lmInput ? mode : 0];
  input_.clear();
  // Orders and typed answers can be confirmed at once. The choice modes wait for a click reported
  // through onSelect_.
  okEnabled_ = mode == lmSequence || mode == lmInput;
  Changed();
}

long double TAnswersModel::Score() const {
  return Mode() == lmInput ? ScoreInput(input_, saved_) : list_.ListScore();
}

std::string TAnswersModel::AnswerText() const {
  return Mode() == lmInput ? "[" + input_ + "]" : list_.ListText();
}

TGivenAnswer TAnswersModel::Given() const {
  TGivenAnswer given;
  if (Mode() == lmInput) {
    given.Typed = input_;
    return given;
  }
  for (const TAnswerPanel& p : list_.Panels()) {
    given.Order.push_back(p.Stored);
    // A panel of an order is drawn selected only while it is dragged.
    if (p.Selected && Mode() != lmSequence) given.Selected.push_back(p.Position);
  }
  return given;
}

bool TAnswersModel::Restore(const TGivenAnswer& given) {
  if (Mode() == lmInput) {
    // A typed answer must carry neither an order nor a selection.
    if (!given.Order.empty() || !given.Selected.empty()) return false;
    SetInputText(given.Typed);
    return true;
  }
  if (!given.Typed.empty()) return false;
  if (Mode() == lmSequence ? !given.Selected.empty()
                           : Mode() == lmSingle && given.Selected.size() > 1)
    return false;
  // The places are checked before Arrange runs, so a bad place never leaves the list rearranged.
  std::vector<bool> seen(static_cast<std::size_t>(list_.Count()), false);
  for (std::int32_t place : given.Selected) {
    if (place < 0 || place >= list_.Count() || seen[static_cast<std::size_t>(place)]) return false;
    seen[static_cast<std::size_t>(place)] = true;
  }
  if (!list_.Arrange(given.Order)) return false;
  list_.DeselectAll();
  // The selections are replayed through MouseDown, so the selection flags and the OK state end as
  // real clicks would leave them.
  for (std::int32_t place : given.Selected) list_.MouseDown(place);
  return true;
}

void TAnswersModel::SetInputText(const std::string& text) {
  input_ = text;
  Changed();
}

void TAnswersModel::PressOk() {
  // OK is ignored while disabled or when no handler is set.
  if (okEnabled_ && onOk_) onOk_();
}

void TAnswersModel::FitScroll(std::int32_t contentHeight, std::int32_t viewHeight) {
  contentHeight_ = contentHeight;
  FitScrollBar(scroll_, contentHeight, viewHeight);
  // Reapplying the current position after the page changes recomputes the content top for the new
  // heights.
  contentTop_ = MoveScrollBar(scroll_, scroll_.Position, contentHeight_);
  Changed();
}

void TAnswersModel::ScrollTo(std::int32_t position) {
  contentTop_ = MoveScrollBar(scroll_, position, contentHeight_);
  Changed();
}

void TAnswersModel::ScrollStep(bool up) {
  if (Mode() == lmInput) return;
  ScrollTo(scroll_.Position + (up ? -scroll_.SmallChange : scroll_.SmallChange));
}

void TAnswersModel::ScrollIntoView(std::int32_t top, std::int32_t bottom, std::int32_t viewHeight) {
  // There is nothing to scroll when the bar is off or the heights are unset. This check also
  // guards the division below.
  if (!scroll_.Enabled || contentHeight_ <= 0 || scroll_.Max <= 0) return;
  // shown is the content offset that is now at the top of the view.
  const std::int32_t shown = -contentTop_;
  std::int32_t want = shown;
  if (top < shown)
    want = top;
  else if (bottom > shown + viewHeight)
    want = std::min(top, bottom - viewHeight);
  else
    return;
  // The position whose content top comes nearest, rounded to show it whole.
  const double exact = static_cast<double>(want) * scroll_.Max / contentHeight_;
  // Rounding down when scrolling up and up when scrolling down keeps the panel whole in view. With
  // Max 100 and content 600, a want of 250 gives an exact value of 41.67, which becomes 42 when
  // moving down.
  ScrollTo(static_cast<std::int32_t>(want < shown ? std::floor(exact) : std::ceil(exact)));
}

void TAnswersModel::Wheel(int direction) {
  if (!scroll_.Enabled) return;
  ScrollTo(WheelPosition(scroll_, direction));
}

}  // namespace orv
