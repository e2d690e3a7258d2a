#pragma once
// An event loop for network tests: socket reads on the wire come first, as a
// real loop delivers them as soon as they arrive; when the wire is quiet the
// next scripted step runs (a click, a timer second). A wait that has neither
// left fails the test instead of hanging.

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <stdexcept>

#include "NetTestSupport.h"
#include "session/EventLoop.h"

namespace orv::test {

struct LoopStalled : std::runtime_error {
  LoopStalled() : std::runtime_error("nothing left to deliver while a wait is running") {}
};

class NetLoop : public TEventLoop {
 public:
  Wire* wire = nullptr;
  void Add(std::function<void()> step) { steps_.push_back(std::move(step)); }
  void RunUntil(const std::function<bool()>& done) override {
    while (!done()) {
      if (wire != nullptr && !wire->closed && wire->Step()) continue;
      if (steps_.empty()) throw LoopStalled();
      auto step = std::move(steps_.front());
      steps_.pop_front();
      step();
    }
  }
  void ProcessPending() override {}
  bool Empty() const { return steps_.empty(); }

 private:
  std::deque<std::function<void()>> steps_;
};

}  // namespace orv::test
