#pragma once
// The engine's modal messages as Qt message boxes over the active window.

#include "session/SessionViews.h"

class QWidget;

namespace orv {

class TQtMessageBox : public TMessageBox {
 public:
  // `parent`: the window the boxes stand over; null for the active window.
  explicit TQtMessageBox(QWidget* parent = nullptr) : parent_(parent) {}
  bool Show(const std::string& text, const std::string& caption, TMsgIcon icon,
            TMsgButtons buttons) override;

 private:
  QWidget* parent_;
};

}  // namespace orv
