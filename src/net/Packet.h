#pragma once
// One packet of a message: start mark, the message's total length, the
// position flag, the kind, the piece's length N, the piece, end mark
// (N + 10 bytes, at most 1024).

#include <cstdint>
#include <string>
#include <string_view>

#include "net/NetTypes.h"

namespace orv {

// The flag byte written for a position: 0x80, 0x40, 0x20, 0x10.
std::uint8_t ChunkPosFlag(TChunkPos pos);
// A flag byte read back: 0x40, 0x20, 0x10 tested in that order; a byte with
// none of them is cpSingle.
TChunkPos ChunkPosOfFlag(std::uint8_t flag);

std::string BuildPacket(std::uint32_t total, TChunkPos pos, std::uint8_t kind,
                        std::string_view piece);

struct TPacketHeader {
  std::uint32_t Total = 0;
  TChunkPos Pos = cpSingle;
  std::uint8_t Kind = 0;
  std::uint16_t Length = 0;  // N
};

// The header of the packet at the start of `bytes`, which must hold at least
// the 9 header bytes.
TPacketHeader ParsePacketHeader(std::string_view bytes);

// What the start of a received byte stream holds.
enum class TCutResult {
  NeedMore,  // a packet has begun but not all of it has arrived
  Packet,    // a whole, well-formed packet of `length` bytes
  Bad,       // not a packet: wrong marks, a piece over 1014 bytes, a total over the cap
};
// Looks at the start of `stream` (never past its end); `length` is set with Packet.
TCutResult CutPacket(std::string_view stream, std::size_t& length);

}  // namespace orv
