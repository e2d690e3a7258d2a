#include "net/QuestionBlock.h"

#include <algorithm>

#include "model/ModelRanges.h"
#include "model/QuestionFile.h"
#include "model/UtilsUnit.h"

namespace orv {

bool IsBareAttachName(std::string_view name) {
  return IsBareFileName(name, {.MaxLength = 12, .RefuseColon = false, .RefuseDoubleDot = true});
}

namespace {

// The length of the question bytes of a question the reader filled.
std::size_t QuestionBytesLength(const TTestQuestion& q) {
  std::size_t n = kQuestionHeaderSize + q.Text.size();
  for (const TTestAnswer& a : q.Answers) n += kAnswerHeaderSize + a.Text.size();
  return n;
}

// The name after the last folder separator of either kind.
std::string BareName(std::string_view path) {
  const std::size_t slash = path.find_last_of("/\\");
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

bool HasAttach(std::string_view attachFile) {
  return attachFile != kNoAttachFile;
}

// Takes one attachment item (size, then the bytes) for an attachment that is
// named in the question. A name that is not a bare file name loses its
// attachment, but its item is still taken so that what follows stays aligned.
bool TakeItem(TPayload& p, int owner, std::string& attachFile, TAttachType& type,
              std::vector<TQuestionBlock::Item>& items) {
  if (!HasAttach(attachFile)) return true;
  // The server leaves out the item of a file it does not have. At the end of
  // the block that reads as a size of 0 (fewer than 4 bytes give 0 and are
  // left), so the attachment is an empty one and the question still counts.
  const std::int32_t size = p.ReadInt32();
  std::string_view data;
  if (size < 0 || !p.ReadBytes(static_cast<std::size_t>(size), data)) return false;
  if (IsBareAttachName(attachFile)) {
    items.push_back({owner, data});
  } else {
    attachFile = std::string(kNoAttachFile);
    type = atNone;
  }
  return true;
}

}  // namespace

bool ParseQuestionBlock(TPayload& p, TQuestionBlock& block) {
  block = TQuestionBlock{};
  TTestQuestion& q = block.Question;
  const std::string_view rest = std::string_view(p.Data()).substr(p.Position());
  // A question the model does not know (from a server that is not one of
  // ours) is refused like a cut one.
  if (!ReadQuestionBytes(rest, q) || !QuestionRangeFaults(q).empty()) return false;
  std::string_view skipped;
  if (!p.ReadBytes(QuestionBytesLength(q), skipped)) return false;
  if (!TakeItem(p, -1, q.AttachFile, q.AttachType, block.Attachments)) return false;
  for (std::size_t i = 0; i < q.Answers.size(); ++i) {
    TTestAnswer& a = q.Answers[i];
    if (!TakeItem(p, static_cast<int>(i), a.AttachFile, a.AttachType, block.Attachments))
      return false;
  }
  return true;
}

bool EncodeQuestionHeader(const TTestQuestion& q, const std::vector<int>& dropAttach,
                          std::string& out) {
  auto travelling = [&](int owner, const std::string& attachFile) {
    if (!HasAttach(attachFile) ||
        std::find(dropAttach.begin(), dropAttach.end(), owner) != dropAttach.end())
      return std::string(kNoAttachFile);
    return BareName(attachFile);
  };
  TTestQuestion copy = q;
  copy.AttachFile = travelling(-1, q.AttachFile);
  for (std::size_t i = 0; i < copy.Answers.size(); ++i)
    copy.Answers[i].AttachFile = travelling(static_cast<int>(i), q.Answers[i].AttachFile);
  return WriteQuestionBytes(copy, out);
}

}  // namespace orv
