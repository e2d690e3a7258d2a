// orvnet serve: what it refuses before listening, and the tests it leaves out.

#include <gtest/gtest.h>

#include "model/TestUnit.h"
#include "orvnet/RunOrvnet.h"
#include "support/TempDir.h"

namespace orv {
namespace {

using test::RunOrvnet;

class ServeCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    if (RunOrvnet({"serve", "--help"}).exitCode != 0)
      GTEST_SKIP() << "orvnet was built without the Qt Network layer";
  }
  test::TempDir home_;
};

TEST_F(ServeCommand, RefusesAnAddressThatDoesNotParse) {
  for (const char* address : {"bogus", "localhost", "300.1.1.1", "127.0.0.1:7212", ""}) {
    const auto r =
        RunOrvnet({"serve", "--port", "0", "--listen", address, "--home", home_.path().string()});
    EXPECT_EQ(r.exitCode, 1) << address;
    EXPECT_NE(r.err.find("--listen: '" + std::string(address) + "' is not an IP address"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.out.find("listening"), std::string::npos) << r.out;
  }
}

TEST_F(ServeCommand, SaysWhichTestsItLeavesOutAndWhy) {
  const auto tests = home_ / "Tests";
  std::filesystem::create_directories(tests);
  for (const auto& [name, password] :
       {std::pair<std::string, std::string>{"open.ts2", ""}, {"locked.ts2", "pw"}}) {
    TZipTest t;
    ASSERT_TRUE(t.CreateNew((tests / name).string(), password));
    ASSERT_TRUE(t.Open((tests / name).string(), password));
    t.SetCaption(name);
  }
  test::WriteFileBytes(tests / "junk.ts2", "not an archive");
  // The server stops at SIGINT; by then it has printed what it offers.
  const std::string command = "timeout --preserve-status -s INT 3 " + test::ShellQuote(ORVNET_BIN) +
                              " serve --port 0 --listen 127.0.0.1 --home " +
                              test::ShellQuote(home_.path().string()) + " >" +
                              test::ShellQuote((home_ / "out").string()) + " 2>&1 </dev/null";
  const int status = std::system(command.c_str());
  const std::string out = test::ReadFileBytes(home_ / "out");
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
  EXPECT_NE(out.find("leaving out locked.ts2: the test is protected and no password is known"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("leaving out junk.ts2: неверный или поврежденный архив"), std::string::npos)
      << out;
  EXPECT_EQ(out.find("leaving out open.ts2"), std::string::npos) << out;
  EXPECT_NE(out.find("offering 1 test(s)\n  open.ts2\n"), std::string::npos) << out;
}

}  // namespace
}  // namespace orv
