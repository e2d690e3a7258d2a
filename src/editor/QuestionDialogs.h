#pragma once
// The question editor's two small dialogs: the synonyms of a typed answer
// and the new question.

#include <QDialog>
#include <string>

class QCheckBox;
class QPlainTextEdit;
class QSpinBox;
class QTableWidget;

namespace orv {

// "Ответы - синонимы": one row per synonym the answer holds, and empty rows
// to add more.
class TfSinonims : public QDialog {
  Q_OBJECT
 public:
  explicit TfSinonims(QWidget* parent = nullptr);
  // Shows the synonyms of `text` (Windows-1251, joined by 0xA6); on OK
  // `text` becomes the non-empty rows joined again. False: cancelled.
  bool Run(std::string& text);
  QTableWidget* Grid() const { return sgSinonims_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QTableWidget* sgSinonims_;
};

// "Добавление вопроса": the text, the position and whether to edit it at once.
class TfNewQuestion : public QDialog {
  Q_OBJECT
 public:
  explicit TfNewQuestion(QWidget* parent = nullptr);
  // `count`: questions in the test; the position offered is 1..count+1, set
  // to the end. `editNow` is shown and takes the state it is left in.
  bool Run(int count, bool& editNow);
  std::string Text() const;  // Windows-1251
  int Position() const;      // 0-based
  QPlainTextEdit* TextEdit() const { return mText_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QPlainTextEdit* mText_;
  QSpinBox* ePosition_;
  QCheckBox* cbxEditNow_;
};

}  // namespace orv
