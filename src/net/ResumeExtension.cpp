/*
 * Writes and reads the additions that start with kResumeTag. Each Append writes the tag first.
 * Each Read first calls ReadResumeTag and returns nullopt without reading anything when the tag is
 * absent, so a message without the additions decodes to no block. Score sums are split by frexp
 * into a sign, an exponent and a 64-bit significand, and ldexp puts them back together, so the
 * extended value returns unchanged.
 */
#include "net/ResumeExtension.h"

#include <cmath>

namespace orv {

bool ReadResumeTag(TPayload& payload) {
  if (payload.Remaining() < kResumeTag.size()) return false;
  // The bytes are compared before they are consumed, so a mismatch leaves the read position where
  // it was.
  if (std::string_view(payload.Data()).substr(payload.Position(), kResumeTag.size()) != kResumeTag)
    return false;
  std::string_view skipped;
  return payload.ReadBytes(kResumeTag.size(), skipped);
}

void AppendScoreSum(std::string& out, long double value) {
  int exponent = 0;
  std::uint64_t significand = 0;
  const bool negative = std::signbit(value);
  // For zero, infinity or NaN, the exponent and significand stay 0, and ReadScoreSum turns that
  // back into 0.
  if (std::isfinite(value) && value != 0) {
    // |value| = m * 2^exponent with m in [0.5, 1): m * 2^64 is a whole
    // number below 2^64 that holds every bit of an 80-bit extended float.
    const long double m = std::frexp(std::fabs(value), &exponent);
    // For example, 3 gives m = 0.75 and exponent 2, so the significand is 0xC000000000000000.
    significand = static_cast<std::uint64_t>(std::ldexp(m, 64));
  }
  AppendByte(out, negative ? 1 : 0);
  AppendInt32(out, exponent);
  // The high half is written first. Each half passes through uint32 so that its bit pattern
  // survives the signed writer.
  AppendInt32(out, static_cast<std::int32_t>(static_cast<std::uint32_t>(significand >> 32)));
  AppendInt32(out, static_cast<std::int32_t>(static_cast<std::uint32_t>(significand)));
}

long double ReadScoreSum(TPayload& payload) {
  const bool negative = payload.ReadByte() != 0;
  const std::int32_t exponent = payload.ReadInt32();
  const auto high = static_cast<std::uint32_t>(payload.ReadInt32());
  const auto low = static_cast<std::uint32_t>(payload.ReadInt32());
  const std::uint64_t significand = (static_cast<std::uint64_t>(high) << 32) | low;
  // An exponent no sum of marks reaches is taken as no sum at all.
  if (significand == 0 || exponent < -16000 || exponent > 16000) return 0;
  // Subtracting 64 undoes the scaling by 2^64: 0xC000000000000000 × 2^(2−64) = 3.
  const long double magnitude = std::ldexp(static_cast<long double>(significand), exponent - 64);
  return negative ? -magnitude : magnitude;
}

std::string EncodeChooseTestWithResume(std::int32_t index) {
  std::string out = EncodeChooseTest(index);
  // The tag follows the 4-byte index, so a reader that takes only the index stops before it.
  out += kResumeTag;
  return out;
}

void AppendResumeBlock(std::string& out, const TResumeBlock& b) {
  out += kResumeTag;
  AppendInt32(out, b.Answered);
  AppendInt32(out, b.Mark);
  AppendInt32(out, b.PrioritySurplus);
  AppendScoreSum(out, b.ScoreSum);
  AppendInt32(out, b.SkipsLeft);
  AppendInt32(out, b.ElapsedSeconds);
  AppendInt32(out, b.LimitSecondsLeft);
  AppendInt32(out, b.QuestionSecondsLeft);
  AppendInt32(out, b.BreakSeconds);
  AppendBool(out, b.BreakCounts);
  AppendZString(out, b.Log);
}

std::optional<TResumeBlock> ReadResumeBlock(TPayload& p) {
  // A block cut short after the tag reads 0 for every missing field, so SkipsLeft becomes 0 rather
  // than its default of -1.
  if (!ReadResumeTag(p)) return std::nullopt;
  TResumeBlock b;
  b.Answered = p.ReadInt32();
  b.Mark = p.ReadInt32();
  b.PrioritySurplus = p.ReadInt32();
  b.ScoreSum = ReadScoreSum(p);
  b.SkipsLeft = p.ReadInt32();
  b.ElapsedSeconds = p.ReadInt32();
  b.LimitSecondsLeft = p.ReadInt32();
  b.QuestionSecondsLeft = p.ReadInt32();
  b.BreakSeconds = p.ReadInt32();
  b.BreakCounts = p.ReadByte() != 0;
  b.Log = p.ReadZString();
  return b;
}

void AppendAnswerTally(std::string& out, const TAnswerTally& t) {
  out += kResumeTag;
  AppendScoreSum(out, t.ScoreSum);
  AppendInt32(out, t.PrioritySurplus);
  AppendZString(out, t.LogAdded);
}

std::optional<TAnswerTally> ReadAnswerTally(TPayload& p) {
  // The tally is read only after DecodeAnswer has consumed the four documented fields. Otherwise
  // the tag check would look at the wrong bytes.
  if (!ReadResumeTag(p)) return std::nullopt;
  TAnswerTally t;
  t.ScoreSum = ReadScoreSum(p);
  t.PrioritySurplus = p.ReadInt32();
  t.LogAdded = p.ReadZString();
  return t;
}

}  // namespace orv
