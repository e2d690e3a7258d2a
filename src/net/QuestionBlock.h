#pragma once
// The question block of the mkQuestion reply: the question's bytes in the
// question file layout, then one item (size as Int32, then the bytes) for each
// attachment named in it, the question's first, then each answer's in order.

#include <string>
#include <string_view>
#include <vector>

#include "model/TestTypes.h"
#include "net/Payload.h"

namespace orv {

// An attachment name from the network is used only when it is a bare file
// name: not empty, at most 12 characters, no path separator of either kind,
// no "..", no zero byte.
bool IsBareAttachName(std::string_view name);

// A question block taken apart without touching any file: the question with
// its AttachFile fields as they travelled, and the data of each attachment.
struct TQuestionBlock {
  TTestQuestion Question;
  // One entry per attachment in block order (question first, then answers).
  // Owner: -1 the question, otherwise the answer's index.
  struct Item {
    int Owner = -1;
    std::string_view Data;  // points into the payload
  };
  std::vector<Item> Attachments;
};

// Reads the question bytes and one attachment item for every AttachFile that
// is not "NONONONO.NON". Fails when the question bytes are cut short or an
// item's size is negative or larger than the bytes left; an item missing at
// the end of the block (fewer than 4 bytes left) is an empty attachment, as
// the server leaves out the item of a file it does not have. An attachment whose
// name is not a bare file name has its item consumed and its AttachFile set
// to "NONONONO.NON", so nothing later is misread and nothing is written under
// that name.
bool ParseQuestionBlock(TPayload& payload, TQuestionBlock& block);

// The bytes of a question as the question block starts (the question file
// layout), with each attachment reduced to its bare name. Attachments listed
// in `dropAttach` (-1 the question, i the answer i) travel as "NONONONO.NON".
bool EncodeQuestionHeader(const TTestQuestion& q, const std::vector<int>& dropAttach,
                          std::string& out);

}  // namespace orv
