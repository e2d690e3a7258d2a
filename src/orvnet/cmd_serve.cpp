// orvnet serve [--port N] [--listen ADDRESS] [--home DIR] [--output-buffer BYTES]
//              [--grace SECONDS]
//
// The network testing server with no window: it offers the tests the
// server program would offer and records every attempt.

#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>

#include "model/Cp1251.h"
#include "model/IniText.h"
#include "model/TestUnit.h"
#include "model/UtilsUnit.h"
#include "net/HalyardServer.h"
#include "net/OfferedTests.h"
#include "net/qt/QtNetServer.h"
#include "orvnet/Command.h"
#include "orvnet/LineOutput.h"
#include "orvnet/NetCommand.h"
#include "orvnet/NetUsage.h"
#include "orvnet/SuiteHome.h"
#include "orvnet/TestPassword.h"
#include "settings/GlobalOptionsUnit.h"
#include "settings/PassKeeperUnit.h"
#include "settings/SuiteFolder.h"
#include "statistics/StatSpool.h"
#include "statistics/StatisticUnit.h"

namespace orv::cli {
namespace {

constexpr int kDefaultPort = 7212;

// The port Halyard's settings file names, or 7212.
int ConfiguredPort() {
  std::FILE* f = std::fopen(SuiteFile(kHalyardIniName).c_str(), "rb");
  if (f == nullptr) return kDefaultPort;
  std::string text;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
  std::fclose(f);
  const int port = IniText(text).ReadInteger("Halyard", "Port", kDefaultPort);
  return port > 0 && port <= 65535 ? port : kDefaultPort;
}

// SIGINT, SIGTERM and SIGHUP reach the event loop through a pipe.
int gSignalPipe[2] = {-1, -1};
void OnSignal(int) {
  const char c = 1;
  const ssize_t ignored = ::write(gSignalPipe[1], &c, 1);
  (void)ignored;
}

// Says, for every test of the folder that is not offered, why: a test the
// server leaves out silently looks to the examiner like a lost file.
void ReportLeftOut(const TOfferedTests& offered, const std::string& testDir,
                   const std::string& tmpDir, const TPassesKeeper& keeper, std::ostream& out) {
  namespace fs = std::filesystem;
  std::set<std::string> listed;
  for (const TOfferedTest& item : offered.Items()) {
    listed.insert(item.Test.FileName);
    const std::string name = ExtractFileName(item.Test.FileName);
    // The server takes no password of its own: the keeper is the way to give one.
    if (item.Locked && keeper.GetPassword(item.Test.FileName).empty())
      out << "leaving out " << name
          << ": the test is protected and no password is known: orvnet keeper set remembers it\n";
    else if (item.Locked)
      out << "leaving out " << name
          << ": the password remembered for it does not open it (orvnet keeper set)\n";
    else if (!item.Checked)
      out << "leaving out " << name << ": not chosen in " << kNetTestsName << "\n";
  }
  std::error_code ec;
  std::vector<std::string> files;
  for (fs::directory_iterator it(testDir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() > 4 && SameTextLatin(name.substr(name.size() - 4), ".ts2") &&
        !listed.contains(it->path().string()))
      files.push_back(it->path().string());
  }
  if (ec) out << "the test folder " << testDir << " cannot be read: " << ec.message() << "\n";
  std::sort(files.begin(), files.end());
  TZipTest test;
  test.SetTempBase(tmpDir);
  for (const std::string& file : files) {
    std::string why = "not a file";
    if (fs::is_regular_file(file, ec)) {
      const std::string password = keeper.GetPassword(file);
      why = test.Open(file, password)
                ? "it could not be read"
                : OpenFailureText(file, test.LastError(), password, test.LastErrorDetail());
      if (why.rfind(file + ": ", 0) == 0) why.erase(0, file.size() + 2);
    }
    out << "leaving out " << ExtractFileName(file) << ": " << why << "\n";
  }
}

// Bytes of event lines that may wait for a slow reader of the output.
constexpr std::size_t kDefaultLineBuffer = 1 << 20;

int ParseCount(const std::string& text, const char* what, int least) {
  try {
    std::size_t used = 0;
    const int v = std::stoi(text, &used);
    if (used == text.size() && v >= least) return v;
  } catch (const std::exception&) {
  }
  throw CliError(std::string(what) + ": not a valid number: " + text);
}

// The client as every line of its connection names it, from connect to
// disconnect: its number and its address and port. (The server's own
// description changes once the host name is known.)
std::string ClientTag(const TConnectionInfo& c) {
  const bool v6 = c.Address.find(':') != std::string::npos;
  return "[#" + std::to_string(c.Number) + " " + (v6 ? "[" + c.Address + "]" : c.Address) + ":" +
         std::to_string(c.Port) + "]";
}

// An event of the server's log as a line of its own: the description inside
// it is left to the tag, and a line that announced more lines in the window
// (a question, an answer) loses its trailing colon.
std::string EventText(const TConnectionInfo& c, const std::string& text) {
  std::string line = text;
  if (!c.Descr.empty()) {
    const std::size_t at = line.find(c.Descr);
    if (at != std::string::npos) {
      std::size_t from = at, to = at + c.Descr.size();
      if (from > 0 && line[from - 1] == ' ') --from;
      line.erase(from, to - from);
    }
  }
  while (!line.empty() && (line.back() == ':' || line.back() == ' ')) line.pop_back();
  return Cp1251ToUtf8(line);
}

// The connection whose attempt `item` records, when it is still listed.
const TConnectionInfo* RecordOwner(const TConnectionList& list, const TStatItem& item) {
  for (const TConnectionInfo& c : list.Connections())
    if (c.Window && &c.Window->Record() == &item) return &c;
  for (const TConnectionInfo& c : list.Connections())
    if (c.Name == item.FIO && c.Descr == item.HostName) return &c;
  return nullptr;
}

// The line that closes an attempt: who, how it ended, the mark, and whether
// the store took the record.
std::string AttemptEndLine(const TStatItem& item, bool stored, bool spooled) {
  std::string how = "finished";
  if (item.Interrupt == YesNoText(true))
    how = "interrupted";
  else if (item.Interrupt != YesNoText(false))
    how = Cp1251ToUtf8(item.Interrupt);
  return "attempt of " + Cp1251ToUtf8(item.FIO) + " ended (" + how + "), mark " +
         Cp1251ToUtf8(item.Mark) + " of " + Cp1251ToUtf8(item.BonusSys) + ", " +
         (stored    ? "stored"
          : spooled ? "NOT stored, kept in the spool"
                    : "NOT stored");
}

int Serve(Args& args, Context& ctx) {
  TakeHome(args);
  const auto portText = args.TakeOption("port");
  const auto listenText = args.TakeOption("listen");
  const auto bufferText = args.TakeOption("output-buffer");
  const auto graceText = args.TakeOption("grace");
  args.ExpectEnd();
  // How long an attempt whose connection dropped waits for its test-taker
  // (0: stored at once); the option of the suite unless given here.
  const std::optional<int> grace =
      graceText ? std::optional<int>(ParseCount(*graceText, "--grace", 0)) : std::nullopt;
  const std::size_t lineBufferBytes =
      bufferText ? static_cast<std::size_t>(ParseCount(*bufferText, "--output-buffer", 1))
                 : kDefaultLineBuffer;
  const int drainMillis = 2000;
  const int port = portText ? ParsePort(*portText) : ConfiguredPort();
  // An address that does not parse must not fall back to every interface.
  QHostAddress address(QHostAddress::Any);
  if (listenText && !address.setAddress(QString::fromStdString(*listenText)))
    throw CliError("--listen: '" + *listenText +
                   "' is not an IP address (for example 127.0.0.1 or ::1)");
  RaiseOpenFileLimit();

  TGlobalOptions options;
  const std::string optionsFile = SuiteFile(kOptionsFileName);
  LoadOptions(options, optionsFile);
  TPassesKeeper keeper(SuiteFile(kKeeperFileName), TPassesKeeper::ReadOnly);
  TOfferedTests offered(options.TmpDir,
                        [&keeper](const std::string& file) { return keeper.GetPassword(file); });
  offered.Scan(options.TestDir);
  offered.RestoreChecks(SuiteFile(kNetTestsName));
  ReportLeftOut(offered, options.TestDir, options.TmpDir, keeper, ctx.out);

  TStatistic statistic(StatisticStorePath(options, SuiteFolder()));
  statistic.SetTempFolder(options.TmpDir + "STAT/");
  statistic.ProgID = ReadProgID(optionsFile);
  statistic.SpoolFile = SuiteFile(kStatisticSpoolName);

  THalyardOptions halyard;
  halyard.TmpDir = options.TmpDir;
  halyard.UseGlobalSettings = options.UseGlobalSettings;
  halyard.DefaultSettings = options.TestSettings;
  halyard.BonusSystem = options.BonusSystem;
  halyard.DropGraceSeconds = std::max(0, grace.value_or(options.DropGraceSeconds));
  halyard.BreakTimeCounts = options.BreakTimeCounts;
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
  const std::unique_ptr<QCoreApplication> appOwner = MakeApp();
  QCoreApplication& app = *appOwner;
  // What happens while serving goes through a bounded buffer: a reader of the
  // output that stops reading must not stop the server.
  ctx.out << std::flush;
  TLineOutput events(STDOUT_FILENO, lineBufferBytes);
  signal(SIGPIPE, SIG_IGN);

  int stored = 0;
  // How long the one thread was kept from serving: by storing a record (the
  // longest addition), and by anything at all (the longest gap between two
  // ticks of a 5 ms timer, less the 5 ms). Told when the server stops.
  double longestStore = 0;
  const auto stallLine = [&](std::int64_t gapNanoseconds) {
    char line[160];
    std::snprintf(line, sizeof line,
                  "longest pause of the event loop %.1f ms; longest addition to the "
                  "statistics %.1f ms",
                  std::max<double>(0, static_cast<double>(gapNanoseconds) / 1e6 - 5), longestStore);
    return std::string(line);
  };
  list.SaveStatItem = [&](const TStatItem& item) {
    const auto start = std::chrono::steady_clock::now();
    const bool added = statistic.AddRecord(item);
    // The store's upkeep waits until the events that wait now are served.
    if (added) QTimer::singleShot(0, [&statistic] { statistic.Compact(); });
    longestStore =
        std::max(longestStore,
                 std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                     .count());
    if (added)
      ++stored;
    else
      ctx.err << "orvnet: the attempt of " << Cp1251ToUtf8(item.FIO)
              << " could not be stored (code " << statistic.LastError() << ": "
              << statistic.LastErrorDetail() << ")"
              << (statistic.Spooled ? "; it waits in the spool for the next record" : "") << "\n";
    const TConnectionInfo* c = RecordOwner(list, item);
    events.Line((c != nullptr ? ClientTag(*c) + " " : std::string()) +
                AttemptEndLine(item, added, statistic.Spooled));
  };
  list.OnEvent = [&](const TConnectionInfo& c, const std::string& text) {
    events.Line(ClientTag(c) + " " + EventText(c, text));
  };
  list.OnServerEvent = [&](const std::string& text) { events.Line(Cp1251ToUtf8(text)); };

  TQtNetServer server(list);
  if (!server.Listen(static_cast<quint16>(port), address))
    throw CliError("cannot listen on port " + std::to_string(port) + ": " + server.ErrorText());
  if (::pipe(gSignalPipe) != 0) throw CliError("cannot set up signal handling");
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  // The terminal closing stops the server as cleanly as Ctrl+C, unless it was
  // started to outlive its terminal (nohup: SIGHUP ignored), which stays so.
  struct sigaction hangUp {};
  if (sigaction(SIGHUP, nullptr, &hangUp) == 0 && hangUp.sa_handler != SIG_IGN)
    sigaction(SIGHUP, &action, nullptr);
  QSocketNotifier notifier(gSignalPipe[0], QSocketNotifier::Read);
  QObject::connect(&notifier, &QSocketNotifier::activated, [&] {
    char c;
    const ssize_t ignored = ::read(gSignalPipe[0], &c, 1);
    (void)ignored;
    events.Line("stopping: resetting " + std::to_string(list.Connections().size()) + " client(s)",
                true);
    server.Deactivate();
    app.quit();
  });
  // Said once the stop signals are caught: whoever waits for this line may
  // stop the server at once.
  events.Line("listening on port " + std::to_string(server.Port()) + ", offering " +
                  std::to_string(net.Tests.size()) + " test(s)",
              true);
  for (const TAvailableTest& t : net.Tests) events.Line("  " + Cp1251ToUtf8(t.Caption), true);
  events.Line("a dropped attempt is kept " + std::to_string(halyard.DropGraceSeconds) +
                  " s for its test-taker to come back",
              true);
  QElapsedTimer ticks;
  std::int64_t lastTick = 0, longestGap = 0;
  QTimer monitor;
  monitor.setTimerType(Qt::PreciseTimer);
  monitor.setInterval(5);
  QObject::connect(&monitor, &QTimer::timeout, [&] {
    const std::int64_t now = ticks.nsecsElapsed();
    longestGap = std::max(longestGap, now - lastTick);
    lastTick = now;
  });
  ticks.start();
  monitor.start();
  app.exec();
  monitor.stop();
  signal(SIGINT, SIG_DFL);
  signal(SIGTERM, SIG_DFL);
  sigaction(SIGHUP, &hangUp, nullptr);
  ::close(gSignalPipe[0]);
  ::close(gSignalPipe[1]);
  events.Line(stallLine(longestGap), true);
  events.Line("stopped; " + std::to_string(stored) + " attempt(s) stored this session", true);
  // A reader that still does not read gets a moment, not the power to hold
  // the server open.
  events.Drain(drainMillis);
  return 0;
}

const Registrar registrar("serve", kServeUsage, Serve);

}  // namespace
}  // namespace orv::cli
