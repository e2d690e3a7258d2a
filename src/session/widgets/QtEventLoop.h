#pragma once
// The engine's waits under Qt: a nested event loop that keeps dispatching
// clicks, keys, timers and painting until the condition holds.

#include "session/EventLoop.h"

namespace orv {

class TQtEventLoop : public TEventLoop {
 public:
  // Returns at once when `done` holds; also when the application is closing
  // down, so that no wait outlives the program.
  void RunUntil(const std::function<bool()>& done) override;
  void ProcessPending() override;
};

}  // namespace orv
