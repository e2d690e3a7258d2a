#pragma once
// A one-line label for texts of any length (a test-taker's name, a test's
// title): it asks for the whole text's width, but takes less when the layout
// has no more; what does not fit then ends in "…", and the whole text is the
// tool tip.

#include <QLabel>

namespace orv {

class TElidedLabel : public QLabel {
  Q_OBJECT
 public:
  explicit TElidedLabel(QWidget* parent = nullptr);

  void SetFullText(const QString& text);
  const QString& FullText() const { return full_; }
  bool Elided() const { return text() != full_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void Elide();

  QString full_;
};

}  // namespace orv
