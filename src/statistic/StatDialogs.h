#pragma once
// The viewer's dialogs: the export dialog, the print dialog, the field check
// boxes they share (bound to the options' Print* fields) and the two
// progress windows.

#include <QDialog>
#include <QString>
#include <array>

#include "settings/GlobalOptionsUnit.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;

namespace orv {

// The options that hold the ten field choices, in column order and the log last.
inline constexpr std::array<bool TGlobalOptions::*, 10> kPrintOptions{
    &TGlobalOptions::PrintFIO,        &TGlobalOptions::PrintOtherInf,
    &TGlobalOptions::PrintTestName,   &TGlobalOptions::PrintDateOfTest,
    &TGlobalOptions::PrintTimeOfTest, &TGlobalOptions::PrintBonusSys,
    &TGlobalOptions::PrintMark,       &TGlobalOptions::PrintInterrupt,
    &TGlobalOptions::PrintHostName,   &TGlobalOptions::PrintLogOfTest};

// The group of ten check boxes ("cbxField0" to "cbxField9").
class TfrStatFields : public QWidget {
  Q_OBJECT
 public:
  TfrStatFields(const QString& title, QWidget* parent = nullptr);
  void Load(const TGlobalOptions& options, const QString& secondCaption);
  void Store(TGlobalOptions& options) const;
  QCheckBox* Box(int i) const { return boxes_[i]; }

 private:
  QGroupBox* group_;
  std::array<QCheckBox*, 10> boxes_{};
};

// The range choice: the whole statistics or the selected records.
class TfrStatRange : public QWidget {
  Q_OBJECT
 public:
  TfrStatRange(const QString& title, QWidget* parent = nullptr);
  void Reset(bool hasSelection);
  bool SelectedOnly() const;

 private:
  QRadioButton* rbAll_;
  QRadioButton* rbSelected_;
};

// "параметры экспорта".
class TfExport : public QDialog {
  Q_OBJECT
 public:
  explicit TfExport(QWidget* parent = nullptr);
  // Prepares the dialog for a text export or a spreadsheet one and shows it;
  // true on "ОК".
  bool Ask(bool toText, bool hasSelection, const QString& secondCaption,
           const TGlobalOptions& options);
  // Prepares without showing (Ask does this first; tests shoot the result).
  void Prepare(bool toText, bool hasSelection, const QString& secondCaption,
               const TGlobalOptions& options);
  bool SelectedOnly() const { return range_->SelectedOnly(); }
  void StoreFields(TGlobalOptions& options) const { fields_->Store(options); }
  TfrStatFields* Fields() const { return fields_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  TfrStatRange* range_;
  TfrStatFields* fields_;
};

// "Печать статистики".
class TfPrint : public QDialog {
  Q_OBJECT
 public:
  enum class Output { Printer, Preview, Pdf };
  explicit TfPrint(QWidget* parent = nullptr);
  bool Ask(bool hasSelection, const QString& secondCaption, const TGlobalOptions& options);
  void Prepare(bool hasSelection, const QString& secondCaption, const TGlobalOptions& options);
  bool Table() const;
  bool SelectedOnly() const { return range_->SelectedOnly(); }
  Output Chosen() const { return output_; }
  // The type and the check boxes into the options.
  void StoreChoices(TGlobalOptions& options) const;
  TfrStatFields* Fields() const { return fields_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void TypeChanged();

  QRadioButton* rbTable_;
  QRadioButton* rbList_;
  TfrStatFields* fields_;
  TfrStatRange* range_;
  Output output_ = Output::Printer;
};

// "Прогресс": the long reading and writing of the viewer, always on top.
class TfProgress : public QDialog {
  Q_OBJECT
 public:
  explicit TfProgress(QWidget* parent = nullptr);
  // Shows the position and lets the window repaint.
  void Step(int percent);

 private:
  QProgressBar* bar_;
};

// "Прогресс печати" with "Прервать".
class TfPrintProgress : public QDialog {
  Q_OBJECT
 public:
  explicit TfPrintProgress(QWidget* parent = nullptr);
  void Start();
  // Shows the position, lets "Прервать" be pressed; false once it was.
  bool Step(int percent);
  bool Aborted() const { return aborted_; }

 private:
  QProgressBar* bar_;
  bool aborted_ = false;
};

}  // namespace orv
