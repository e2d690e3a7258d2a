#pragma once
// The login window's logic and the dialogs of the main cycle, as the main
// cycle sees them.

#include <string>

#include "session/SessionViews.h"

namespace orv {

// Checks the two typed values ("ОК" or Enter). The texts are checked after
// NormalizeSpaces; an empty one is refused with a message naming its caption
// (the full name first). True when the window may close with "ОК".
bool CheckLogin(const std::string& fio, const std::string& otherInfo, const std::string& fioCaption,
                const std::string& otherInfoCaption, TMessageBox& messages);

// The login window.
class TLoginDialog {
 public:
  virtual ~TLoginDialog() = default;
  // Shows the window modal (additional field's caption set first); true with "ОК".
  virtual bool ExecuteLogin() = 0;
  virtual void ClearLogin() = 0;
  virtual std::string GetFIO() = 0;        // as typed
  virtual std::string GetOtherInfo() = 0;  // as typed
  virtual std::string FIOCaption() = 0;
  virtual std::string OtherInfoCaption() = 0;
};

// The test choice window.
class TChooseTestDialog {
 public:
  virtual ~TChooseTestDialog() = default;
  // Modal; true when closed with "Старт".
  virtual bool ExecuteChoice() = 0;
  // The file name of the selected entry; empty when none is selected.
  virtual std::string SelectedTest() = 0;
};

}  // namespace orv
