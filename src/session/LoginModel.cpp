/*
 * Validates the login window's two typed fields before the window may close.
 */
#include "session/LoginModel.h"

#include "model/UtilsUnit.h"
#include "session/SessionTexts.h"
#include "session/SessionTypes.h"

namespace orv {

bool CheckLogin(const std::string& fio, const std::string& otherInfo, const std::string& fioCaption,
                const std::string& otherInfoCaption, TMessageBox& messages) {
  namespace t = session_texts;
  const std::pair<const std::string*, const std::string*> fields[] = {
      {&fio, &fioCaption}, {&otherInfo, &otherInfoCaption}};
  // Fields are checked in order, so only the first empty one is reported; a value made only of
  // spaces counts as empty once normalized.
  for (const auto& [value, caption] : fields)
    if (NormalizeSpaces(*value).empty()) {
      messages.Show(FormatText(t::kFieldEmpty, *caption), std::string(t::kFieldEmptyCaption),
                    TMsgIcon::Error, TMsgButtons::Ok);
      return false;
    }
  return true;
}

}  // namespace orv
