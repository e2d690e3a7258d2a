#pragma once
// Many simulated test-takers on one thread over Qt Network: each connects,
// makes its whole dialogue and disconnects; the run ends when all are done.
// Their think times are timers of the same event loop.

#include <QHostAddress>
#include <QTcpSocket>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "net/LoadClient.h"

namespace orv {

struct TLoadResult {
  int Clients = 0;
  int Finished = 0;  // clients that made all their attempts
  int Failed = 0;
  int Attempts = 0;
  std::int64_t Questions = 0;
  std::uint64_t AttachmentBytes = 0;
  double Seconds = 0;
  std::int64_t MedianMicros = 0;
  std::int64_t P99Micros = 0;
  std::int64_t P99LaterMicros = 0;    // without each attempt's first question
  std::vector<std::string> Failures;  // one line per failed client, at most a few
  int TimedOut = 0;                   // clients given up on: the server did not answer in time
};

class TQtLoadRunner {
 public:
  // thinkMillis: each test-taker's pauses last [0.5, 1.5] x this (0: none).
  // replyMillis: a client that hears nothing from the server for this long
  // while it waits for it (connecting or awaiting a reply) is given up on.
  // rampMillis: the clients connect one after another, evenly spread over
  // this time (0: all at once), as test-takers arriving in a classroom.
  TQtLoadRunner(QString host, quint16 port, int clients, int attempts, std::int32_t testIndex = 0,
                int thinkMillis = 0, int replyMillis = kDefaultReplyMillis, int rampMillis = 0);

  static constexpr int kDefaultReplyMillis = 60'000;
  ~TQtLoadRunner();

  // Called about once a second with the clients done so far.
  std::function<void(int done, int clients)> OnProgress;
  // Runs the event loop until every client is done.
  TLoadResult Run();

 private:
  struct Client {
    std::unique_ptr<QTcpSocket> Socket;
    std::unique_ptr<TLoadClient> Dialogue;
    std::int64_t LastHeard = 0;  // microseconds: connecting, last bytes read, end of a pause
    bool Thinking = false;
  };

  QString host_;
  quint16 port_;
  int attempts_;
  std::int32_t testIndex_;
  int thinkMillis_;
  int replyMillis_;
  int rampMillis_;
  std::vector<Client> clients_;
};

}  // namespace orv
