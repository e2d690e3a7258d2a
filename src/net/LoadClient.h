#pragma once
// One simulated test-taker for load runs: it makes the whole dialogue of a
// client (test list, login, choice, every question with its attachments and
// an answer to each, until the server has none left) as fast as the replies
// come, without waiting on an event loop, so that many run on one thread.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "net/CustomTransferer.h"

namespace orv {

class TLoadClient : public TCustomTransferer {
 public:
  // `now` gives microseconds of a steady clock; `attempts` whole attempts are
  // made, each on the test `testIndex`.
  TLoadClient(TConnection connection, std::string name, int attempts, std::int32_t testIndex,
              std::function<std::int64_t()> now);

  // Asks for the test list; everything else follows the replies.
  void Start();
  void HandleMessage(std::uint8_t kind) override;

  bool Done() const { return done_; }
  bool Failed() const { return failed_; }
  int AttemptsDone() const { return attemptsDone_; }
  int QuestionsReceived() const { return questions_; }
  std::uint64_t AttachmentBytes() const { return attachmentBytes_; }
  // Microseconds from each mkQuestion request to its reply being handled.
  const std::vector<std::int64_t>& QuestionLatencies() const { return latencies_; }
  // Called once when the client is done (finished or failed).
  std::function<void(TLoadClient&)> OnDone;
  // Why it failed, for the report.
  const std::string& Failure() const { return failure_; }

  // The connection was lost: done, failed unless every attempt was made.
  void ConnectionLost(const std::string& why = "connection lost");

 private:
  void Send(TMessageKind kind, std::string payload);
  void Finish(bool failed, std::string why = {});

  std::string name_;
  int attempts_;
  std::int32_t testIndex_;
  std::function<std::int64_t()> now_;
  std::uint8_t expected_ = 0;
  std::int64_t sentAt_ = 0;
  int attemptsDone_ = 0;
  int questions_ = 0;
  std::uint64_t attachmentBytes_ = 0;
  std::vector<std::int64_t> latencies_;
  bool done_ = false;
  bool failed_ = false;
  std::string failure_;
};

// The value below which `percent` of the values lie (nearest rank); 0 for none.
std::int64_t Percentile(std::vector<std::int64_t> values, double percent);

}  // namespace orv
