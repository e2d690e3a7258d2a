// orvnet serve: what it refuses before listening, and the tests it leaves out.

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <sstream>

#include "model/Cp1251.h"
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

// A test of two questions in `home`/Tests, offered by the server.
void WriteTwoQuestionTest(const std::filesystem::path& home) {
  std::filesystem::create_directories(home / "Tests");
  const std::string file = (home / "Tests" / "two.ts2").string();
  TZipTest t;
  ASSERT_TRUE(t.CreateNew(file, ""));
  ASSERT_TRUE(t.Open(file, ""));
  t.SetCaption("two");
  for (const char* text : {"first", "second"}) {
    TTestQuestion q;
    q.Text = text;
    q.QuestType = qtSingle;
    q.Answers.resize(2);
    q.Answers[0].Text = "yes";
    q.Answers[0].Prior = 1;
    q.Answers[1].Text = "no";
    t.AddQuestion(q);
  }
  ASSERT_EQ(t.LastError(), 0);
}

// `orvnet serve` running in the background with its standard output on a
// pipe that the test reads only when it chooses to.
class ServeProcess {
 public:
  ServeProcess(const std::filesystem::path& home, std::vector<std::string> extra) {
    int fds[2];
    if (::pipe(fds) != 0) return;
    // The smallest pipe a reader can have: it fills after a few lines.
    ::fcntl(fds[0], F_SETPIPE_SZ, 4096);
    std::vector<std::string> args = {ORVNET_BIN, "serve",     "--port", "0",
                                     "--listen", "127.0.0.1", "--home", home.string()};
    args.insert(args.end(), extra.begin(), extra.end());
    const std::string errFile = (home / "serve.err").string();
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(fds[1], 1);
      const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(err, 2);
      ::close(fds[0]);
      ::close(fds[1]);
      // As from a terminal, whatever ran the tests (nohup ignores SIGHUP).
      ::signal(SIGHUP, SIG_DFL);
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(fds[1]);
    out_ = fds[0];
  }
  ~ServeProcess() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) ::close(out_);
  }

  // Reads the output until `text` has come (or `millis` have passed);
  // returns all read so far.
  const std::string& ReadUntil(const std::string& text, int millis) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(millis);
    while (output_.find(text) == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            deadline - std::chrono::steady_clock::now())
                            .count();
      if (left <= 0) break;
      pollfd p{out_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
      char buffer[4096];
      const ssize_t n = ::read(out_, buffer, sizeof buffer);
      if (n <= 0) break;
      output_.append(buffer, static_cast<std::size_t>(n));
    }
    return output_;
  }

  int Port() {
    const std::string& out = ReadUntil(" test(s)\n", 10'000);
    const std::size_t at = out.find("listening on port ");
    return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + 18);
  }

  // A signal (SIGINT unless told), then everything it still prints; its exit
  // status.
  int Stop(int millis, int signal = SIGINT) {
    ::kill(pid_, signal);
    ReadUntil("\x01never printed", millis);  // to the end of the output
    int status = 0;
    const pid_t done = ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return done > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  const std::string& Output() const { return output_; }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string output_;
};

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
  // What it offers is printed before it listens; it then stops at SIGINT.
  // However slow the machine, the test waits for that line, not a fixed time.
  ServeProcess serve(home_.path(), {});
  serve.ReadUntil(" test(s)\n", 60'000);
  EXPECT_EQ(serve.Stop(10'000), 0) << serve.Output();
  const std::string out = serve.Output() + test::ReadFileBytes(home_ / "serve.err");
  EXPECT_NE(out.find("leaving out locked.ts2: the test is protected and no password is known"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("leaving out junk.ts2: неверный или поврежденный архив"), std::string::npos)
      << out;
  EXPECT_EQ(out.find("leaving out open.ts2"), std::string::npos) << out;
  EXPECT_NE(out.find("offering 1 test(s)\n  open.ts2\n"), std::string::npos) << out;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

test::CliResult Load(int port, int clients) {
  return RunOrvnet({"load", "--host", "127.0.0.1", "--port", std::to_string(port), "--clients",
                    std::to_string(clients), "--timeout", "10"});
}

// A reader of the output that stops reading (a pipe nobody reads) must not
// stop the server: the clients' attempts are made and stored, and the lines
// that did not fit are counted once the output drains.
TEST_F(ServeCommand, KeepsServingWhileNobodyReadsItsOutput) {
  WriteTwoQuestionTest(home_.path());
  ServeProcess serve(home_.path(), {"--output-buffer", "2048"});
  const int port = serve.Port();
  ASSERT_GT(port, 0) << serve.Output();
  // From here the pipe is not read until the clients are done.
  const auto load = Load(port, 40);
  EXPECT_EQ(load.exitCode, 0) << load.out << load.err;
  EXPECT_NE(load.out.find("finished: 40, failed: 0"), std::string::npos) << load.out << load.err;
  EXPECT_EQ(serve.Stop(10'000), 0);
  const std::string& out = serve.Output();
  EXPECT_NE(out.find("stopped; 40 attempt(s) stored this session"), std::string::npos) << out;
  // Each client makes 9 lines (connected, logged in, test chosen, two
  // questions, two answers, attempt ended, disconnected): each was printed
  // or counted as dropped.
  int printed = 0, dropped = 0, dropReports = 0;
  for (const std::string& line : Lines(out)) {
    if (line.rfind("[#", 0) == 0) ++printed;
    const std::size_t at = line.find(" lines dropped");
    if (at != std::string::npos) {
      ++dropReports;
      dropped += std::atoi(line.c_str());
    }
  }
  EXPECT_GE(dropReports, 1) << out;
  EXPECT_GT(dropped, 0) << out;
  EXPECT_EQ(printed + dropped, 40 * 9) << out;
}

// What the server prints about each client: every line of a connection
// names it the same way, an attempt's end says its mark and that it was
// stored, and no line ends with a colon that announces nothing.
TEST_F(ServeCommand, EventLinesNameTheClientOneWayAndSayWhatWasStored) {
  WriteTwoQuestionTest(home_.path());
  ServeProcess serve(home_.path(), {});
  const int port = serve.Port();
  ASSERT_GT(port, 0) << serve.Output();
  const auto load = Load(port, 2);
  EXPECT_EQ(load.exitCode, 0) << load.out << load.err;
  serve.ReadUntil("отключился\n[#2", 10'000);
  EXPECT_EQ(serve.Stop(10'000), 0);
  std::map<std::string, std::vector<std::string>> byClient;
  for (const std::string& line : Lines(serve.Output())) {
    EXPECT_FALSE(!line.empty() && line.back() == ':') << line;
    if (line.rfind("[#", 0) != 0) continue;
    const std::string number = line.substr(0, line.find(' '));
    const std::size_t tagEnd = line.find("] ");
    ASSERT_NE(tagEnd, std::string::npos) << line;
    byClient[number].push_back(line.substr(0, tagEnd + 1));
    byClient[number + " text"].push_back(line.substr(tagEnd + 2));
  }
  for (const char* number : {"[#1", "[#2"}) {
    SCOPED_TRACE(number);
    const auto& tags = byClient[number];
    ASSERT_GE(tags.size(), 5u) << serve.Output();
    EXPECT_NE(tags.front().find("127.0.0.1:"), std::string::npos) << tags.front();
    for (const std::string& tag : tags) EXPECT_EQ(tag, tags.front());
    const auto& texts = byClient[std::string(number) + " text"];
    EXPECT_EQ(texts.front(), "Подключился клиент");
    EXPECT_EQ(texts.back(), "Клиент отключился");
    // The lines that end with a colon in the server's window are among them.
    const auto asked = std::count_if(texts.begin(), texts.end(), [](const std::string& t) {
      return t.find("Задан вопрос (") != std::string::npos;
    });
    const auto answered = std::count_if(texts.begin(), texts.end(), [](const std::string& t) {
      return t.find("Ответ пользователя") != std::string::npos;
    });
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(answered, 2);
    const auto ended = std::find_if(texts.begin(), texts.end(), [](const std::string& t) {
      return t.rfind("attempt of Load ", 0) == 0;
    });
    ASSERT_NE(ended, texts.end()) << serve.Output();
    EXPECT_NE(ended->find("ended (finished), mark "), std::string::npos) << *ended;
    EXPECT_EQ(ended->substr(ended->size() - 8), ", stored") << *ended;
  }
}

// Every stop signal ends the server the way Ctrl+C does: its clients reset,
// their attempts stored, the stop line printed, exit 0.
TEST_F(ServeCommand, TerminationAndHangUpStopItAsCtrlCDoes) {
  WriteTwoQuestionTest(home_.path());
  for (const int signal : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    ServeProcess serve(home_.path(), {});
    ASSERT_GT(serve.Port(), 0) << serve.Output();
    EXPECT_EQ(serve.Stop(10'000, signal), 0);
    EXPECT_NE(serve.Output().find("stopped; 0 attempt(s) stored this session"), std::string::npos)
        << serve.Output();
  }
}

// With --ramp the clients arrive one after another over the given time: the
// last of three arrives two thirds of a second in, so the run cannot end
// sooner, and every one of them still makes its attempt.
TEST_F(ServeCommand, LoadSpreadsTheArrivalsOverTheRamp) {
  WriteTwoQuestionTest(home_.path());
  ServeProcess serve(home_.path(), {});
  const int port = serve.Port();
  ASSERT_GT(port, 0) << serve.Output();
  const auto start = std::chrono::steady_clock::now();
  const auto load = RunOrvnet({"load", "--host", "127.0.0.1", "--port", std::to_string(port),
                               "--clients", "3", "--ramp", "1", "--timeout", "10"});
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(load.exitCode, 0) << load.out << load.err;
  EXPECT_NE(load.out.find("finished: 3, failed: 0"), std::string::npos) << load.out << load.err;
  EXPECT_GE(elapsed, std::chrono::milliseconds(650));
  EXPECT_EQ(serve.Stop(10'000), 0);
  EXPECT_NE(serve.Output().find("stopped; 3 attempt(s) stored this session"), std::string::npos)
      << serve.Output();
}

// A server that never answers: load gives up after its time limit and says so.
TEST_F(ServeCommand, LoadGivesUpOnAServerThatNeverAnswers) {
  // A listening socket nobody accepts from: connections complete in the
  // backlog, and nothing is ever sent back.
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(listener, 16), 0);
  socklen_t length = sizeof addr;
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &length), 0);
  const auto start = std::chrono::steady_clock::now();
  const auto r =
      RunOrvnet({"load", "--host", "127.0.0.1", "--port", std::to_string(ntohs(addr.sin_port)),
                 "--clients", "3", "--timeout", "1"});
  const auto took = std::chrono::steady_clock::now() - start;
  ::close(listener);
  EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
  EXPECT_NE(r.out.find("finished: 0, failed: 3"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("gave up on 3 client(s): the server did not answer within 1 s"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("no answer from the server within 1 s"), std::string::npos) << r.err;
  EXPECT_LT(took, std::chrono::seconds(8));
}

}  // namespace
}  // namespace orv
