/*
 * Drives a load run: each simulated client gets a QTcpSocket and a TLoadClient dialogue, all
 * served by one local QEventLoop. Socket signals feed received bytes to the dialogue, and the
 * dialogue's callbacks write packets, pause on single-shot timers and close the socket.
 * Connections are spread over a ramp, and a watchdog aborts any client that is neither thinking
 * nor done and has heard nothing within the reply time. The loop quits once OnDone has run as many
 * times as there are clients; the counts and latencies of all dialogues are then summed into a
 * TLoadResult.
 */
#include "net/qt/QtLoadRunner.h"

#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <chrono>

#include "net/qt/QtSocketWrite.h"

namespace orv {

namespace {

std::int64_t NowMicros() {
  using namespace std::chrono;
  return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

// "2", "0.5", "1.25": seconds without trailing zeros.
std::string SecondsText(int millis) {
  // The fraction is taken from 1000 plus the remainder to keep its leading zeros: 1050 gives
  // "050", trimmed to "05", so "1.05"; 500 gives "0.5".
  std::string text = std::to_string(millis / 1000);
  if (millis % 1000 != 0) {
    std::string fraction = std::to_string(1000 + millis % 1000).substr(1);
    while (fraction.back() == '0') fraction.pop_back();
    text += "." + fraction;
  }
  return text;
}

}  // namespace

TQtLoadRunner::TQtLoadRunner(QString host, quint16 port, int clients, int attempts,
                             std::int32_t testIndex, int thinkMillis, int replyMillis,
                             int rampMillis)
    : host_(std::move(host)),
      port_(port),
      attempts_(attempts),
      testIndex_(testIndex),
      thinkMillis_(thinkMillis),
      replyMillis_(std::max(1, replyMillis)),
      rampMillis_(std::max(0, rampMillis)) {
  clients_.resize(static_cast<std::size_t>(std::max(0, clients)));
}

TQtLoadRunner::~TQtLoadRunner() {
  // Signals are cut first so that destroying the sockets cannot run handlers that hold pointers to
  // the dialogues and clients.
  for (Client& c : clients_)
    if (c.Socket) QObject::disconnect(c.Socket.get(), nullptr, nullptr, nullptr);
}

TLoadResult TQtLoadRunner::Run() {
  QEventLoop loop;
  int done = 0;
  const int total = static_cast<int>(clients_.size());
  const std::int64_t start = NowMicros();
  auto finished = [&](TLoadClient&) {
    // The loop quits when the last client's dialogue has reported it is done.
    if (++done == total) loop.quit();
  };
  int number = 0;
  for (Client& c : clients_) {
    c.Socket = std::make_unique<QTcpSocket>();
    QTcpSocket* socket = c.Socket.get();
    c.Dialogue = std::make_unique<TLoadClient>(socket, "Load " + std::to_string(++number),
                                               attempts_, testIndex_, NowMicros);
    TLoadClient* dialogue = c.Dialogue.get();
    dialogue->SetThinkTime(thinkMillis_);
    // A pointer into clients_ stays valid because Run never resizes the vector.
    Client* self = &c;
    self->LastHeard = NowMicros();
    dialogue->OnThink = [socket, self](int millis, std::function<void()> then) {
      // While thinking the watchdog skips the client; LastHeard is reset when the pause ends, so
      // the pause never counts as server silence.
      self->Thinking = true;
      QTimer::singleShot(millis, Qt::PreciseTimer, socket, [socket, self, then = std::move(then)] {
        self->Thinking = false;
        self->LastHeard = NowMicros();
        then();
        // What the pause let go leaves now, not on a later turn of the loop.
        if (socket->state() == QAbstractSocket::ConnectedState) socket->flush();
      });
    };
    dialogue->OnDone = [finished, socket](TLoadClient& d) {
      finished(d);
      socket->disconnectFromHost();
    };
    dialogue->OnSendPacket = [socket](TConnection, std::string_view packet) {
      WritePacket(*socket, packet);
    };
    dialogue->OnCloseConnection = [socket](TConnection) { socket->disconnectFromHost(); };
    QObject::connect(socket, &QTcpSocket::connected, socket, [socket, dialogue] {
      socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
      dialogue->Start();
    });
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, dialogue, self] {
      self->LastHeard = NowMicros();
      char buffer[16 * 1024];
      // Reads in 16 KiB pieces until nothing is left, then flushes so replies written meanwhile
      // leave at once.
      while (socket->bytesAvailable() > 0) {
        const qint64 n = socket->read(buffer, sizeof buffer);
        if (n <= 0) break;
        dialogue->ReceivePacket(std::string_view(buffer, static_cast<std::size_t>(n)));
      }
      if (socket->state() == QAbstractSocket::ConnectedState) socket->flush();
    });
    QObject::connect(socket, &QTcpSocket::disconnected, socket,
                     [dialogue] { dialogue->ConnectionLost(); });
    QObject::connect(socket, &QTcpSocket::errorOccurred, socket,
                     [dialogue, socket](QAbstractSocket::SocketError) {
                       // Errors after the dialogue has finished, such as the server closing, are
                       // not failures.
                       if (dialogue->Done()) return;
                       dialogue->ConnectionLost(socket->errorString().toStdString());
                       socket->abort();
                     });
    // Client n of N arrives at n/N of the ramp; until then it is not waiting
    // for the server, so the watchdog leaves it alone.
    const int arrival =
        total > 0 ? static_cast<int>(std::int64_t{rampMillis_} * (number - 1) / total) : 0;
    if (arrival == 0) {
      socket->connectToHost(host_, port_);
    } else {
      self->Thinking = true;
      QTimer::singleShot(arrival, Qt::PreciseTimer, socket, [this, socket, self] {
        self->Thinking = false;
        self->LastHeard = NowMicros();
        socket->connectToHost(host_, port_);
      });
    }
  }
  QTimer progress;
  QObject::connect(&progress, &QTimer::timeout, [&] {
    if (OnProgress) OnProgress(done, total);
  });
  progress.start(1000);
  // A server that stops answering must not keep the run waiting for ever.
  int timedOut = 0;
  QTimer watchdog;
  QObject::connect(&watchdog, &QTimer::timeout, [&] {
    const std::int64_t now = NowMicros();
    for (Client& c : clients_) {
      if (c.Dialogue->Done() || c.Thinking) continue;
      // With a reply time of 5000 ms a client is cut off after more than 5 s without a byte or a
      // finished pause.
      if (now - c.LastHeard < std::int64_t{replyMillis_} * 1000) continue;
      ++timedOut;
      c.Dialogue->ConnectionLost("no answer from the server within " + SecondsText(replyMillis_) +
                                 " s");
      c.Socket->abort();
    }
  });
  // Checks four times per reply time, held between 10 ms and 1 s: 5000 ms gives a check each
  // second.
  watchdog.start(std::clamp(replyMillis_ / 4, 10, 1000));
  // With no clients the loop is never entered, as nothing would ever quit it.
  if (total > 0) loop.exec();
  watchdog.stop();
  progress.stop();

  TLoadResult r;
  r.Clients = total;
  r.TimedOut = timedOut;
  r.Seconds = static_cast<double>(NowMicros() - start) / 1e6;
  std::vector<std::int64_t> latencies, later;
  for (const Client& c : clients_) {
    const TLoadClient& d = *c.Dialogue;
    r.Attempts += d.AttemptsDone();
    r.Questions += d.QuestionsReceived();
    r.AttachmentBytes += d.AttachmentBytes();
    latencies.insert(latencies.end(), d.QuestionLatencies().begin(), d.QuestionLatencies().end());
    later.insert(later.end(), d.LaterQuestionLatencies().begin(), d.LaterQuestionLatencies().end());
    if (d.Failed()) {
      ++r.Failed;
      // Only the first five failures are kept as text; all are counted.
      if (r.Failures.size() < 5) r.Failures.push_back(d.Failure());
    } else {
      ++r.Finished;
    }
  }
  r.MedianMicros = Percentile(latencies, 50);
  r.P99Micros = Percentile(latencies, 99);
  r.P99LaterMicros = Percentile(later, 99);
  return r;
}

}  // namespace orv
