// orvnet load --host H --port N --clients C [--attempts A] [--test I] [--think MS]
//             [--timeout S] [--ramp S]
//
// Simulated test-takers against a server, all on one thread, for load runs.

#include <iomanip>
#include <memory>

#include "net/qt/QtLoadRunner.h"
#include "orvnet/Command.h"
#include "orvnet/NetCommand.h"
#include "orvnet/NetUsage.h"

namespace orv::cli {
namespace {

// Every option is taken before ExpectEnd, so a stray or misspelled argument is refused before any
// connection is made. Only --host, --port and --clients are required; each of the others has a
// default below.
int Load(Args& args, Context& ctx) {
  const auto host = args.TakeOption("host");
  const auto portText = args.TakeOption("port");
  const auto clientsText = args.TakeOption("clients");
  const auto attemptsText = args.TakeOption("attempts");
  const auto testText = args.TakeOption("test");
  const auto thinkText = args.TakeOption("think");
  const auto timeoutText = args.TakeOption("timeout");
  const auto rampText = args.TakeOption("ramp");
  args.ExpectEnd();
  if (!host || !portText || !clientsText) throw CliError("load needs --host, --port and --clients");
  // Turns an option's text into an int of at least `least`. std::stoi must use the whole text:
  // "12x" stops at 2 of 3 characters and is refused. A non-number, or a number too large for int,
  // makes std::stoi throw; that is caught and reported with the same message. For example,
  // "--clients 0" fails its least of 1.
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
  // When not given, attempts is 1, and the test index and think time are 0.
  const int attempts = attemptsText ? number(*attemptsText, "attempt count", 1) : 1;
  const int test = testText ? number(*testText, "test index", 0) : 0;
  const int think = thinkText ? number(*thinkText, "think time", 0) : 0;
  // Seconds a client waits for the server to say anything before giving up.
  const int timeout = timeoutText ? number(*timeoutText, "time limit", 1)
                                  : TQtLoadRunner::kDefaultReplyMillis / 1000;
  // Seconds over which the clients arrive, one after another.
  const int ramp = rampText ? number(*rampText, "ramp time", 0) : 0;
  RaiseOpenFileLimit();
  const std::unique_ptr<QCoreApplication> app = MakeApp();
  // The timeout and ramp are given in seconds and passed in milliseconds, so --timeout 30 becomes
  // 30000.
  TQtLoadRunner runner(QString::fromStdString(*host), static_cast<quint16>(port), clients, attempts,
                       test, think, timeout * 1000, ramp * 1000);
  // Each progress line is flushed as it is written, so it shows at once even when the output is
  // buffered, as in a pipe.
  runner.OnProgress = [&](int done, int total) {
    ctx.out << "progress: " << done << " of " << total << " clients done\n" << std::flush;
  };
  const TLoadResult r = runner.Run();
  // The fixed two-decimal format holds for every floating value printed after it: the rate and the
  // millisecond latencies.
  ctx.out << std::fixed << std::setprecision(2);
  ctx.out << "clients: " << r.Clients << ", finished: " << r.Finished << ", failed: " << r.Failed
          << "\n";
  // A zero duration prints a rate of 0 and so avoids dividing by zero. For example, 500 attempts
  // in 12.5 s print 40.00 attempts/s.
  ctx.out << "attempts: " << r.Attempts << " in " << r.Seconds
          << " s = " << (r.Seconds > 0 ? r.Attempts / r.Seconds : 0.0) << " attempts/s\n";
  ctx.out << "questions: " << r.Questions << ", attachment bytes: " << r.AttachmentBytes << "\n";
  // Latencies are kept in microseconds and shown in milliseconds: 1534 µs prints as 1.53 ms.
  ctx.out << "question latency: median " << r.MedianMicros / 1000.0 << " ms, 99th percentile "
          << r.P99Micros / 1000.0 << " ms\n";
  ctx.out << "question latency without each attempt's first question: 99th percentile "
          << r.P99LaterMicros / 1000.0 << " ms\n";
  for (const std::string& f : r.Failures) ctx.err << "failed client: " << f << "\n";
  if (r.TimedOut > 0)
    ctx.err << "orvnet: gave up on " << r.TimedOut
            << " client(s): the server did not answer within " << timeout << " s (--timeout)\n";
  // The exit status is 0 only when no client failed, however many clients finished.
  return r.Failed == 0 ? 0 : 1;
}

const Registrar registrar("load", kLoadUsage, Load);

}  // namespace
}  // namespace orv::cli
