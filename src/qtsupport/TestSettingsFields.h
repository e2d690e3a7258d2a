#pragma once
// The controls of a page of test settings, shared by the options dialog of
// Facets (the suite's global settings) and the Editor's properties dialog (a
// test's own): the three time-limit choices with minutes and seconds, the
// count and the two order boxes, the right answer and the skipping choices.
// Each dialog arranges the blocks in its own boxes; the values, the enabling
// rules and the widgets' names are the same in both.

#include <QObject>

#include "editing/SettingsControls.h"

class QCheckBox;
class QLabel;
class QRadioButton;
class QSpinBox;
class QWidget;

namespace orv {

class TTestSettingsFields : public QObject {
  Q_OBJECT
 public:
  // The largest values the up-downs offer; a value shown beyond them widens
  // its up-down, so that saving other changes never cuts a stored setting.
  struct TLimits {
    int Minutes = 100;
    int Seconds = 100;
    int HideSeconds = 100;
    int SkipCount = 100;
  };
  explicit TTestSettingsFields(TLimits limits, QObject* parent = nullptr);

  // Each fills `box` (empty, without a layout) with one block of controls.
  void BuildTime(QWidget* box);    // the limit choices, minutes, seconds, scope, typed answers
  void BuildCount(QWidget* box);   // the count and the two order boxes
  void BuildAnswer(QWidget* box);  // showing the right answer
  void BuildSkip(QWidget* box);    // skipping questions

  void Show(const TSettingsControls& c);
  TSettingsControls Controls() const;
  // The dependent controls enabled by the choices they depend on.
  void UpdateEnabling();

  QRadioButton* rbNoLimit = nullptr;
  QRadioButton* rbQuestLimit = nullptr;
  QRadioButton* rbGlobalLimit = nullptr;
  QSpinBox* udMinutes = nullptr;
  QSpinBox* udSeconds = nullptr;
  QLabel* lbMinutes = nullptr;
  QLabel* lbSeconds = nullptr;
  QRadioButton* rbWholeTest = nullptr;
  QRadioButton* rbEachQuestion = nullptr;
  QCheckBox* cbxNoLimitForInput = nullptr;
  QSpinBox* udQuestsCount = nullptr;
  QCheckBox* cbxRandomOrder = nullptr;
  QCheckBox* cbxShuffleAnswers = nullptr;
  QRadioButton* rbHideAnswer = nullptr;
  QRadioButton* rbShowAnswer = nullptr;
  QCheckBox* cbxHideAfter = nullptr;
  QSpinBox* udHideSeconds = nullptr;
  QLabel* lbHideSeconds = nullptr;
  QRadioButton* rbNoSkip = nullptr;
  QRadioButton* rbAllowSkip = nullptr;
  QCheckBox* cbxLimitSkip = nullptr;
  QSpinBox* udSkipCount = nullptr;
  QLabel* lbSkipCount = nullptr;

 signals:
  // Any control changed by the user (not by Show).
  void Changed();

 private:
  void Watch(QObject* control);

  TLimits limits_;
  bool showing_ = false;
};

}  // namespace orv
