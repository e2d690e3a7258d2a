// Stand-in until the attachment panel is written: no attachments.
#include "editor/AttachPanel.h"

namespace orv {

TfrAttaches::TfrAttaches(QWidget* parent) : QWidget(parent) {}
TfrAttaches::~TfrAttaches() = default;
void TfrAttaches::SetWorkFolder(const std::string&) {}
void TfrAttaches::SetAnswerCount(int) {}
void TfrAttaches::AllowAnswerAttachments(bool) {}
void TfrAttaches::SetQuestionAttachment(const std::string&, const TAttachParams&) {}
void TfrAttaches::SetAnswerAttachment(int, const std::string&, const TAttachParams&) {}
bool TfrAttaches::QuestionAttachment(bool, TAttachValue& value, std::string&) {
  value = {std::string(kNoAttachFile), {}};
  return true;
}
bool TfrAttaches::AnswerAttachment(int, bool, TAttachValue& value, std::string&) {
  value = {std::string(kNoAttachFile), {}};
  return true;
}
void TfrAttaches::Clear() {}
void TfrAttaches::StopMedia() {}

}  // namespace orv
