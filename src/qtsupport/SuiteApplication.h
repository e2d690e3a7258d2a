#pragma once
// The application object of the suite's windowed programs. An exception that
// escapes an event handler would end the program; here it is handed to the
// handler the running window installed (the testing window logs it and the
// attempt goes on), or dropped with a warning when none is installed.

#include <QApplication>
#include <functional>
#include <string>

namespace orv {

class TSuiteApplication : public QApplication {
 public:
  TSuiteApplication(int& argc, char** argv) : QApplication(argc, argv) {}

  bool notify(QObject* receiver, QEvent* event) override;

  // The handler gets the exception's message in Windows-1251. One handler at a
  // time; nullptr removes it.
  using ExceptionHandler = std::function<void(const std::string& message)>;
  static void SetExceptionHandler(ExceptionHandler handler);

  // What notify does with an exception; public so that programs and tests
  // without this application class can route exceptions the same way.
  static void HandleException(const std::string& utf8Message);
};

}  // namespace orv
