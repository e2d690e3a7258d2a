#pragma once
// What a client and a server that both know it add to three messages, so
// that an attempt taken over after a dropped connection goes on exactly
// where it stood: the client's own counting (the mark's unrounded sums, the
// skips, the clocks, its log) travels with the documented fields. The added
// bytes always follow the fields a peer of the documented layouts reads, and
// its readers stop there; the one reply whose fields change (the choice that
// continues an attempt) is sent so only to a client that asked for it.
// docs/network-resume.md describes the bytes.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "net/Payload.h"

namespace orv {

// Marks the added bytes in every message that carries them.
inline constexpr std::string_view kResumeTag = "RSM1";

// The longest mkAnswer request that carries a tally: a server takes requests
// of up to 64 KiB, and a report must never grow past that by its tally.
inline constexpr std::size_t kResumeReportLimit = 60u * 1024u;

// Reads the tag when the next bytes are it; otherwise reads nothing.
bool ReadResumeTag(TPayload& payload);

// The sum of score x bonus x priority (an extended float) as 13 bytes that
// give back the same value: a sign byte, the binary exponent and the 64-bit
// significand as two Int32.
void AppendScoreSum(std::string& out, long double value);
long double ReadScoreSum(TPayload& payload);

// mkChooseTest request of a client that can go on with a held attempt: the
// index, then the tag.
std::string EncodeChooseTestWithResume(std::int32_t index);

// Added to the mkChooseTest reply (after the 20 bytes of the settings as
// they were when the attempt began) when the choice continues a held
// attempt: where the attempt stood when its connection dropped.
struct TResumeBlock {
  std::int32_t Answered = 0;  // questions answered (or timed out)
  std::int32_t Mark = 0;
  std::int32_t PrioritySurplus = 0;
  long double ScoreSum = 0;
  std::int32_t SkipsLeft = -1;         // -1: unlimited
  std::int32_t ElapsedSeconds = 0;     // the attempt's duration so far
  std::int32_t LimitSecondsLeft = -1;  // the whole test's limit; -1: none
  // The question that was open, asked first: seconds left of its own limit
  // (-1: none was open, or its whole limit).
  std::int32_t QuestionSecondsLeft = -1;
  std::int32_t BreakSeconds = 0;  // the length of the break
  bool BreakCounts = false;       // the break counts in the time
  std::string Log;                // the client's attempt log so far

  friend bool operator==(const TResumeBlock&, const TResumeBlock&) = default;
};
void AppendResumeBlock(std::string& out, const TResumeBlock& block);
// After the settings; nothing when the tag is not there.
std::optional<TResumeBlock> ReadResumeBlock(TPayload& payload);

// Added to an mkAnswer request: the client's running sums after this
// outcome and the lines its log gained since its previous report.
struct TAnswerTally {
  long double ScoreSum = 0;
  std::int32_t PrioritySurplus = 0;
  std::string LogAdded;

  friend bool operator==(const TAnswerTally&, const TAnswerTally&) = default;
};
void AppendAnswerTally(std::string& out, const TAnswerTally& tally);
// After the four documented fields; nothing when the tag is not there.
std::optional<TAnswerTally> ReadAnswerTally(TPayload& payload);

}  // namespace orv
