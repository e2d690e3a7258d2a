#pragma once
// One simulated test-taker for load runs: it makes the whole dialogue of a
// client (test list, login, choice, every question with its attachments and
// an answer to each, until the server has none left) without waiting on an
// event loop, so that many run on one thread. Without think time each request
// follows the previous reply at once; with it the test-taker pauses (through
// OnThink, a timer of the owner) before logging in and before each answer,
// as a person typing a name or reading a question would.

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

  // Each pause lasts a time drawn uniformly from [0.5, 1.5] x thinkMillis
  // (0, the default, for none); OnThink must call `then` once that many
  // milliseconds have passed, never from within the call itself.
  void SetThinkTime(int thinkMillis) { thinkMillis_ = thinkMillis; }
  std::function<void(int millis, std::function<void()> then)> OnThink;

  bool Done() const { return done_; }
  bool Failed() const { return failed_; }
  int AttemptsDone() const { return attemptsDone_; }
  int QuestionsReceived() const { return questions_; }
  std::uint64_t AttachmentBytes() const { return attachmentBytes_; }
  // Microseconds from each mkQuestion request leaving to its whole reply
  // (attachments included) being handled; think time is never part of it.
  const std::vector<std::int64_t>& QuestionLatencies() const { return latencies_; }
  // The same without the first question of each attempt: with think time the
  // test-takers start within moments of each other, and the first questions
  // all meet that start.
  const std::vector<std::int64_t>& LaterQuestionLatencies() const { return laterLatencies_; }
  // Called once when the client is done (finished or failed).
  std::function<void(TLoadClient&)> OnDone;
  // Why it failed, for the report.
  const std::string& Failure() const { return failure_; }

  // The connection was lost: done, failed unless every attempt was made.
  void ConnectionLost(const std::string& why = "connection lost");

 private:
  void Send(TMessageKind kind, std::string payload);
  // Sends after a think time, or at once without one.
  void SendAfterThinking(TMessageKind kind, std::string payload);
  void Finish(bool failed, std::string why = {});

  std::string name_;
  int attempts_;
  std::int32_t testIndex_;
  std::function<std::int64_t()> now_;
  std::uint8_t expected_ = 0;
  std::int64_t sentAt_ = 0;
  int thinkMillis_ = 0;
  int attemptsDone_ = 0;
  int questions_ = 0;
  std::uint64_t attachmentBytes_ = 0;
  std::vector<std::int64_t> latencies_;
  std::vector<std::int64_t> laterLatencies_;
  bool firstOfAttempt_ = true;
  bool done_ = false;
  bool failed_ = false;
  std::string failure_;
};

// A think time for `millis`: uniform in [0.5, 1.5] x millis, 0 for none.
int DrawThinkTime(int millis);

// The value below which `percent` of the values lie (nearest rank); 0 for none.
std::int64_t Percentile(std::vector<std::int64_t> values, double percent);

}  // namespace orv
