#pragma once
// The common dialogs library (libFacets.so): the functions the programs bind
// by name, with C linkage, and the records they exchange.
//
// The library shows Qt windows: the calling program must have made its
// QApplication first. Without one every function does nothing and answers
// false (EnterPass, ShowOptions) or null (CreateOptionsForm).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

#include "model/TestTypes.h"

#if defined(ORV_FACETS_BUILD)
#define ORV_FACETS_API __attribute__((visibility("default")))
#else
#define ORV_FACETS_API
#endif

namespace orv {

// A length byte and at most 255 Windows-1251 bytes (not zero-terminated).
struct TShortString {
  std::uint8_t Length = 0;
  char Text[255] = {};
};

// The text as a short string, cut at 255 bytes.
inline TShortString MakeShortString(std::string_view cp1251) {
  TShortString s;
  s.Length = static_cast<std::uint8_t>(cp1251.size() < 255 ? cp1251.size() : 255);
  std::memcpy(s.Text, cp1251.data(), s.Length);
  return s;
}

// The record exchanged with the options dialog. Strings are zero-terminated
// Windows-1251 texts: on input the caller's, on output the dialog's, valid
// until FreeOptionsForm. Booleans in 32-bit slots hold 0 or 1.
struct TOptionsData {
  std::int32_t PackLevel;
  std::int32_t CheckErrors;  // not shown by the dialog; handed back unchanged
  const char* LogoAdditionField;
  std::int32_t QuestFontSize;
  std::int32_t AnswerFontSize;
  std::int32_t BackColor;  // 0x00BBGGRR
  std::uint8_t AnimateSpeed;
  bool ShowPreMark;
  const char* TestDir;
  const char* TmpDir;
  const char* StatisticFile;
  const char* Unlock;
  std::int32_t BonusSystem;
  std::int32_t UseGlobalSettings;
  TTestSettings TestSettings;
};

static_assert(std::is_standard_layout_v<TTestSettings> && std::is_standard_layout_v<TOptionsData>,
              "the records cross a library boundary");
static_assert(sizeof(TTestSettings) == 24 && offsetof(TTestSettings, QuestsCount) == 8 &&
                  offsetof(TTestSettings, ShowRightAnswer) == 16,
              "TTestSettings is part of the library's interface: its layout is fixed");

extern "C" {

// Creates the logo unless it exists, arms its closing count with the seconds
// and shows it.
ORV_FACETS_API void ShowLogo(std::int32_t seconds);
// Puts the text into the logo's hint line and paints it. Without a logo it
// does nothing.
ORV_FACETS_API void ShowLogoHint(const TShortString* text);
// Lets the logo close: at the next tick that finds its count run out, or at
// once when it has been shown for a tick already. Without a logo it does
// nothing.
ORV_FACETS_API void HideLogo();
// True at once for an empty password; otherwise asks for the administrator
// password until it is typed exactly (true) or the prompt is cancelled (false).
ORV_FACETS_API bool EnterPass(const TShortString* password);
// The options dialog, made unless it exists.
ORV_FACETS_API void* CreateOptionsForm();
// Shows the options modal on the record; on "ОК" stores the edited options
// into it and gives true, otherwise leaves it unchanged and gives false.
ORV_FACETS_API bool ShowOptions(TOptionsData* data);
// Frees the options dialog; the strings it handed back become invalid.
ORV_FACETS_API void FreeOptionsForm();
// Shows the about box modal with the program name (zero-terminated
// Windows-1251; null or empty keeps the application's title).
ORV_FACETS_API void ShowAbout(const char* programName);

}  // extern "C"

}  // namespace orv
