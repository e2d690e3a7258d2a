#pragma once
// Values shared by both ends of the network dialogue: message kinds, packet
// positions, the offered tests and the display options the server hands out.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace orv {

// The kind byte of a message. The three from 128 serve the transfer itself and
// get no reply; each request from 160 gets one reply of its own kind.
enum TMessageKind : std::uint8_t {
  mkError = 128,
  mkAck = 129,
  mkReset = 130,
  mkTestList = 160,
  mkLogin = 161,
  mkChooseTest = 162,
  mkQuestion = 163,
  mkAnswer = 164,
};

// Where a packet stands in its message.
enum TChunkPos : std::uint8_t { cpSingle = 0, cpFirst = 1, cpMiddle = 2, cpLast = 3 };

// Packet framing: start mark, total length (4), position flag, kind, piece
// length (2), the piece, end mark.
inline constexpr std::uint8_t kStartMark = 0x02;
inline constexpr std::uint8_t kEndMark = 0x03;
inline constexpr std::size_t kPacketHeaderSize = 9;
inline constexpr std::size_t kPacketOverhead = 10;
inline constexpr std::size_t kMaxPiece = 1014;
inline constexpr std::size_t kMaxPacket = kMaxPiece + kPacketOverhead;  // 1024

// The largest message either side accepts. A question block holds at most
// 64 KiB of question text and 255 answers of up to 64 KiB each (about 16.8 MB
// of text) plus its attachment files; 128 MiB leaves room for a video clip of
// more than 100 MB with the largest texts. A peer that announces more is
// treated as sending a bad packet, and a received message never grows past
// the total it announced, so no peer can make the other allocate without bound.
inline constexpr std::uint32_t kMaxMessageSize = 128u * 1024u * 1024u;

// One test the server offers. The client receives only Caption and Comment.
struct TAvailableTest {
  std::string Caption;   // title of the test
  std::string Comment;   // its comment, line breaks as CR LF
  std::string FileName;  // full path of the test archive on the server
  std::string Password;  // the test's own password, empty when none

  friend bool operator==(const TAvailableTest&, const TAvailableTest&) = default;
};
using TAvailableTests = std::vector<TAvailableTest>;

// The offered tests and the display options of the testing window.
struct TNetSettings {
  TAvailableTests Tests;
  std::string LogoAdditionField;
  std::int32_t QuestFontSize = 0;
  std::int32_t AnswerFontSize = 0;
  std::int32_t BonusSystem = 0;
  std::int32_t AnimateSpeed = 0;
  bool ShowPreMark = false;
  std::int32_t BackColor = 0;

  friend bool operator==(const TNetSettings&, const TNetSettings&) = default;
};

}  // namespace orv
