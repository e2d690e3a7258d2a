#include "net/CustomTransferer.h"

#include <algorithm>

#include "net/NetTexts.h"

namespace orv {

std::string NetErrorNotice() {
  std::string notice;
  for (std::size_t i = 0; i < std::size(texts::kNetNoticeLines); ++i) {
    if (i > 0) notice += "\r\n";
    notice += texts::kNetNoticeLines[i];
  }
  return notice;
}

TCustomTransferer::TCustomTransferer(TConnection connection) : Socket(connection) {}

TCustomTransferer::~TCustomTransferer() = default;

void TCustomTransferer::SetWorkDir(std::string_view path) {
  WorkDir = std::string(path);
  if (!WorkDir.empty() && WorkDir.back() != '/') WorkDir += '/';
}

void TCustomTransferer::QueueMessage(std::uint8_t kind, std::string payload) {
  QueueShared(kind, std::make_shared<const std::string>(std::move(payload)));
}

void TCustomTransferer::QueueShared(std::uint8_t kind, std::shared_ptr<const std::string> payload) {
  if (closing_ || !payload) return;
  outQueue_.push_back({kind, std::move(payload)});
  if (outQueue_.size() == 1) StartNextMessage();
}

void TCustomTransferer::StartNextMessage() {
  sentBytes_ = 0;
  SendNextChunk();
}

// Sends packets of the head message, and of the messages after it, for as
// long as nothing waits for an acknowledgement. A loop, not a call per
// message: a queue of many one-packet messages must not nest as deep.
void TCustomTransferer::SendNextChunk() {
  if (draining_) return;  // an outer call is sending; it goes on from here
  draining_ = true;
  while (!outQueue_.empty() && !closing_) {
    const QueuedMessage& head = outQueue_.front();
    const std::shared_ptr<const std::string> payload = head.Payload;
    const std::uint8_t kind = head.Kind;
    const std::size_t total = payload->size();
    const std::size_t left = total - static_cast<std::size_t>(sentBytes_);
    const std::size_t n = std::min(left, kMaxPiece);
    const bool last = left == n;
    const TChunkPos pos =
        last ? (sentBytes_ == 0 ? cpSingle : cpLast) : (sentBytes_ == 0 ? cpFirst : cpMiddle);
    std::string packet =
        BuildPacket(static_cast<std::uint32_t>(total), pos, kind,
                    std::string_view(*payload).substr(static_cast<std::size_t>(sentBytes_), n));
    sentBytes_ += static_cast<std::int32_t>(n);
    const std::int32_t sent = sentBytes_;
    if (OnSendPacket) OnSendPacket(Socket, packet);
    if (OnTransferProgress && total > 0)
      OnTransferProgress(Socket, 1, static_cast<int>(std::uint64_t(sent) * 100 / total));
    if (!last) break;  // the peer acknowledges before the next packet leaves
    FinishHeadMessage();
    sentBytes_ = 0;
  }
  draining_ = false;
}

void TCustomTransferer::FinishHeadMessage() {
  if (!outQueue_.empty()) outQueue_.pop_front();
  if (CloseAfterSend) {
    closing_ = true;
    if (OnCloseConnection) OnCloseConnection(Socket);
  }
}

// An acknowledgement leaves at once, even while a message of our own waits
// for the peer's acknowledgement: queued behind that message it would never
// leave when both sides send a long message at the same time. A packet of
// another message between the packets of ours is read by the peer as it is.
void TCustomTransferer::SendAck() {
  if (closing_) return;
  if (OnSendPacket) OnSendPacket(Socket, BuildPacket(0, cpSingle, mkAck, {}));
}

void TCustomTransferer::DropQueue() {
  sentBytes_ = 0;
  outQueue_.clear();
}

void TCustomTransferer::HoldInput(bool hold) {
  held_ = hold;
  if (!held_) TakeIncoming();
}

void TCustomTransferer::ReceivePacket(std::string_view block) {
  if (inputBroken_ || closing_ || block.empty()) return;
  incoming_.append(block);
  TakeIncoming();
}

void TCustomTransferer::TakeIncoming() {
  while (!inputBroken_ && !closing_ && !held_) {
    std::size_t length = 0;
    const TCutResult cut = CutPacket(incoming_, length);
    if (cut == TCutResult::NeedMore) return;
    if (cut == TCutResult::Bad) {
      BadPacket();
      return;
    }
    // Taken off the buffer before it is handled: handling may run an event
    // loop that delivers further reads to this same transferer.
    std::string packet = incoming_.substr(0, length);
    incoming_.erase(0, length);
    TakePacket(packet);
  }
}

void TCustomTransferer::TakePacket(std::string_view packet) {
  const TPacketHeader h = ParsePacketHeader(packet);
  const std::string_view piece = packet.substr(kPacketHeaderSize, h.Length);
  const bool starts = h.Pos == cpSingle || h.Pos == cpFirst;
  const std::size_t before = starts ? 0 : Received.Size();
  // A message never grows past the total it announced, nor past what this
  // side accepts.
  if (before + h.Length > h.Total || h.Total > maxIncoming_) {
    BadPacket();
    return;
  }
  if (refuseRequestsWhileSending_ && starts && h.Kind >= mkTestList && !outQueue_.empty()) {
    BadPacket();
    return;
  }
  if (OnTransferProgress && h.Total > 0)
    OnTransferProgress(Socket, 0,
                       static_cast<int>(std::uint64_t(before + h.Length) * 100 / h.Total));
  if (h.Kind == mkAck) {
    SendNextChunk();
    return;
  }
  switch (h.Pos) {
    case cpSingle:
      Received.Assign(piece);
      HandleMessage(h.Kind);
      break;
    case cpFirst:
      Received.Assign(piece);
      SendAck();
      break;
    case cpMiddle:
      Received.Append(piece);
      SendAck();
      break;
    case cpLast:
      Received.Append(piece);
      Received.Rewind();
      HandleMessage(h.Kind);
      break;
  }
}

void TCustomTransferer::BadPacket() {
  inputBroken_ = true;
  incoming_.clear();
  incoming_.shrink_to_fit();
  CloseAfterSend = true;
  HandleMessage(mkError);
  // The peer is out of step: nothing queued would ever be acknowledged, so
  // the notice goes out alone and the connection closes right after it.
  DropQueue();
  QueueMessage(mkError, NetErrorNotice());
}

void TCustomTransferer::ResetTransfer(bool tellPeer) {
  if (tellPeer) QueueMessage(mkReset, {});
  HandleMessage(mkReset);
}

void TCustomTransferer::HandleMessage(std::uint8_t kind) {
  if (kind == mkError) {
    Succeeded = false;
    ReplySignal();
  } else if (kind == mkReset) {
    Succeeded = false;
    DropQueue();
    ReplySignal();
  }
}

}  // namespace orv
