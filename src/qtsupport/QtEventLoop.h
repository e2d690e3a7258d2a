#pragma once
// The session's waits on a Qt event loop: a nested loop that keeps
// dispatching sockets, timers, clicks, keys and painting until the condition
// holds. Needs Qt Core only, so the network adapter and the windows share
// this one class.

#include <QCoreApplication>
#include <QEventLoop>

#include "session/EventLoop.h"

namespace orv {

class TQtEventLoop : public TEventLoop {
 public:
  // Returns at once when `done` holds; also when the application is closing
  // down, so that no wait outlives the program.
  void RunUntil(const std::function<bool()>& done) override {
    while (!done() && !QCoreApplication::closingDown())
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  void ProcessPending() override { QCoreApplication::processEvents(QEventLoop::AllEvents); }
};

}  // namespace orv
