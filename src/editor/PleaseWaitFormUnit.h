#pragma once
// The wait window: a frameless window on top of the others that shows one
// line of progress during long operations (export, import, repacking).

#include <QWidget>
#include <string_view>

class QLabel;

namespace orv {

class TfPleaseWait : public QWidget {
  Q_OBJECT
 public:
  explicit TfPleaseWait(QWidget* parent = nullptr);

  // percent 255: `text` is shown as it stands and the window's visibility
  // stays; otherwise `text` is a format whose "%d" takes the percent ("%%"
  // is a percent sign), and the window is shown below 100 and hidden from
  // 100 on. The window is repainted at once either way. Windows-1251 text.
  void Show(std::string_view text, int percent);
  QString Text() const;

 private:
  QLabel* pnlText_;
};

}  // namespace orv
