#pragma once
// Scripted test-taker actions written briefly in the attempt tests.

#include <cstdint>
#include <utility>
#include <vector>

#include "session/ScriptedTaker.h"

namespace orv::test {

inline TTakeAction Act(TTakeAction::Kind kind, std::vector<std::int32_t> answers = {},
                       int wait = 0) {
  TTakeAction a;
  a.Action = kind;
  a.Answers = std::move(answers);
  a.Wait = wait;
  return a;
}

}  // namespace orv::test
