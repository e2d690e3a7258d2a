/*
 * Turns the engine's icon and button choices into a modal QMessageBox and reports whether Ok was
 * chosen.
 */
#include "session/widgets/QtMessageBox.h"

#include <QApplication>
#include <QMessageBox>

#include "qtsupport/QtText.h"

namespace orv {

bool TQtMessageBox::Show(const std::string& text, const std::string& caption, TMsgIcon icon,
                         TMsgButtons buttons) {
  // Information is the fallback if the icon matches no case.
  QMessageBox::Icon qtIcon = QMessageBox::Information;
  switch (icon) {
    case TMsgIcon::Error: qtIcon = QMessageBox::Critical; break;
    case TMsgIcon::Warning: qtIcon = QMessageBox::Warning; break;
    case TMsgIcon::Question: qtIcon = QMessageBox::Question; break;
    case TMsgIcon::Information: qtIcon = QMessageBox::Information; break;
  }
  const QMessageBox::StandardButtons qtButtons =
      buttons == TMsgButtons::OkCancel ? QMessageBox::Ok | QMessageBox::Cancel : QMessageBox::Ok;
  QMessageBox box(qtIcon, ToQt(caption), ToQt(text), qtButtons,
                  parent_ ? parent_ : QApplication::activeWindow());
  // Ok is the default, so Enter accepts. With OkCancel, Esc maps to Cancel and Show returns false.
  box.setDefaultButton(QMessageBox::Ok);
  if (buttons == TMsgButtons::OkCancel) box.setEscapeButton(QMessageBox::Cancel);
  return box.exec() == QMessageBox::Ok;
}

}  // namespace orv
