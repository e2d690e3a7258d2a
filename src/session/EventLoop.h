#pragma once
// The one way the session waits. The engine's waits (for a question's
// outcome, for a modal window, for a network reply) keep dispatching the
// program's events until a condition holds. The windowed programs implement it
// with a nested event loop; tests with a scripted driver that delivers clicks,
// keys and timer ticks in order. Time passes only through delivered ticks.

#include <functional>

namespace orv {

class TEventLoop {
 public:
  virtual ~TEventLoop() = default;

  // Dispatches events until `done` holds. Returns at once when it already
  // holds. `done` is checked after every dispatched event.
  virtual void RunUntil(const std::function<bool()>& done) = 0;

  // Lets pending events (painting above all) be handled, without waiting.
  virtual void ProcessPending() = 0;
};

}  // namespace orv
