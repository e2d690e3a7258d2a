#pragma once
// A clock that stands still at a time the test chooses, installed for the
// process while the object lives. The destructor gives the system's clock
// back, so a test that fails midway leaves no fixed time to the next one.

#include "model/UtilsUnit.h"

namespace orv::test {

class FixedClock : public Clock {
 public:
  explicit FixedClock(LocalDateTime at = {2024, 3, 5, 9, 7, 30, 0}) : now(at) { SetClock(this); }
  ~FixedClock() override { SetClock(nullptr); }
  FixedClock(const FixedClock&) = delete;
  FixedClock& operator=(const FixedClock&) = delete;

  LocalDateTime Now() const override { return now; }

  // What Now() says; a test may move it between steps.
  LocalDateTime now;
};

}  // namespace orv::test
