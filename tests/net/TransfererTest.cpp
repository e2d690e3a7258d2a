// Packet framing, the queue, acknowledgements, reset and bad packets.

#include <gtest/gtest.h>
#include <pthread.h>

#include "NetTestSupport.h"
#include "model/Cp1251.h"
#include "net/CustomTransferer.h"
#include "net/NetTexts.h"
#include "net/Packet.h"

namespace orv {
namespace {

using namespace orv::literals;
using test::Bytes;
using test::Hex;
using test::Pattern;

// Writes the value as four bytes, most significant first; for example, 3000 becomes 00 00 0B B8,
// which is what the check on the total field further down expects.
std::string BE32(std::uint32_t v) {
  return Bytes({int(v >> 24) & 0xFF, int(v >> 16) & 0xFF, int(v >> 8) & 0xFF, int(v) & 0xFF});
}

// A packet as the layout table has it.
std::string Pkt(std::uint32_t total, int flag, int kind, std::string_view piece) {
  // The packet is built as: the start byte 02, the whole message's size in four bytes, the flag,
  // the kind, the piece's length in two bytes, the piece, and the end byte 03. An empty piece
  // therefore gives 1+4+1+1+2+0+1 = 10 bytes.
  return Bytes({0x02}) + BE32(total) + Bytes({flag, kind}) + test::BE16(unsigned(piece.size())) +
         std::string(piece) + Bytes({0x03});
}

using Probe = test::Probe<>;

// An empty message leaves at once as one single packet, and ResetTransfer(true) then sends a
// second empty packet of its own.
TEST(Packets, EmptyMessagesAreTenBytes) {
  Probe p;
  p.QueueMessage(mkQuestion, {});
  p.ResetTransfer(true);
  ASSERT_EQ(p.sent.size(), 2u);
  EXPECT_EQ(Hex(p.sent[0]), "02 00 00 00 00 80 A3 00 00 03");
  EXPECT_EQ(Hex(p.sent[1]), "02 00 00 00 00 80 82 00 00 03");

  // An mkAck goes out for the first packet of a message of several.
  Probe r;
  // The total of 2000 is more than the 1014 bytes of this piece, so more pieces are due and the
  // receiver answers with an empty packet at once.
  r.ReceivePacket(Pkt(2000, 0x40, mkAnswer, Pattern(1014)));
  ASSERT_EQ(r.sent.size(), 1u);
  EXPECT_EQ(Hex(r.sent[0]), "02 00 00 00 00 80 81 00 00 03");
}

// Each case lists the packets expected for a message of the given size. For example, 3000 bytes
// split as 1014 + 1014 + 972, flagged first (0x40), middle (0x20) and last (0x10); a message that
// fits in one packet is flagged 0x80.
TEST(Packets, MessagesAreCutAt1014Bytes) {
  const struct {
    std::size_t size;
    std::vector<std::pair<int, std::size_t>> packets;  // flag, piece length
  } cases[] = {
      {0, {{0x80, 0}}},
      {1014, {{0x80, 1014}}},
      {1015, {{0x40, 1014}, {0x10, 1}}},
      {3000, {{0x40, 1014}, {0x20, 1014}, {0x10, 972}}},
      {1014 * 3, {{0x40, 1014}, {0x20, 1014}, {0x10, 1014}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    const std::string payload = Pattern(c.size);
    Probe p;
    p.QueueMessage(mkTestList, payload);
    std::size_t offset = 0;
    for (std::size_t i = 0; i < c.packets.size(); ++i) {
      // Stop-and-wait: the next packet leaves only after an acknowledgement.
      ASSERT_EQ(p.sent.size(), i + 1);
      const auto [flag, n] = c.packets[i];
      // Every packet repeats the size of the whole message in its total field, not the length of
      // its own piece.
      EXPECT_EQ(p.sent[i], Pkt(std::uint32_t(c.size), flag, mkTestList, payload.substr(offset, n)));
      offset += n;
      if (i + 1 < c.packets.size()) {
        EXPECT_EQ(p.QueuedMessages(), 1u);
        // Only this empty acknowledgement lets the next piece out; without it, sent would stay at
        // i + 1 packets.
        p.ReceivePacket(Pkt(0, 0x80, mkAck, {}));
      }
    }
    EXPECT_EQ(p.sent.size(), c.packets.size());
    EXPECT_EQ(p.QueuedMessages(), 0u);
    // SentBytes drops back to 0 once the last packet of the message has left.
    EXPECT_EQ(p.SentBytes(), 0);
  }
}

TEST(Packets, LongMessageIsAcknowledgedAndHandedOverOnce) {
  const std::string payload = Pattern(3000);
  Probe sender, receiver;
  // Packets are delivered by hand so that each step can be looked at.
  std::vector<std::string>& onWire = sender.sent;
  std::vector<std::string>& acks = receiver.sent;
  sender.QueueMessage(mkQuestion, payload);
  // onWire is a reference to sender.sent, so the loop bound grows as each acknowledgement releases
  // another packet; the loop ends only when the sender stops sending.
  for (std::size_t i = 0; i < onWire.size(); ++i) {
    receiver.ReceivePacket(onWire[i]);
    if (acks.size() > i) sender.ReceivePacket(acks[i]);
  }
  ASSERT_EQ(onWire.size(), 3u);
  for (const auto& p : onWire) EXPECT_EQ(Hex(p.substr(1, 4)), "00 00 0B B8");
  // The first and middle packets are acknowledged, but the last one is not: 3 packets bring 2
  // acks.
  EXPECT_EQ(acks.size(), 2u);
  ASSERT_EQ(receiver.handled.size(), 1u);
  EXPECT_EQ(receiver.handled[0].first, mkQuestion);
  EXPECT_EQ(receiver.handled[0].second, payload);
  // Progress is counted per packet with integer division: 1014*100/3000 = 33, 2028*100/3000 = 67,
  // then 100.
  EXPECT_EQ(sender.sendProgress, (std::vector<int>{33, 67, 100}));
  EXPECT_TRUE(sender.receiveProgress.empty()) << "acknowledgements are empty messages";
  EXPECT_EQ(receiver.receiveProgress, (std::vector<int>{33, 67, 100}));
}

TEST(Packets, FlagByteIsReadInTheOrderFirstMiddleLast) {
  const struct {
    int flag;
    TChunkPos pos;
  } cases[] = {{0x80, cpSingle}, {0x00, cpSingle}, {0x40, cpFirst},
               {0x70, cpFirst},  {0x30, cpMiddle}, {0x20, cpMiddle},
               {0x10, cpLast},   {0x9F, cpLast},   {0x0F, cpSingle}};
  // The cases fix the order in which the flag bits are tested: 0x40 first, then 0x20, then 0x10,
  // else single. So 0x70 reads as first, 0x30 as middle, 0x9F as last despite its 0x80 bit, and
  // 0x0F as single.
  for (const auto& c : cases) EXPECT_EQ(ChunkPosOfFlag(std::uint8_t(c.flag)), c.pos) << c.flag;
}

// --- The byte stream is cut by the packets' headers ---

TEST(Stream, SplitAndMergedReadsGiveTheSameMessages) {
  // mkReset then mkAnswer in one read (the client does this when the
  // test-taker interrupts), then a message of one packet split in every way.
  const std::string answer = Bytes({3}) + "x" + Bytes({0, 0, 0, 0, 5, 0, 0, 0, 9});
  const std::string stream = Pkt(0, 0x80, mkReset, {}) + Pkt(14, 0x80, mkAnswer, answer) +
                             Pkt(3, 0x80, mkLogin, Bytes({'A', 0, 0}));
  // Every cut size from 1 up is tried, so headers, end marks and the boundaries between packets
  // land in every possible spot across reads.
  for (std::size_t cut = 1; cut < stream.size(); ++cut) {
    SCOPED_TRACE(cut);
    Probe r;
    for (std::size_t i = 0; i < stream.size(); i += cut) r.ReceivePacket(stream.substr(i, cut));
    ASSERT_EQ(r.handled.size(), 3u);
    EXPECT_EQ(r.handled[0].first, mkReset);
    EXPECT_EQ(r.handled[1].first, mkAnswer);
    EXPECT_EQ(r.handled[1].second, answer);
    EXPECT_EQ(r.handled[2].second, Bytes({'A', 0, 0}));
    // None of these packets is the first of several, so the receiver sends no acknowledgement.
    EXPECT_TRUE(r.sent.empty());
    EXPECT_EQ(r.closes, 0);
  }
}

TEST(Stream, TwoTransferersExchangeMessagesOverAnyReadSizes) {
  // A full packet is 1014 + 10 = 1024 bytes, so the read sizes 1023, 1024 and 1025 straddle one
  // packet. The message sizes straddle one packet (1014) and two packets (2028).
  const std::size_t sizes[] = {0, 1, 1013, 1014, 1015, 2028, 2029, 70000};
  const std::size_t reads[] = {1, 7, 10, 1023, 1024, 1025, 4096};
  for (std::size_t readSize : reads) {
    SCOPED_TRACE(readSize);
    Probe a, b;
    test::Wire wire(a, b);
    wire.readSize = [&] { return readSize; };
    for (std::size_t i = 0; i < std::size(sizes); ++i) {
      // Both sides queue everything before pumping, so each side's long messages wait for acks
      // while the other side's packets keep arriving. The seeds i and i + 50 keep the two
      // directions' payloads apart.
      a.QueueMessage(mkQuestion, Pattern(sizes[i], unsigned(i)));
      b.QueueMessage(mkAnswer, Pattern(sizes[i], unsigned(i + 50)));
    }
    wire.Pump();
    ASSERT_EQ(a.handled.size(), std::size(sizes));
    ASSERT_EQ(b.handled.size(), std::size(sizes));
    for (std::size_t i = 0; i < std::size(sizes); ++i) {
      EXPECT_EQ(b.handled[i].second, Pattern(sizes[i], unsigned(i)));
      EXPECT_EQ(a.handled[i].second, Pattern(sizes[i], unsigned(i + 50)));
    }
    EXPECT_EQ(a.QueuedMessages() + b.QueuedMessages(), 0u);
    EXPECT_FALSE(wire.closed);
  }
}

// --- Bad packets ---

TEST(BadPackets, AreAnsweredWithTheNoticeThenTheConnectionCloses) {
  const std::string good = Pkt(1, 0x80, mkLogin, "A");
  // Several of these streams stop right after a bad header, so the fault must be found from the
  // header alone, without waiting for the bytes it announces. In the last case, the pieces add up
  // to 1014 + 7 = 1021, which is past the total of 1020.
  const struct {
    const char* what;
    std::string stream;
  } cases[] = {
      {"end mark 04", Bytes({0x02, 0, 0, 0, 0, 0x80, 0xA3, 0, 0, 0x04})},
      {"no start mark", Bytes({0x05, 0, 0, 0, 0, 0x80, 0xA3, 0, 0, 0x03})},
      {"garbage after a good packet", good + "GET / HTTP/1.0\r\n\r\n"},
      {"piece longer than 1014", Bytes({0x02, 0, 0, 0x10, 0, 0x80, 0xA3, 0x03, 0xF7})},
      {"total over the cap", Bytes({0x02, 0x7F, 0xFF, 0xFF, 0xFF, 0x40, 0xA3, 0, 1, 'x', 3})},
      {"piece longer than the total", Pkt(2, 0x80, mkLogin, "ABC")},
      {"pieces grow past the total",
       Pkt(1020, 0x40, mkLogin, Pattern(1014)) + Pkt(1020, 0x10, mkLogin, Pattern(7))},
  };
  const std::string notice = NetErrorNotice();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Probe r;
    r.Succeeded = true;
    r.ReceivePacket(c.stream);
    ASSERT_FALSE(r.sent.empty());
    // The notice leaves as one single packet whose total equals the notice's length.
    EXPECT_EQ(r.sent.back(), Pkt(std::uint32_t(notice.size()), 0x80, mkError, notice));
    EXPECT_EQ(r.closes, 1);
    // A count of packets sent before the close that matches the final count shows the notice went
    // out first.
    EXPECT_EQ(r.sentBeforeClose, r.sent.size()) << "the notice leaves before the close";
    EXPECT_FALSE(r.Succeeded);
    EXPECT_EQ(r.replySignals, 1);
    EXPECT_TRUE(r.CloseAfterSend);
    // Nothing more is read or sent once the connection is closing.
    const std::size_t sent = r.sent.size();
    // After the close starts, incoming packets and newly queued messages both produce nothing.
    r.ReceivePacket(good);
    r.QueueMessage(mkQuestion, {});
    EXPECT_EQ(r.sent.size(), sent);
    EXPECT_EQ(r.closes, 1);
  }
}

// The notice does not wait behind the unacknowledged 5000-byte message, and that message is
// dropped from the queue.
TEST(BadPackets, NoticeGoesOutEvenWhileALongMessageWaitsForAnAck) {
  Probe r;
  r.QueueMessage(mkQuestion, Pattern(5000));
  ASSERT_EQ(r.sent.size(), 1u);
  r.ReceivePacket(Bytes({0x02, 0, 0, 0, 0, 0x80, 0xA3, 0, 0, 0x04}));
  ASSERT_EQ(r.sent.size(), 2u);
  EXPECT_EQ(static_cast<std::uint8_t>(r.sent[1][6]), mkError);
  EXPECT_EQ(r.closes, 1);
  EXPECT_EQ(r.QueuedMessages(), 0u);
}

TEST(BadPackets, APacketNotYetCompleteIsWaitedFor) {
  // The header says 900 bytes follow; only 100 arrived: nothing is read past
  // them, nothing is handled, and the rest completes the packet.
  const std::string packet = Pkt(900, 0x80, mkLogin, Pattern(900));
  Probe r;
  // The 900-byte piece makes a 910-byte packet; after 110 bytes, nothing is handled until the
  // remainder arrives.
  r.ReceivePacket(packet.substr(0, 110));
  EXPECT_TRUE(r.handled.empty());
  EXPECT_TRUE(r.sent.empty());
  r.ReceivePacket(packet.substr(110));
  ASSERT_EQ(r.handled.size(), 1u);
  EXPECT_EQ(r.handled[0].second, Pattern(900));
}

TEST(ErrorNotice, IsFiveLinesJoinedByCrLf) {
  const std::string notice = NetErrorNotice();
  EXPECT_EQ(notice.substr(0, 2), "\r\n");
  EXPECT_NE(notice.substr(notice.size() - 2), "\r\n");
  std::vector<std::string> lines;
  std::size_t start = 0;
  // Each CRLF ends one line; whatever follows the last CRLF is added after the loop as the fifth
  // line.
  for (std::size_t at; (at = notice.find("\r\n", start)) != std::string::npos; start = at + 2)
    lines.push_back(notice.substr(start, at - start));
  lines.push_back(notice.substr(start));
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(
      lines[1],
      "Вы пытались договориться с программой ORV Net 2.0, но у Вас ничего не получилось ... "_w);
  EXPECT_EQ(lines[2], "Неверный пакет принятых данных, соединение будет закрыто..."_w);
  EXPECT_FALSE(lines[3].empty());
  EXPECT_FALSE(lines[4].empty());
  EXPECT_EQ(notice.find('\0'), std::string::npos);
}

// --- Reset and the replySignals of the base ---

TEST(Reset, DropsAMessageInMidTransferAndSendsNothing) {
  // Here the reset comes while a 3000-byte message has sent only its first packet. Both that
  // message and the one queued behind it are dropped.
  Probe p;
  p.QueueMessage(mkQuestion, Pattern(3000));
  p.QueueMessage(mkLogin, "queued");
  ASSERT_EQ(p.sent.size(), 1u);
  p.ResetTransfer(true);
  EXPECT_EQ(p.sent.size(), 1u);
  EXPECT_EQ(p.QueuedMessages(), 0u);
  EXPECT_EQ(p.SentBytes(), 0);
  EXPECT_EQ(p.replySignals, 1);
  // A late acknowledgement finds nothing to send.
  p.ReceivePacket(Pkt(0, 0x80, mkAck, {}));
  EXPECT_EQ(p.sent.size(), 1u);
  // The queue works again afterwards.
  p.QueueMessage(mkQuestion, {});
  EXPECT_EQ(p.sent.size(), 2u);
}

TEST(Reset, AReceivedResetOrErrorFailsTheWaitingRequest) {
  // Either kind fails the request waiting for a reply and signals once, and neither closes the
  // connection.
  for (int kind : {mkReset, mkError}) {
    Probe p;
    p.QueueMessage(mkAnswer, Pattern(2500));
    p.Succeeded = true;
    p.ReceivePacket(Pkt(0, 0x80, kind, {}));
    EXPECT_FALSE(p.Succeeded);
    EXPECT_EQ(p.replySignals, 1);
    EXPECT_EQ(p.closes, 0);
    // Only the reset drops what was still to be sent.
    EXPECT_EQ(p.QueuedMessages(), kind == mkReset ? 0u : 1u);
  }
}

TEST(Queue, AcknowledgementDoesNotWaitBehindAMessageOfOurOwn) {
  // Our long message waits for its ack; the peer's long message must still be
  // acknowledged, or both sides would wait for ever.
  Probe p;
  // 1500 bytes means two packets: 1014 go out now, and the last 486 wait for the peer's ack.
  p.QueueMessage(mkQuestion, Pattern(1500));
  p.ReceivePacket(Pkt(2000, 0x40, mkAnswer, Pattern(1014)));
  ASSERT_EQ(p.sent.size(), 2u);
  EXPECT_EQ(Hex(p.sent[1]), "02 00 00 00 00 80 81 00 00 03");
  // The peer's ack releases our second packet, flagged 0x10 as the last one.
  p.ReceivePacket(Pkt(0, 0x80, mkAck, {}));
  ASSERT_EQ(p.sent.size(), 3u);
  EXPECT_EQ(static_cast<std::uint8_t>(p.sent[2][5]), 0x10);
  EXPECT_EQ(p.QueuedMessages(), 0u);
}

// Runs `body` on a thread with a stack of `bytes`: a call chain that grows
// with the length of the queue overflows it at once.
void OnSmallStack(std::size_t bytes, void (*body)(void*), void* arg) {
  // The function and its argument are bundled so they can pass through the single void* that
  // pthread_create takes. The struct stays alive until the join below.
  struct Call {
    void (*Body)(void*);
    void* Arg;
  } call{body, arg};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, bytes);
  pthread_t thread;
  ASSERT_EQ(pthread_create(
                &thread, &attr,
                [](void* c) -> void* {
                  static_cast<Call*>(c)->Body(static_cast<Call*>(c)->Arg);
                  return nullptr;
                },
                &call),
            0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

TEST(Queue, ManyMessagesBehindAWithheldAckLeaveInALoopWhenItComes) {
  constexpr int kQueued = 20000;
  Probe p;
  // The first packet of this 1500-byte message holds the whole queue until an acknowledgement
  // comes.
  p.QueueMessage(mkTestList, Pattern(1500));  // waits for the peer's mkAck
  for (int i = 0; i < kQueued; ++i) p.QueueMessage(mkQuestion, std::string(1, '\1'));
  ASSERT_EQ(p.sent.size(), 1u);
  // Each queued message once nested three calls deeper: 20,000 of them need
  // megabytes of stack, the 1 MiB here holds a loop.
  OnSmallStack(
      1024 * 1024,
      [](void* probe) { static_cast<Probe*>(probe)->ReceivePacket(Pkt(0, 0x80, mkAck, {})); }, &p);
  // The sent packets are the first packet of the long message, its last one, then each of the
  // 20,000 one-byte messages.
  ASSERT_EQ(p.sent.size(), 2u + kQueued);
  EXPECT_EQ(static_cast<std::uint8_t>(p.sent[1][5]), 0x10);
  // The last queued message is a single packet with a total of 1 and a piece of one byte, 01.
  EXPECT_EQ(Hex(p.sent.back()), "02 00 00 00 01 80 A3 00 01 01 03");
  EXPECT_EQ(p.QueuedMessages(), 0u);
  EXPECT_EQ(p.SentBytes(), 0);
}

// Input received while held is buffered rather than dropped, and it is handled in arrival order
// once released.
TEST(Input, HeldInputIsKeptAndTakenWhenReleased) {
  Probe p;
  p.HoldInput(true);
  p.ReceivePacket(Pkt(0, 0x80, mkQuestion, {}) + Pkt(1, 0x80, mkLogin, "x"));
  EXPECT_TRUE(p.handled.empty());
  p.HoldInput(false);
  ASSERT_EQ(p.handled.size(), 2u);
  EXPECT_EQ(p.handled[0].first, mkQuestion);
  EXPECT_EQ(p.handled[1].first, mkLogin);
}

TEST(Input, AMessageLargerThanAcceptedIsABadPacket) {
  Probe p;
  // The cap includes its own value: a total of 2000 is accepted, and 2001 is a bad packet.
  p.SetMaxIncoming(2000);
  p.ReceivePacket(Pkt(2000, 0x40, mkLogin, Pattern(1014)));
  EXPECT_EQ(p.closes, 0);
  p.ReceivePacket(Pkt(2001, 0x40, mkLogin, Pattern(1014)));
  EXPECT_EQ(p.closes, 1);
  ASSERT_FALSE(p.sent.empty());
  EXPECT_EQ(static_cast<std::uint8_t>(p.sent.back()[6]), mkError);
}

TEST(WorkDir, GetsATrailingSeparator) {
  Probe p;
  // A separator is added only when the path lacks one, so a path that already ends in '/' is left
  // as it is.
  p.SetWorkDir("/tmp/x");
  EXPECT_EQ(p.WorkDir, "/tmp/x/");
  p.SetWorkDir("/tmp/y/");
  EXPECT_EQ(p.WorkDir, "/tmp/y/");
}

}  // namespace
}  // namespace orv
