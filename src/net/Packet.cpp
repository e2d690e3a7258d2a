/*
 * Frames and unframes the packets of a message. BuildPacket writes the header, piece and end mark,
 * with the total and the piece length big-endian; ParsePacketHeader reads the same layout back.
 * CutPacket checks the marks and limits before a receiver takes a packet off its buffer. The
 * position flags are mapped in both directions.
 */
#include "net/Packet.h"

namespace orv {

std::uint8_t ChunkPosFlag(TChunkPos pos) {
  switch (pos) {
    case cpFirst: return 0x40;
    case cpMiddle: return 0x20;
    case cpLast: return 0x10;
    case cpSingle: break;
  }
  // cpSingle, and any value outside the enum, is written as 0x80.
  return 0x80;
}

TChunkPos ChunkPosOfFlag(std::uint8_t flag) {
  // Bits are tested in this order, so 0x60 reads as cpFirst; 0x80 or 0 reads as cpSingle.
  if (flag & 0x40) return cpFirst;
  if (flag & 0x20) return cpMiddle;
  if (flag & 0x10) return cpLast;
  return cpSingle;
}

std::string BuildPacket(std::uint32_t total, TChunkPos pos, std::uint8_t kind,
                        std::string_view piece) {
  std::string p;
  p.reserve(piece.size() + kPacketOverhead);
  p += static_cast<char>(kStartMark);
  p += static_cast<char>(total >> 24);
  p += static_cast<char>(total >> 16);
  p += static_cast<char>(total >> 8);
  p += static_cast<char>(total);
  p += static_cast<char>(ChunkPosFlag(pos));
  p += static_cast<char>(kind);
  // Only the low 16 bits of the piece size are written; CutPacket rejects any length over 1014.
  p += static_cast<char>(piece.size() >> 8);
  p += static_cast<char>(piece.size());
  p += piece;
  p += static_cast<char>(kEndMark);
  return p;
}

TPacketHeader ParsePacketHeader(std::string_view b) {
  auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(b[i]); };
  TPacketHeader h;
  h.Total = (std::uint32_t{byte(1)} << 24) | (std::uint32_t{byte(2)} << 16) |
            (std::uint32_t{byte(3)} << 8) | byte(4);
  h.Pos = ChunkPosOfFlag(byte(5));
  h.Kind = byte(6);
  h.Length = static_cast<std::uint16_t>((byte(7) << 8) | byte(8));
  return h;
}

TCutResult CutPacket(std::string_view stream, std::size_t& length) {
  if (stream.empty()) return TCutResult::NeedMore;
  if (static_cast<std::uint8_t>(stream[0]) != kStartMark) return TCutResult::Bad;
  if (stream.size() < kPacketHeaderSize) return TCutResult::NeedMore;
  const TPacketHeader h = ParsePacketHeader(stream);
  // The limits are checked before the length is used: Length 1014 gives the largest packet, 1024
  // bytes.
  if (h.Length > kMaxPiece || h.Total > kMaxMessageSize) return TCutResult::Bad;
  const std::size_t size = h.Length + kPacketOverhead;
  if (stream.size() < size) return TCutResult::NeedMore;
  // The end mark is checked at the last byte: Length 5 gives a 15-byte packet, with its end mark
  // at index 14.
  if (static_cast<std::uint8_t>(stream[size - 1]) != kEndMark) return TCutResult::Bad;
  length = size;
  return TCutResult::Packet;
}

}  // namespace orv
