#pragma once
// Runs a piece of a test while no file may grow beyond `limit` bytes (64 by
// default): every write of an archive fails, as on a full disk (a read-only
// folder would not stop the superuser the tests may run as). The limit is
// inherited by the programs the piece starts; a larger one leaves them room
// for their messages.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>

namespace orv::test {

template <typename F>
auto WithWritesFailing(F f, rlim_t limit = 64) {
  rlimit saved{};
  EXPECT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit tight = saved;
  tight.rlim_cur = limit;
  EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
  auto result = f();
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);
  return result;
}

}  // namespace orv::test
