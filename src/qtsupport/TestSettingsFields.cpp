/*
 * Builds and drives the test-settings controls that two dialogs share. Each Build call creates one
 * block of named widgets inside the given box and lays them out, then Watch connects every input
 * widget so that a change reruns UpdateEnabling and emits Changed. Show copies a TSettingsControls
 * into the widgets, widening any up-down whose stored value lies beyond the limits, and Controls
 * reads the widgets back into a fresh TSettingsControls. Show and Controls use the widgets of all
 * four blocks, so all four Build calls must run before either is used.
 */
#include "qtsupport/TestSettingsFields.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <initializer_list>

#include "qtsupport/QtSupportTexts.h"
#include "qtsupport/QtText.h"

namespace orv {

namespace {

// Sets the object name from a Latin-1 literal and returns the same pointer, so creating, naming
// and assigning fit in one expression.
template <typename W>
W* Named(W* w, const char* name) {
  w->setObjectName(QString::fromLatin1(name));
  return w;
}

// A named spin box at least 72 pixels wide. Its range and value are set later, by Show.
QSpinBox* UpDown(const char* name, QWidget* parent) {
  auto* ud = Named(new QSpinBox(parent), name);
  ud->setMinimumWidth(72);
  return ud;
}

// The range is stretched to include the value, so a stored setting is never cut: with max 100 and
// a stored 150 the range ends at 150 and 150 is shown. The range is set before the value because
// setValue clamps to the current range.
void SetRange(QSpinBox* ud, int min, int max, int value) {
  ud->setRange(std::min(min, value), std::max(max, value));
  ud->setValue(value);
}

// A row indented under the choice it belongs to.
QHBoxLayout* IndentedRow(std::initializer_list<QWidget*> widgets) {
  // The 24-pixel indent matches the amount row in BuildTime. The trailing stretch keeps the
  // widgets packed to the left.
  auto* row = new QHBoxLayout;
  row->addSpacing(24);
  for (QWidget* w : widgets) row->addWidget(w);
  row->addStretch();
  return row;
}

}  // namespace

TTestSettingsFields::TTestSettingsFields(TLimits limits, QObject* parent)
    : QObject(parent), limits_(limits) {}

// Only buttons, through toggled, and spin boxes, through valueChanged, are connected. Any other
// object passed here is left unconnected.
void TTestSettingsFields::Watch(QObject* control) {
  auto changed = [this] {
    UpdateEnabling();
    // Show sets showing_ around its own updates, so filling the fields from code refreshes the
    // enabling but is not reported as a user change.
    if (!showing_) emit Changed();
  };
  // qobject_cast picks the signal by the widget's type. Radio buttons and check boxes both match
  // QAbstractButton.
  if (auto* button = qobject_cast<QAbstractButton*>(control))
    connect(button, &QAbstractButton::toggled, this, changed);
  else if (auto* spin = qobject_cast<QSpinBox*>(control))
    connect(spin, &QSpinBox::valueChanged, this, changed);
}

void TTestSettingsFields::BuildTime(QWidget* box) {
  namespace t = texts;
  rbNoLimit = Named(new QRadioButton(ToQt(t::kSetNoLimit), box), "rbNoLimit");
  rbQuestLimit = Named(new QRadioButton(ToQt(t::kSetQuestLimit), box), "rbQuestLimit");
  rbGlobalLimit = Named(new QRadioButton(ToQt(t::kSetGlobalLimit), box), "rbGlobalLimit");
  // The limit choices get their own exclusive group. Otherwise all radio buttons sharing the box
  // as parent would be auto-exclusive together with the whole-test and each-question pair.
  auto* kind = new QButtonGroup(box);
  for (QRadioButton* rb : {rbNoLimit, rbQuestLimit, rbGlobalLimit}) kind->addButton(rb);
  udMinutes = UpDown("udMinutes", box);
  udSeconds = UpDown("udSeconds", box);
  lbMinutes = new QLabel(ToQt(t::kSetMinutes), box);
  lbSeconds = new QLabel(ToQt(t::kSetSeconds), box);
  rbWholeTest = Named(new QRadioButton(ToQt(t::kSetWholeTest), box), "rbWholeTest");
  rbEachQuestion = Named(new QRadioButton(ToQt(t::kSetEachQuestion), box), "rbEachQuestion");
  auto* scope = new QButtonGroup(box);
  scope->addButton(rbWholeTest);
  scope->addButton(rbEachQuestion);
  cbxNoLimitForInput =
      Named(new QCheckBox(ToQt(t::kSetNoLimitForInput), box), "cbxNoLimitForInput");

  // Minutes, seconds and the scope pair share one indented row under the limit choices.
  // UpdateEnabling switches them together through LimitFields.
  auto* amount = new QHBoxLayout;
  amount->addSpacing(24);
  amount->addWidget(udMinutes);
  amount->addWidget(lbMinutes);
  amount->addSpacing(12);
  amount->addWidget(udSeconds);
  amount->addWidget(lbSeconds);
  amount->addSpacing(16);
  amount->addWidget(rbWholeTest);
  amount->addWidget(rbEachQuestion);
  amount->addStretch();
  auto* layout = new QVBoxLayout(box);
  layout->addWidget(rbNoLimit);
  layout->addWidget(rbQuestLimit);
  layout->addWidget(rbGlobalLimit);
  layout->addLayout(amount);
  layout->addLayout(IndentedRow({cbxNoLimitForInput}));
  // Every input widget of the block is watched. Labels are not, because they only follow the
  // enabling.
  for (QObject* c :
       std::initializer_list<QObject*>{rbNoLimit, rbQuestLimit, rbGlobalLimit, udMinutes, udSeconds,
                                       rbWholeTest, rbEachQuestion, cbxNoLimitForInput})
    Watch(c);
}

void TTestSettingsFields::BuildCount(QWidget* box) {
  namespace t = texts;
  udQuestsCount = UpDown("udQuestsCount", box);
  cbxRandomOrder = Named(new QCheckBox(ToQt(t::kSetRandomOrder), box), "cbxRandomOrder");
  cbxShuffleAnswers = Named(new QCheckBox(ToQt(t::kSetShuffleAnswers), box), "cbxShuffleAnswers");
  auto* countRow = new QHBoxLayout;
  // This label is kept in no member, because no enabling rule changes it.
  countRow->addWidget(new QLabel(ToQt(t::kSetQuestsCount), box));
  countRow->addWidget(udQuestsCount);
  countRow->addStretch();
  auto* layout = new QVBoxLayout(box);
  layout->addLayout(countRow);
  layout->addWidget(cbxRandomOrder);
  layout->addWidget(cbxShuffleAnswers);
  for (QObject* c :
       std::initializer_list<QObject*>{udQuestsCount, cbxRandomOrder, cbxShuffleAnswers})
    Watch(c);
}

void TTestSettingsFields::BuildAnswer(QWidget* box) {
  namespace t = texts;
  rbHideAnswer = Named(new QRadioButton(ToQt(t::kSetHideAnswer), box), "rbHideAnswer");
  rbShowAnswer = Named(new QRadioButton(ToQt(t::kSetShowAnswer), box), "rbShowAnswer");
  cbxHideAfter = Named(new QCheckBox(ToQt(t::kSetHideAfter), box), "cbxHideAfter");
  udHideSeconds = UpDown("udHideSeconds", box);
  lbHideSeconds = new QLabel(ToQt(t::kSetHideSeconds), box);
  auto* layout = new QVBoxLayout(box);
  layout->addWidget(rbHideAnswer);
  layout->addWidget(rbShowAnswer);
  // The hide-after box, its seconds and their label share one row indented under the two answer
  // choices.
  layout->addLayout(IndentedRow({cbxHideAfter, udHideSeconds, lbHideSeconds}));
  for (QObject* c :
       std::initializer_list<QObject*>{rbHideAnswer, rbShowAnswer, cbxHideAfter, udHideSeconds})
    Watch(c);
}

void TTestSettingsFields::BuildSkip(QWidget* box) {
  namespace t = texts;
  rbNoSkip = Named(new QRadioButton(ToQt(t::kSetNoSkip), box), "rbNoSkip");
  rbAllowSkip = Named(new QRadioButton(ToQt(t::kSetAllowSkip), box), "rbAllowSkip");
  cbxLimitSkip = Named(new QCheckBox(ToQt(t::kSetLimitSkip), box), "cbxLimitSkip");
  udSkipCount = UpDown("udSkipCount", box);
  lbSkipCount = new QLabel(ToQt(t::kSetSkipCount), box);
  auto* layout = new QVBoxLayout(box);
  layout->addWidget(rbNoSkip);
  layout->addWidget(rbAllowSkip);
  layout->addLayout(IndentedRow({cbxLimitSkip, udSkipCount, lbSkipCount}));
  for (QObject* c :
       std::initializer_list<QObject*>{rbNoSkip, rbAllowSkip, cbxLimitSkip, udSkipCount})
    Watch(c);
}

void TTestSettingsFields::Show(const TSettingsControls& c) {
  // Raised before the first setChecked, so every toggled or valueChanged signal fired while
  // filling skips Changed.
  showing_ = true;
  QRadioButton* const limits[] = {rbNoLimit, rbQuestLimit, rbGlobalLimit};
  // Time indexes the array directly: 0 is no limit, 1 is question limits and 2 is global limit,
  // the same order in which Controls maps the buttons back.
  limits[c.Time]->setChecked(true);
  SetRange(udMinutes, 0, limits_.Minutes, c.Minutes);
  SetRange(udSeconds, 0, limits_.Seconds, c.Seconds);
  (c.WholeTest ? rbWholeTest : rbEachQuestion)->setChecked(true);
  cbxNoLimitForInput->setChecked(c.NoLimitForInput);
  // The question count always offers 1 to 999, widened only when the stored count lies outside
  // that range.
  SetRange(udQuestsCount, 1, 999, c.QuestsCount);
  cbxRandomOrder->setChecked(c.RandomOrder);
  cbxShuffleAnswers->setChecked(c.ShuffleAnswers);
  (c.ShowAnswer ? rbShowAnswer : rbHideAnswer)->setChecked(true);
  cbxHideAfter->setChecked(c.HideAfter);
  SetRange(udHideSeconds, kMinHideSeconds, limits_.HideSeconds, c.HideSeconds);
  (c.AllowSkip ? rbAllowSkip : rbNoSkip)->setChecked(true);
  cbxLimitSkip->setChecked(c.LimitSkip);
  SetRange(udSkipCount, kMinSkipCount, limits_.SkipCount, c.SkipCount);
  // The per-change calls fired while filling may have seen a mix of old and new values, so the
  // enabling is recomputed once all values are in.
  UpdateEnabling();
  showing_ = false;
}

TSettingsControls TTestSettingsFields::Controls() const {
  TSettingsControls c;
  // GlobalLimit is the fallback whenever neither of the other two choices is checked, including
  // when none is checked at all.
  if (rbNoLimit->isChecked())
    c.Time = TSettingsControls::NoLimit;
  else if (rbQuestLimit->isChecked())
    c.Time = TSettingsControls::QuestionLimits;
  else
    c.Time = TSettingsControls::GlobalLimit;
  c.Minutes = udMinutes->value();
  c.Seconds = udSeconds->value();
  c.WholeTest = rbWholeTest->isChecked();
  c.NoLimitForInput = cbxNoLimitForInput->isChecked();
  c.QuestsCount = udQuestsCount->value();
  c.RandomOrder = cbxRandomOrder->isChecked();
  c.ShuffleAnswers = cbxShuffleAnswers->isChecked();
  c.ShowAnswer = rbShowAnswer->isChecked();
  c.HideAfter = cbxHideAfter->isChecked();
  c.HideSeconds = udHideSeconds->value();
  c.AllowSkip = rbAllowSkip->isChecked();
  c.LimitSkip = cbxLimitSkip->isChecked();
  c.SkipCount = udSkipCount->value();
  return c;
}

void TTestSettingsFields::UpdateEnabling() {
  // Watch can fire this while blocks are still being built. One pointer from each block is
  // checked, and the enabling waits until all four blocks exist.
  if (!rbNoLimit || !udQuestsCount || !rbShowAnswer || !rbAllowSkip) return;  // being built
  // The rules are evaluated by SettingsEnabling on the values read back through Controls, so both
  // dialogs share them.
  const TSettingsEnabling e = SettingsEnabling(Controls());
  for (QWidget* w : std::initializer_list<QWidget*>{udMinutes, udSeconds, lbMinutes, lbSeconds,
                                                    rbWholeTest, rbEachQuestion})
    w->setEnabled(e.LimitFields);
  cbxNoLimitForInput->setEnabled(e.NoLimitForInput);
  cbxHideAfter->setEnabled(e.HideAfter);
  // The label follows HideAfter, not HideSeconds, so it stays enabled with its check box even when
  // the up-down itself is disabled. The skip label below follows LimitSkip the same way.
  lbHideSeconds->setEnabled(e.HideAfter);
  udHideSeconds->setEnabled(e.HideSeconds);
  cbxLimitSkip->setEnabled(e.LimitSkip);
  lbSkipCount->setEnabled(e.LimitSkip);
  udSkipCount->setEnabled(e.SkipCount);
}

}  // namespace orv
