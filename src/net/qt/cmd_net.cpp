// orvnet serve [--port N] [--home DIR] [--listen ADDRESS]
// orvnet load --host H --port N --clients C [--attempts A] [--test I] [--think MS]

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cerrno>
#include <cstdio>
#include <iomanip>
#include <memory>

#include "model/Cp1251.h"
#include "model/IniText.h"
#include "net/HalyardServer.h"
#include "net/OfferedTests.h"
#include "net/qt/QtEpollDispatcher.h"
#include "net/qt/QtLoadRunner.h"
#include "net/qt/QtNetServer.h"
#include "orvnet/Command.h"
#include "orvnet/SuiteHome.h"
#include "settings/GlobalOptionsUnit.h"
#include "settings/PassKeeperUnit.h"
#include "settings/SuiteFolder.h"
#include "statistics/StatSpool.h"
#include "statistics/StatisticUnit.h"

namespace orv::cli {
namespace {

constexpr int kDefaultPort = 7212;

// A thousand sockets need more than the usual soft limit of open files.
void RaiseOpenFileLimit() {
  // Raises the soft limit to the hard limit; if reading the limit fails or they are already equal,
  // nothing changes, and a refused setrlimit is ignored, so the process keeps whatever limit it
  // had.
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
}

int ParsePort(const std::string& text) {
  try {
    std::size_t used = 0;
    // std::stoi skips leading spaces and throws on no digits or out-of-int values; `used` must
    // reach the end, so "80x" (used 2) is refused, and 70000 fails the range check. Port 0 passes,
    // and the system then picks one.
    const int port = std::stoi(text, &used);
    if (used == text.size() && port >= 0 && port <= 65535) return port;
  } catch (const std::exception&) {
  }
  throw CliError("not a port number: " + text);
}

// The port Halyard's settings file names, or 7212.
int ConfiguredPort() {
  std::FILE* f = std::fopen(SuiteFile(kHalyardIniName).c_str(), "rb");
  if (f == nullptr) return kDefaultPort;
  std::string text;
  char buffer[4096];
  // Reads the whole settings file in 4 KB blocks until fread returns 0.
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
  std::fclose(f);
  const int port = IniText(text).ReadInteger("Halyard", "Port", kDefaultPort);
  // Unlike ParsePort, 0 is not accepted here: a zero, negative or too large configured port falls
  // back to 7212.
  return port > 0 && port <= 65535 ? port : kDefaultPort;
}

// SIGINT and SIGTERM reach the event loop through a pipe.
int gSignalPipe[2] = {-1, -1};
// The handler only writes one byte to the pipe; the event loop reads it and does the real stopping
// outside the signal context. A failed write is ignored.
void OnSignal(int) {
  const char c = 1;
  const ssize_t ignored = ::write(gSignalPipe[1], &c, 1);
  (void)ignored;
}

// The application of one command: made by the command and gone before it
// returns, so that Qt's own threads (host-name lookups) end before the
// process does.
std::unique_ptr<QCoreApplication> MakeApp() {
  // The loop waits on epoll: Qt's own dispatchers poll() every connection on
  // each turn (and GLib's walks the list of all notifiers whenever one is
  // switched on or off), which with a thousand connections costs more than
  // the packets themselves.
  QCoreApplication::setEventDispatcher(new TEpollDispatcher);
  // Static because QCoreApplication keeps references to argc and argv for as long as it lives.
  static int argc = 1;
  static char name[] = "orvnet";
  static char* argv[] = {name, nullptr};
  return std::make_unique<QCoreApplication>(argc, argv);
}

int Serve(Args& args, Context& ctx) {
  TakeHome(args);
  const auto portText = args.TakeOption("port");
  const auto listenText = args.TakeOption("listen");
  args.ExpectEnd();
  // An explicit --port wins over the settings file.
  const int port = portText ? ParsePort(*portText) : ConfiguredPort();
  // Runs before TQtNetServer is built, so DefaultConnectionCap sees the raised limit.
  RaiseOpenFileLimit();

  TGlobalOptions options;
  const std::string optionsFile = SuiteFile(kOptionsFileName);
  LoadOptions(options, optionsFile);
  TPassesKeeper keeper(SuiteFile(kKeeperFileName), TPassesKeeper::ReadOnly);
  TOfferedTests offered(options.TmpDir,
                        [&keeper](const std::string& file) { return keeper.GetPassword(file); });
  offered.Scan(options.TestDir);
  offered.RestoreChecks(SuiteFile(kNetTestsName));

  TStatistic statistic(StatisticStorePath(options, SuiteFolder()));
  statistic.SetTempFolder(options.TmpDir + "STAT/");
  statistic.ProgID = ReadProgID(optionsFile);
  statistic.SpoolFile = SuiteFile(kStatisticSpoolName);

  THalyardOptions halyard;
  halyard.TmpDir = options.TmpDir;
  halyard.UseGlobalSettings = options.UseGlobalSettings;
  halyard.DefaultSettings = options.TestSettings;
  halyard.BonusSystem = options.BonusSystem;
  TConnectionList list(halyard);
  TNetSettings& net = list.NetSettings;
  net.Tests = offered.GetChosenTests();
  net.LogoAdditionField = options.LogoAdditionField;
  net.QuestFontSize = options.QuestFontSize;
  net.AnswerFontSize = options.AnswerFontSize;
  net.BonusSystem = options.BonusSystem;
  net.AnimateSpeed = options.AnimateSpeed;
  net.ShowPreMark = options.ShowPreMark;
  net.BackColor = options.BackColor;
  int stored = 0;
  // A record that cannot be stored is reported and the server keeps running; only stored records
  // count towards the closing total.
  list.SaveStatItem = [&](const TStatItem& item) {
    if (statistic.AddRecord(item))
      ++stored;
    else
      ctx.err << "orvnet: the attempt of " << Cp1251ToUtf8(item.FIO)
              << " could not be stored (code " << statistic.LastError << ")"
              << (statistic.Spooled ? "; it waits in the spool for the next record" : "") << "\n";
  };
  list.OnEvent = [&](const TConnectionInfo& c, const std::string& text) {
    ctx.out << "[#" << c.Number << "] " << Cp1251ToUtf8(text) << "\n" << std::flush;
  };

  // Declared before the server, so it is destroyed after it: the server's destructor aborts its
  // host-name lookups while the application still exists.
  const std::unique_ptr<QCoreApplication> appOwner = MakeApp();
  QCoreApplication& app = *appOwner;
  TQtNetServer server(list);
  const QHostAddress address = listenText ? QHostAddress(QString::fromStdString(*listenText))
                                          : QHostAddress(QHostAddress::Any);
  if (!server.Listen(static_cast<quint16>(port), address))
    throw CliError("cannot listen on port " + std::to_string(port) + ": " + server.ErrorText());
  ctx.out << "listening on port " << server.Port() << ", offering " << net.Tests.size()
          << " test(s)\n";
  for (const TAvailableTest& t : net.Tests) ctx.out << "  " << Cp1251ToUtf8(t.Caption) << "\n";
  ctx.out << std::flush;

  // The pipe and handlers are set up only after listening succeeds; a signal before this point
  // takes the default action.
  if (::pipe(gSignalPipe) != 0) throw CliError("cannot set up signal handling");
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  // Turns the pipe's readable end into an event of the loop, so stopping happens on the loop's own
  // thread.
  QSocketNotifier notifier(gSignalPipe[0], QSocketNotifier::Read);
  QObject::connect(&notifier, &QSocketNotifier::activated, [&] {
    char c;
    const ssize_t ignored = ::read(gSignalPipe[0], &c, 1);
    (void)ignored;
    ctx.out << "stopping: resetting " << list.Connections().size() << " client(s)\n";
    // Deactivate resets and flushes every client and closes the listener while the sockets still
    // exist, and only then does the loop quit.
    server.Deactivate();
    app.quit();
  });
  app.exec();
  // Default handling comes back before the pipe is closed, so a late signal ends the process
  // rather than writing to a closed descriptor.
  signal(SIGINT, SIG_DFL);
  signal(SIGTERM, SIG_DFL);
  ::close(gSignalPipe[0]);
  ::close(gSignalPipe[1]);
  ctx.out << "stopped; " << stored << " attempt(s) stored this session\n" << std::flush;
  return 0;
}

int Load(Args& args, Context& ctx) {
  const auto host = args.TakeOption("host");
  const auto portText = args.TakeOption("port");
  const auto clientsText = args.TakeOption("clients");
  const auto attemptsText = args.TakeOption("attempts");
  const auto testText = args.TakeOption("test");
  const auto thinkText = args.TakeOption("think");
  args.ExpectEnd();
  if (!host || !portText || !clientsText) throw CliError("load needs --host, --port and --clients");
  // Parses a whole-string integer no smaller than `least`: "0" is refused for clients and attempts
  // but allowed for test index and think time; "5s" is refused.
  auto number = [](const std::string& text, const char* what, int least) {
    try {
      std::size_t used = 0;
      const int v = std::stoi(text, &used);
      if (used == text.size() && v >= least) return v;
    } catch (const std::exception&) {
    }
    throw CliError(std::string("not a valid ") + what + ": " + text);
  };
  const int port = ParsePort(*portText);
  const int clients = number(*clientsText, "client count", 1);
  // Without --attempts each client makes one attempt; test index and think time default to 0 (no
  // pauses).
  const int attempts = attemptsText ? number(*attemptsText, "attempt count", 1) : 1;
  const int test = testText ? number(*testText, "test index", 0) : 0;
  const int think = thinkText ? number(*thinkText, "think time", 0) : 0;
  RaiseOpenFileLimit();
  const std::unique_ptr<QCoreApplication> app = MakeApp();
  // The reply timeout and ramp keep the runner's defaults: clients connect all at once and are
  // given up on after 60 s of silence.
  TQtLoadRunner runner(QString::fromStdString(*host), static_cast<quint16>(port), clients, attempts,
                       test, think);
  runner.OnProgress = [&](int done, int total) {
    ctx.out << "progress: " << done << " of " << total << " clients done\n" << std::flush;
  };
  const TLoadResult r = runner.Run();
  ctx.out << std::fixed << std::setprecision(2);
  ctx.out << "clients: " << r.Clients << ", finished: " << r.Finished << ", failed: " << r.Failed
          << "\n";
  ctx.out << "attempts: " << r.Attempts << " in " << r.Seconds
          << " s = " << (r.Seconds > 0 ? r.Attempts / r.Seconds : 0.0) << " attempts/s\n";
  ctx.out << "questions: " << r.Questions << ", attachment bytes: " << r.AttachmentBytes << "\n";
  ctx.out << "question latency: median " << r.MedianMicros / 1000.0 << " ms, 99th percentile "
          << r.P99Micros / 1000.0 << " ms\n";
  ctx.out << "question latency without each attempt's first question: 99th percentile "
          << r.P99LaterMicros / 1000.0 << " ms\n";
  for (const std::string& f : r.Failures) ctx.err << "failed client: " << f << "\n";
  // Exit code 1 when any client failed, so a script can tell a clean run.
  return r.Failed == 0 ? 0 : 1;
}

// Static Registrar objects register both commands when the program starts, before any command
// runs.
const Registrar serve("serve", "serve [--port N] [--home DIR] [--listen ADDRESS]", Serve);
const Registrar load("load",
                     "load --host H --port N --clients C [--attempts A] [--test I] [--think MS]",
                     Load);

}  // namespace
}  // namespace orv::cli
