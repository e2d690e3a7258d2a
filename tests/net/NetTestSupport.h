#pragma once
// Fixtures for the transfer tests: a transferer that records what it does, and
// a wire that joins two transferers and delivers their bytes later, in reads
// of a chosen size, the way a non-blocking socket does.

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "net/CustomTransferer.h"
#include "support/Bytes.h"

namespace orv::test {

// The payload of an answer message: outcome, answer text, mark, seconds.
inline std::string AnswerBytes(int outcome, std::string_view text, int mark, int seconds) {
  return Bytes({outcome}) + Z(text) + Int(mark) + Int(seconds);
}

// Remembers every packet sent, every message handled, every close and every
// progress report.
template <class Base = TCustomTransferer>
class Probe : public Base {
 public:
  Probe() : Base(nullptr) { Wire(); }
  template <class First, class... Args>
  explicit Probe(First&& first, Args&&... args)
      : Base(std::forward<First>(first), std::forward<Args>(args)...) {
    Wire();
  }

  void Wire() {
    this->OnSendPacket = [this](TConnection, std::string_view p) { sent.emplace_back(p); };
    this->OnCloseConnection = [this](TConnection) {
      ++closes;
      sentBeforeClose = sent.size();
    };
    this->OnTransferProgress = [this](TConnection, int dir, int percent) {
      (dir == 0 ? receiveProgress : sendProgress).push_back(percent);
    };
  }

  void HandleMessage(std::uint8_t kind) override {
    handled.emplace_back(kind, this->Received.Data());
    Base::HandleMessage(kind);
  }

  std::vector<std::string> sent;
  std::vector<std::pair<std::uint8_t, std::string>> handled;
  std::vector<int> sendProgress, receiveProgress;
  int closes = 0;
  std::size_t sentBeforeClose = 0;
  int replySignals = 0;

 protected:
  void ReplySignal() override {
    ++replySignals;
    Base::ReplySignal();
  }
};

// Two transferers joined by byte queues. Pump() delivers what is waiting, in
// reads of at most `readSize` bytes, until both directions are quiet.
class Wire {
 public:
  Wire(TCustomTransferer& a, TCustomTransferer& b) : a_(a), b_(b) {
    a.OnSendPacket = [this](TConnection, std::string_view p) { toB_ += p; };
    b.OnSendPacket = [this](TConnection, std::string_view p) { toA_ += p; };
    a.OnCloseConnection = [this](TConnection) { closed = true; };
    b.OnCloseConnection = [this](TConnection) { closed = true; };
  }

  // Read sizes come from `readSize`, called for every read.
  std::function<std::size_t()> readSize = [] { return std::size_t{1024}; };
  // This side (when set) takes each read as exactly one packet and drops
  // whatever follows that packet in the read, as a peer does that does not
  // cut the stream by the packet headers.
  const TCustomTransferer* onePacketPerRead = nullptr;
  bool closed = false;

  // One read in one direction; false when nothing waited.
  bool Step() {
    if (!toB_.empty()) return Deliver(toB_, b_);
    if (!toA_.empty()) return Deliver(toA_, a_);
    return false;
  }
  void Pump() {
    while (!closed && Step()) {
    }
  }

 private:
  bool Deliver(std::string& queue, TCustomTransferer& to) {
    const std::size_t n = std::min(queue.size(), std::max<std::size_t>(1, readSize()));
    std::string read = queue.substr(0, n);
    queue.erase(0, n);
    if (&to == onePacketPerRead && read.size() >= 9) {
      const std::size_t length =
          10 + (static_cast<std::size_t>(static_cast<std::uint8_t>(read[7])) << 8) +
          static_cast<std::uint8_t>(read[8]);
      if (length < read.size()) read.resize(length);
    }
    to.ReceivePacket(read);
    return true;
  }

  TCustomTransferer& a_;
  TCustomTransferer& b_;
  std::string toA_, toB_;
};

// A payload of `size` bytes that differs from position to position.
inline std::string Pattern(std::size_t size, unsigned seed = 1) {
  std::string s(size, '\0');
  for (std::size_t i = 0; i < size; ++i)
    s[i] = static_cast<char>((i * 31 + seed * 7 + i / 251) & 0xFF);
  return s;
}

}  // namespace orv::test
