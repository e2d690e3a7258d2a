/*
 * Drives one simulated client through its dialogue as a state machine keyed on expected_. Each
 * request records the kind it waits for and the time it left, and HandleMessage moves on only when
 * a reply of that kind arrives. The cycle is test list, login, choice, then question and answer
 * pairs until a question reply starts with byte 0; that ends the attempt and starts the next
 * login. Finish is the single exit, reached on completion, error or reset notices, damaged blocks
 * and lost connections. DrawThinkTime and Percentile serve the pauses and the latency report.
 */
#include "net/LoadClient.h"

#include <algorithm>
#include <cmath>

#include "model/Random.h"
#include "net/QuestionBlock.h"

namespace orv {

TLoadClient::TLoadClient(TConnection connection, std::string name, int attempts,
                         std::int32_t testIndex, std::function<std::int64_t()> now)
    : TCustomTransferer(connection),
      name_(std::move(name)),
      attempts_(attempts),
      testIndex_(testIndex),
      now_(std::move(now)) {}

void TLoadClient::Start() {
  // With no attempts to make, the client finishes at once, not failed, and sends nothing.
  if (attempts_ <= 0) {
    Finish(false);
    return;
  }
  Send(mkTestList, {});
}

void TLoadClient::Send(TMessageKind kind, std::string payload) {
  expected_ = kind;
  // Without a clock sentAt_ stays 0, and the guard in the mkQuestion case then records no
  // latencies at all.
  sentAt_ = now_ ? now_() : 0;
  QueueMessage(kind, std::move(payload));
}

void TLoadClient::SendAfterThinking(TMessageKind kind, std::string payload) {
  const int pause = DrawThinkTime(thinkMillis_);
  if (pause <= 0 || !OnThink) {
    Send(kind, std::move(payload));
    return;
  }
  expected_ = kind;  // a reply of anything else is ignored meanwhile
  // The callback captures this, so the client must still exist when the pause ends. done_ is
  // checked then because the client may have finished, for example through a lost connection,
  // while it waited.
  OnThink(pause, [this, kind, payload = std::move(payload)]() mutable {
    if (!done_) Send(kind, std::move(payload));
  });
}

void TLoadClient::Finish(bool failed, std::string why) {
  // Makes Finish idempotent, so OnDone runs at most once even when a lost connection follows a
  // completed run.
  if (done_) return;
  done_ = true;
  failed_ = failed;
  failure_ = std::move(why);
  if (OnDone) OnDone(*this);
}

void TLoadClient::ConnectionLost(const std::string& why) {
  // A drop counts as a failure only if attempts remain. With attempts 3, a drop after
  // attemptsDone_ 3 is not a failure, but a drop after 2 is. expected_ appears in the text as its
  // number, for example 163.
  Finish(attemptsDone_ < attempts_, why + " after " + std::to_string(attemptsDone_) +
                                        " attempt(s) and " + std::to_string(questions_) +
                                        " question(s), waiting for reply " +
                                        std::to_string(expected_));
}

void TLoadClient::HandleMessage(std::uint8_t kind) {
  // The base class handles the message first; Received is read from below, after that call.
  TCustomTransferer::HandleMessage(kind);
  if (done_) return;
  if (kind == mkError || kind == mkReset) {
    Finish(true, kind == mkError ? "error notice from the server" : "reset by the server");
    return;
  }
  // Replies of other kinds, such as mkAck, are ignored here.
  if (kind != expected_) return;
  switch (kind) {
    case mkTestList: {
      TNetSettings settings;
      DecodeTestList(Received, settings);
      // A negative index is checked as 0. With 2 tests offered, index 2 fails here and index 1
      // passes.
      if (settings.Tests.size() <= static_cast<std::size_t>(std::max(0, testIndex_))) {
        Finish(true, "the server offers no such test");
        return;
      }
      SendAfterThinking(mkLogin, EncodeLogin(name_, "load"));
      break;
    }
    case mkLogin:
      firstOfAttempt_ = true;
      Send(mkChooseTest, EncodeChooseTest(testIndex_));
      break;
    case mkChooseTest: Send(mkQuestion, {}); break;
    case mkQuestion: {
      if (now_) {
        const std::int64_t latency = now_() - sentAt_;
        latencies_.push_back(latency);
        // The first question of each attempt goes only into latencies_, not into laterLatencies_.
        if (!firstOfAttempt_) laterLatencies_.push_back(latency);
      }
      firstOfAttempt_ = false;
      // A leading 0 byte means the server has no question left in this attempt. With attempts 2,
      // the first such reply makes attemptsDone_ 1 and logs in again, and the second finishes.
      if (Received.ReadByte() == 0) {
        if (++attemptsDone_ >= attempts_)
          Finish(false);
        else
          SendAfterThinking(mkLogin, EncodeLogin(name_, "load"));
        return;
      }
      TQuestionBlock block;
      if (!ParseQuestionBlock(Received, block)) {
        Finish(true, "damaged question block");
        return;
      }
      ++questions_;
      for (const auto& item : block.Attachments) attachmentBytes_ += item.Data.size();
      // Each answer carries the same fixed text and the running question count.
      SendAfterThinking(mkAnswer, EncodeAnswer({1, "[load]", questions_, questions_}));
      break;
    }
    case mkAnswer: Send(mkQuestion, {}); break;
    default: break;
  }
}

int DrawThinkTime(int millis) {
  // 1000 gives 500 plus a draw below 1001, so the result lies between 500 and 1500; 0 or a
  // negative value means no pause.
  if (millis <= 0) return 0;
  return millis / 2 + static_cast<int>(Rng().Below(static_cast<std::uint32_t>(millis) + 1));
}

// Nearest rank on a sorted copy: rank = ceil(percent/100 × n). For 10 values and 95, rank 10 picks
// the largest. Percent 0 gives rank 0, which reads index 0, and a percent over 100 is held to the
// last value.
std::int64_t Percentile(std::vector<std::int64_t> values, double percent) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const double rank = std::ceil(percent / 100.0 * static_cast<double>(values.size()));
  const std::size_t index = rank < 1 ? 0 : static_cast<std::size_t>(rank) - 1;
  return values[std::min(index, values.size() - 1)];
}

}  // namespace orv
