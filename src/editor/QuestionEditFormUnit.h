#pragma once
// The question editor: the list of a test's questions and the page that
// edits one of them. The editing run (working copy, rows, checks, OK, Apply,
// Cancel) is the core's TQuestionEditor; this window shows it and builds the
// question from its fields.

#include <QDialog>
#include <QStyledItemDelegate>
#include <functional>
#include <string>
#include <vector>

#include "editing/QuestionEditor.h"
#include "model/TestTypes.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QSlider;
class QSpinBox;
class QSplitter;
class QStackedWidget;
class QTabBar;
class QTableView;
class QTableWidget;
class QToolButton;
class QVBoxLayout;

namespace orv {

struct TGlobalOptions;
class TQuestionsModel;
class TfNewQuestion;
class TfPleaseWait;
class TfSinonims;
class TfrAttaches;
class TZipTest;

// Draws the on/off mark of a question as a symbol of the font: a green tick
// on white, or a red cross on light pink.
class TOnOffDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// One answer row of the question page.
class TAnswerRow : public QWidget {
  Q_OBJECT
 public:
  TAnswerRow(int number, QWidget* parent);
  QPlainTextEdit* Text() const { return mText_; }
  QSlider* Slider() const { return trbValue_; }
  QToolButton* SynonymsButton() const { return btnSynonyms_; }
  QLabel* ValueLabel() const { return lbValue_; }
  std::string AnswerText() const;  // Windows-1251, CR LF
  void SetAnswerText(const std::string& text);

 signals:
  void Changed();
  void SynonymsClicked(TAnswerRow* row);

 private:
  QLabel* lbNumber_;
  QPlainTextEdit* mText_;
  QToolButton* btnSynonyms_;
  QSlider* trbValue_;
  QLabel* lbValue_;
};

class TfEdit : public QDialog {
  Q_OBJECT
 public:
  TfEdit(TQuestionEditor& editor, TGlobalOptions& options, QWidget* parent = nullptr);
  ~TfEdit() override;

  // "Из теста": appends questions to the test object; true when some were.
  std::function<bool()> AddFromTest;
  // The wait window shown while a question is packed (may be null).
  TfPleaseWait* Wait = nullptr;

  // The commands, as the buttons and keys run them.
  void AddQuestion();
  void EditQuestion();
  void DeleteQuestion();
  void AddFromOtherTest();
  void ApplyChanges();
  void SwitchQuestion(int row);
  void MoveRow(int from, int to);
  void RunSearch();
  // Saves the question on the page; false when it was not saved.
  bool SaveQuestion();
  // Back to the list; with unsaved changes asks first (Yes saves, No drops,
  // Cancel stays). False when the page stays.
  bool LeaveQuestion();

  bool OnQuestionPage() const;
  bool QuestionChanged() const { return changed_; }
  int CurrentRow() const;
  void SelectRow(int row);
  // The question as the page's fields give it (attachments not written).
  TTestQuestion FieldsQuestion();

  QTableView* List() const { return sgQuestions_; }
  TQuestionsModel* Model() const { return model_; }
  QTabBar* Tabs() const { return tabs_; }
  const std::vector<TAnswerRow*>& AnswerRows() const { return answerRows_; }
  QSpinBox* AnswerCount() const { return udAnswersCount_; }
  QComboBox* Kind() const { return cbxType_; }
  QSlider* Priority() const { return trbPriority_; }
  QSlider* Time() const { return trbTime_; }
  QPlainTextEdit* QuestionText() const { return mQuestion_; }
  TfrAttaches* Attaches() const { return frAttaches_; }
  TfSinonims* Sinonims() const { return sinonims_; }
  TfNewQuestion* NewQuestionDialog() const { return newQuestion_; }

 public slots:
  void accept() override;
  void reject() override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void MakeListPage(QWidget* page);
  void MakeQuestionPage(QWidget* page);
  void ShowPage(int page);
  void TabRequested(int index);
  void RowsChanged();
  void UpdateButtons();
  void ClearSearch();
  void Tell(const TEditOutcome& outcome);
  void SetAnswerCount(int count);
  void ApplyKindRules();
  void MarkChanged();
  void UpdateLabels();
  void EditSynonyms(TAnswerRow* row);
  void LayoutColumns();

  TQuestionEditor& editor_;
  TGlobalOptions& options_;
  TTestQuestion question_;  // as loaded: fields the page does not edit come from here
  int editedRow_ = -1;
  bool changed_ = false;
  bool loading_ = false;
  int dragRow_ = -1;

  QTabBar* tabs_;
  QStackedWidget* pages_;
  // The list page.
  QTableView* sgQuestions_;
  TQuestionsModel* model_;
  QSplitter* splitter_;
  QGroupBox* gbSearch_;
  QLineEdit* eSearch_;
  QPushButton* btnFind_;
  QProgressBar* pbSearch_;
  QTableWidget* sgResults_;
  QPushButton* btnAdd_;
  QPushButton* btnEdit_;
  QPushButton* btnDelete_;
  QPushButton* btnFromTest_;
  QPushButton* btnSearch_;
  QPushButton* btnOk_;
  QPushButton* btnCancel_;
  QPushButton* btnApply_;
  // The question page.
  QPlainTextEdit* mQuestion_;
  QLabel* lbValueHeading_;
  QSpinBox* udAnswersCount_;
  QScrollArea* sbAnswers_;
  QWidget* frAnswers_;
  QVBoxLayout* answersLayout_;
  std::vector<TAnswerRow*> answerRows_;
  QComboBox* cbxType_;
  QSlider* trbPriority_;
  QLabel* lbPriority_;
  QSlider* trbTime_;
  QLabel* lbTime_;
  TfrAttaches* frAttaches_;
  QPushButton* btnSave_;
  QPushButton* btnBack_;

  TfSinonims* sinonims_;
  TfNewQuestion* newQuestion_;
};

// The whole editing run of `testFile` with its window: the working copy made
// and opened with `password`, the window shown modally (80 % of the screen),
// and OK, Apply or Cancel carried out. False when the run could not begin
// (the user was told why). `addFromTest` runs "Из теста" on the test object.
bool RunQuestionEditor(QWidget* parent, const std::string& testFile, const std::string& password,
                       TZipTest& test, TGlobalOptions& options, TfPleaseWait* wait,
                       const std::function<bool(TZipTest& test)>& addFromTest);

}  // namespace orv
