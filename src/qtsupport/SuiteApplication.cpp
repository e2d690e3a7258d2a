/*
 * Catches exceptions thrown while Qt delivers an event and passes their message to one
 * process-wide handler, converted from UTF-8 to Windows-1251. When no handler is set, the message
 * goes to a Qt warning instead.
 */
#include "qtsupport/SuiteApplication.h"

#include <QDebug>
#include <exception>

#include "model/Cp1251.h"

namespace orv {

namespace {
TSuiteApplication::ExceptionHandler& Handler() {
  static TSuiteApplication::ExceptionHandler handler;
  return handler;
}
}  // namespace

void TSuiteApplication::SetExceptionHandler(ExceptionHandler handler) {
  Handler() = std::move(handler);
}

void TSuiteApplication::HandleException(const std::string& utf8Message) {
  if (Handler()) {
    Handler()(Utf8ToCp1251(utf8Message));
  } else {
    qWarning("unhandled exception in an event handler: %s", utf8Message.c_str());
  }
}

bool TSuiteApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& e) {
    HandleException(e.what());
  } catch (...) {
    HandleException("unknown exception");
  }
  // Reached only after a catch; returning true reports the event as handled.
  return true;  // the event counts as handled; nothing else should see it
}

}  // namespace orv
