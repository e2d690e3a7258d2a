#pragma once
// Small records of the testing session shared by the engine, the answer
// judging and the windows: slots of the question list, outcomes of a question,
// the list modes of the answers window, and text formatting.

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "model/TestTypes.h"

namespace orv {

// State of one place of the attempt's question list.
enum TQuestState : std::uint8_t {
  qsNew = 0,       // not asked yet
  qsAnswered = 1,  // answered, or its time ran out
  qsSkipped = 2,   // skipped, to be asked again
  // The archive could not give the question: it is passed over without being
  // asked or judged, and does not count as answered.
  qsUnreadable = 3,
};

struct TQuestSlot {
  std::int32_t QuestIndex = -1;  // 0-based index of the question in the test
  TQuestState State = qsNew;

  friend bool operator==(const TQuestSlot&, const TQuestSlot&) = default;
};

// Outcome of asking one question. The numbers 1 to 5 travel on the wire.
enum TAskResult : std::uint8_t {
  arNone = 0,
  arAnswered = 1,
  arSkipped = 2,
  arInterrupted = 3,
  arQuestTimeOut = 4,
  arTestTimeOut = 5,
  arDisconnected = 6,
};

// A typed-answer key kept by the answers window for judging.
struct TSavedAnswer {
  std::string Text;        // synonyms separated by the byte 0xA6
  std::int32_t Prior = 0;  // signed

  friend bool operator==(const TSavedAnswer&, const TSavedAnswer&) = default;
};

// Mode of the answer list, chosen from the question kind.
enum TListMode : std::uint8_t {
  lmSingle = 0,    // qtSingle: one panel is clicked
  lmMultiple = 1,  // qtMultiple: panels are clicked on and off
  lmSequence = 2,  // qtSequence: panels are dragged into order
  lmInput = 3,     // qtInput: the answer is typed, no panels
};

// qtSingle -> 0, qtMultiple -> 1, qtSequence -> 2, qtInput -> 3; an unknown
// kind is treated as one choice.
TListMode ListModeOf(std::uint8_t questType);

// printf-style formatting of the session's texts (%s takes a std::string_view
// or a std::string, %d an int).
namespace detail {
inline const char* FormatArg(const std::string& s) {
  return s.c_str();
}
inline int FormatArg(int v) {
  return v;
}
inline long long FormatArg(long long v) {
  return v;
}
}  // namespace detail

template <typename... Args>
std::string FormatText(std::string_view format, const Args&... args) {
  const std::string fmt(format);
  const int n = std::snprintf(nullptr, 0, fmt.c_str(), detail::FormatArg(args)...);
  if (n <= 0) return {};
  std::string out(static_cast<std::size_t>(n) + 1, '\0');
  std::snprintf(out.data(), out.size(), fmt.c_str(), detail::FormatArg(args)...);
  out.resize(static_cast<std::size_t>(n));
  return out;
}

}  // namespace orv
