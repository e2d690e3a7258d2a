#pragma once
// Runs a piece of a test while no file may grow beyond 64 bytes: every write
// of an archive fails, as on a full disk (a read-only folder would not stop
// the superuser the tests may run as).

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>

namespace orv::test {

template <typename F>
auto WithWritesFailing(F f) {
  rlimit saved{};
  EXPECT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit tight = saved;
  tight.rlim_cur = 64;
  EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
  auto result = f();
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);
  return result;
}

}  // namespace orv::test
