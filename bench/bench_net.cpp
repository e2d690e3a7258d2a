// Transfer over loopback, one thread: a packet's round trip, and a message of
// 1 MB sent stop-and-wait (each packet but the last waits for its
// acknowledgement), to compare with round trip x packets, the floor of
// stop-and-wait.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>
#include <memory>

#include "net/CustomTransferer.h"
#include "net/Packet.h"

namespace {

QCoreApplication& App() {
  static int argc = 1;
  static char name[] = "bench_net";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
  return app;
}

// A transferer that counts the messages it receives.
class Counting : public orv::TCustomTransferer {
 public:
  using TCustomTransferer::TCustomTransferer;
  void HandleMessage(std::uint8_t kind) override {
    TCustomTransferer::HandleMessage(kind);
    ++messages;
  }
  int messages = 0;
};

// Two transferers on the two ends of a loopback connection.
struct Pair {
  Pair() {
    App();
    server.listen(QHostAddress::LocalHost, 0);
    client.connectToHost(QHostAddress::LocalHost, server.serverPort());
    while (!server.hasPendingConnections() || client.state() != QAbstractSocket::ConnectedState)
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    accepted.reset(server.nextPendingConnection());
    for (QTcpSocket* s : {&client, accepted.get()})
      s->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    Wire(client, a);
    Wire(*accepted, b);
  }
  static void Wire(QTcpSocket& socket, Counting& t) {
    t.OnSendPacket = [&socket](orv::TConnection, std::string_view p) {
      socket.write(p.data(), qint64(p.size()));
      socket.flush();
    };
    QObject::connect(&socket, &QTcpSocket::readyRead, [&socket, &t] {
      const QByteArray bytes = socket.readAll();
      t.ReceivePacket(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    });
  }
  void WaitFor(Counting& t, int messages) {
    while (t.messages < messages) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  QTcpServer server;
  QTcpSocket client;
  std::unique_ptr<QTcpSocket> accepted;
  Counting a{nullptr}, b{nullptr};
};

// One empty message there and one back: a packet's round trip.
void BM_LoopbackRoundTrip(benchmark::State& state) {
  Pair pair;
  for (auto _ : state) {
    pair.a.QueueMessage(orv::mkQuestion, {});
    pair.WaitFor(pair.b, pair.b.messages + 1);
    pair.b.QueueMessage(orv::mkQuestion, {});
    pair.WaitFor(pair.a, pair.a.messages + 1);
  }
}
BENCHMARK(BM_LoopbackRoundTrip)->UseRealTime()->Unit(benchmark::kMicrosecond);

// A message of 1 MB from one end to the other.
void BM_OneMegabyteMessage(benchmark::State& state) {
  Pair pair;
  const std::string payload(1 << 20, 'x');
  for (auto _ : state) {
    pair.a.QueueMessage(orv::mkQuestion, payload);
    pair.WaitFor(pair.b, pair.b.messages + 1);
  }
  const auto packets = (payload.size() + orv::kMaxPiece - 1) / orv::kMaxPiece;
  state.counters["packets"] = double(packets);
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(payload.size()));
}
BENCHMARK(BM_OneMegabyteMessage)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
