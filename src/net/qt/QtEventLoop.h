#pragma once
// The session's waits on a Qt event loop: events are dispatched (sockets,
// timers, input, painting) until the condition holds.

#include <QCoreApplication>
#include <QEventLoop>

#include "session/EventLoop.h"

namespace orv {

class TQtEventLoop : public TEventLoop {
 public:
  void RunUntil(const std::function<bool()>& done) override {
    while (!done()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  void ProcessPending() override { QCoreApplication::processEvents(QEventLoop::AllEvents); }
};

}  // namespace orv
