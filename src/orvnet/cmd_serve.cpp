// orvnet serve [--port N] [--listen ADDRESS] [--home DIR]
//
// The network testing server with no window: it offers the tests the
// server program would offer and records every attempt.

#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>

#include "model/Cp1251.h"
#include "model/IniText.h"
#include "model/TestUnit.h"
#include "model/UtilsUnit.h"
#include "net/HalyardServer.h"
#include "net/OfferedTests.h"
#include "net/qt/QtNetServer.h"
#include "orvnet/Command.h"
#include "orvnet/NetCommand.h"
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

// SIGINT and SIGTERM reach the event loop through a pipe.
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
      why = test.Open(file, password) ? "it could not be read"
                                      : OpenFailureText(file, test.LastError(), password, test.LastErrorDetail());
      if (why.rfind(file + ": ", 0) == 0) why.erase(0, file.size() + 2);
    }
    out << "leaving out " << ExtractFileName(file) << ": " << why << "\n";
  }
}

int Serve(Args& args, Context& ctx) {
  TakeHome(args);
  const auto portText = args.TakeOption("port");
  const auto listenText = args.TakeOption("listen");
  args.ExpectEnd();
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
  list.SaveStatItem = [&](const TStatItem& item) {
    if (statistic.AddRecord(item))
      ++stored;
    else
      ctx.err << "orvnet: the attempt of " << Cp1251ToUtf8(item.FIO)
              << " could not be stored (code " << statistic.LastError() << ": "
              << statistic.LastErrorDetail() << ")"
              << (statistic.Spooled ? "; it waits in the spool for the next record" : "") << "\n";
  };
  list.OnEvent = [&](const TConnectionInfo& c, const std::string& text) {
    ctx.out << "[#" << c.Number << "] " << Cp1251ToUtf8(text) << "\n" << std::flush;
  };

  const std::unique_ptr<QCoreApplication> appOwner = MakeApp();
  QCoreApplication& app = *appOwner;
  TQtNetServer server(list);
  if (!server.Listen(static_cast<quint16>(port), address))
    throw CliError("cannot listen on port " + std::to_string(port) + ": " + server.ErrorText());
  ctx.out << "listening on port " << server.Port() << ", offering " << net.Tests.size()
          << " test(s)\n";
  for (const TAvailableTest& t : net.Tests) ctx.out << "  " << Cp1251ToUtf8(t.Caption) << "\n";
  ctx.out << std::flush;

  if (::pipe(gSignalPipe) != 0) throw CliError("cannot set up signal handling");
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  QSocketNotifier notifier(gSignalPipe[0], QSocketNotifier::Read);
  QObject::connect(&notifier, &QSocketNotifier::activated, [&] {
    char c;
    const ssize_t ignored = ::read(gSignalPipe[0], &c, 1);
    (void)ignored;
    ctx.out << "stopping: resetting " << list.Connections().size() << " client(s)\n";
    server.Deactivate();
    app.quit();
  });
  app.exec();
  signal(SIGINT, SIG_DFL);
  signal(SIGTERM, SIG_DFL);
  ::close(gSignalPipe[0]);
  ::close(gSignalPipe[1]);
  ctx.out << "stopped; " << stored << " attempt(s) stored this session\n" << std::flush;
  return 0;
}

const Registrar registrar("serve", "serve [--port N] [--listen ADDRESS] [--home DIR]", Serve);

}  // namespace
}  // namespace orv::cli
