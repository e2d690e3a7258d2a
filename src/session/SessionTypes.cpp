/*
 * Maps a question-kind byte to the answer list's mode; any unrecognised kind falls back to one
 * choice.
 */
#include "session/SessionTypes.h"

namespace orv {

TListMode ListModeOf(std::uint8_t questType) {
  switch (questType) {
    case qtMultiple: return lmMultiple;
    case qtSequence: return lmSequence;
    case qtInput: return lmInput;
    default: return lmSingle;
  }
}

}  // namespace orv
