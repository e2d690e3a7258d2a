#pragma once
// One connection's transfer state: the queue of outgoing messages, the message
// being received, the working folder and the values both sides share. It
// knows no sockets: finished packets go out through OnSendPacket, and every
// block of bytes a read delivers comes in through ReceivePacket.
//
// Messages are cut into packets of at most 1024 bytes; every packet of a
// message but the last waits for an mkAck from the peer (stop-and-wait), so at
// most one packet is in flight in each direction.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "model/TestTypes.h"
#include "net/NetTypes.h"
#include "net/Packet.h"
#include "net/Payload.h"

namespace orv {

// The connection as the owner knows it; handed to the events, never used here.
using TConnection = void*;

// The error notice: five lines joined by CR LF, no break at the end.
std::string NetErrorNotice();

class TCustomTransferer {
 public:
  using SendPacketEvent = std::function<void(TConnection, std::string_view packet)>;
  using CloseConnectionEvent = std::function<void(TConnection)>;
  // direction 0 receiving, 1 sending; percent 0 to 100.
  using TransferProgressEvent = std::function<void(TConnection, int direction, int percent)>;

  explicit TCustomTransferer(TConnection connection);
  virtual ~TCustomTransferer();
  TCustomTransferer(const TCustomTransferer&) = delete;
  TCustomTransferer& operator=(const TCustomTransferer&) = delete;

  std::int32_t Seconds = 0;
  bool Succeeded = false;
  TTestSettings Settings;
  std::string WorkDir;  // always with a trailing separator
  TNetSettings NetSettings;
  TPayload Received;  // the message being received, or the last one received
  TConnection Socket;
  bool CloseAfterSend = false;

  SendPacketEvent OnSendPacket;
  CloseConnectionEvent OnCloseConnection;
  TransferProgressEvent OnTransferProgress;

  virtual void HandleMessage(std::uint8_t kind);
  virtual void SetWorkDir(std::string_view path);

  // Appends a message to the queue; when the queue was empty its first packet
  // leaves before this returns.
  void QueueMessage(std::uint8_t kind, std::string payload);
  // The same with a payload that other connections may be sending too.
  void QueueShared(std::uint8_t kind, std::shared_ptr<const std::string> payload);

  // Takes the bytes one read delivered. The stream is cut into packets by
  // their headers whatever the reads deliver: a packet split over reads is
  // put together, several packets in one read are taken one after another.
  // A bad packet is answered with the error notice, after which the
  // connection is closed and nothing more is read.
  void ReceivePacket(std::string_view block);

  // Drops everything still to be sent; with tellPeer, an mkReset goes out
  // first when nothing else was queued.
  void ResetTransfer(bool tellPeer);

  // While input is held, bytes handed to ReceivePacket are kept unread; the
  // owner holds it while the peer does not take what was sent to it, and
  // stops reading the connection meanwhile. Releasing takes what was kept.
  void HoldInput(bool hold);
  bool InputHeld() const { return held_; }

  // The largest message accepted from the peer; a packet announcing a larger
  // one is a bad packet.
  void SetMaxIncoming(std::uint32_t bytes) { maxIncoming_ = bytes; }
  std::uint32_t MaxIncoming() const { return maxIncoming_; }

  // Messages still queued (the head is the one being sent) and how far the
  // head has got.
  std::size_t QueuedMessages() const { return outQueue_.size(); }
  std::int32_t SentBytes() const { return sentBytes_; }
  // True once the connection was asked to close; nothing is sent or read after.
  bool Closing() const { return closing_; }

 protected:
  // Wakes the request waiting at this moment; nothing waits on the server.
  virtual void ReplySignal() {}

  // Set by a side that only answers: a peer that follows the dialogue never
  // starts a request while a reply is still being sent to it, so such a
  // request is a bad packet rather than one more message for the queue.
  bool refuseRequestsWhileSending_ = false;

 private:
  struct QueuedMessage {
    std::uint8_t Kind;
    std::shared_ptr<const std::string> Payload;
  };

  void StartNextMessage();
  void SendNextChunk();
  void FinishHeadMessage();
  void TakePacket(std::string_view packet);
  void BadPacket();
  void SendAck();
  void DropQueue();
  void TakeIncoming();

  std::deque<QueuedMessage> outQueue_;
  std::int32_t sentBytes_ = 0;
  std::string incoming_;  // bytes of a packet that has not fully arrived
  bool closing_ = false;
  bool inputBroken_ = false;
  bool held_ = false;
  bool draining_ = false;  // SendNextChunk's loop is running
  std::uint32_t maxIncoming_ = kMaxMessageSize;
};

}  // namespace orv
