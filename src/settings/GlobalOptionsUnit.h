#pragma once
// The options every program of the suite shares, kept in entry 1 of the
// options archive ("ORVNet.cin" in the suite folder), and the installation
// identifier ProgID kept in entry 2.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "model/TestTypes.h"

namespace orv {

struct TGlobalOptions {
  // "Editor"
  std::int32_t DefPackLevel = 6;
  std::uint8_t ViewStyle = 0;
  std::int32_t SortColumnIndex = 0;
  bool SortByIncrease = true;
  bool pnlInfoVisible = true;
  bool StatusBarVisible = true;
  bool ToolBarMain = true;
  bool ToolBarService = true;
  bool ToolBarHelp = true;
  bool CheckErrors = true;
  std::uint8_t DefAnswersCount = 2;
  std::uint8_t DefQuestType = 0;
  std::uint8_t DefQuestPriority = 1;
  std::uint16_t DefQuestTime = 0;
  bool DefExportIsToExcel = true;
  bool EditNow = true;  // not stored: the editor's choice for this run
  // "Kestrel"
  std::string LogoAdditionField;  // set by the constructor (Windows-1251)
  std::int32_t QuestFontSize = 14;
  std::int32_t AnswerFontSize = 12;
  std::uint8_t AnimateSpeed = 20;
  bool ShowPreMark = true;
  std::int32_t BackColor = 0;
  // "Statistic"
  std::int32_t SortColIndexSt = 0;
  bool PrintTableDefault = true;
  bool PrintFIO = true;
  bool PrintOtherInf = true;
  bool PrintTestName = true;
  bool PrintDateOfTest = true;
  bool PrintTimeOfTest = true;
  bool PrintBonusSys = true;
  bool PrintMark = true;
  bool PrintInterrupt = true;
  bool PrintHostName = true;
  bool PrintLogOfTest = true;
  // "TestSettings"
  TTestSettings TestSettings;
  // "Common"
  std::string TmpDir;   // with trailing separator after loading
  std::string TestDir;  // with trailing separator after loading
  bool UseGlobalSettings = true;
  std::int32_t BonusSystem = 500;
  std::string StatisticFile;  // relative to the suite folder unless absolute
  std::string Unlock;         // administrator password (Windows-1251)
  // "Recovery": what happens to an attempt the program or the link lost.
  bool AllowResume = true;              // a broken attempt may be continued
  bool BreakTimeCounts = false;         // the time of a break counts against the limits
  std::int32_t DropGraceSeconds = 300;  // a dropped network attempt is kept this long (0: not)

  // Defaults; TmpDir and TestDir stay empty until LoadOptions fills them.
  TGlobalOptions();
};

// One stored option: section, key and where it lives in the record. The
// member's type is the width the stored integer is narrowed to.
using TOptionRef = std::variant<std::int32_t TGlobalOptions::*, std::uint8_t TGlobalOptions::*,
                                std::uint16_t TGlobalOptions::*, bool TGlobalOptions::*,
                                std::string TGlobalOptions::*, std::int32_t TTestSettings::*,
                                bool TTestSettings::*>;

struct TOptionField {
  std::string_view Section;
  std::string_view Key;
  TOptionRef Ref;
};

// Every stored option in record order (EditNow is not stored).
std::span<const TOptionField> OptionFields();

// The field with this section (case ignored) and key (case ignored); with an
// empty section, the one field of that key. nullptr when there is none.
const TOptionField* FindOptionField(std::string_view section, std::string_view key);

// The value as stored in the INI text: decimal integers, "1"/"0", strings as they are.
std::string OptionText(const TGlobalOptions& options, const TOptionField& field);
// Sets the value from text the way loading reads it (integers narrowed to
// the field's width, booleans true when non-zero). False, with nothing
// changed, when an integer or boolean field is given text that is not an integer.
bool SetOptionText(TGlobalOptions& options, const TOptionField& field, std::string_view text);

// Loads every stored field from entry 1 of the archive, each missing or
// unreadable value giving its default; TmpDir and TestDir get a trailing
// separator; EditNow becomes true. TmpDir defaults to the system's temporary
// folder and TestDir to the archive's folder plus "Tests".
void LoadOptions(TGlobalOptions& options, const std::string& archiveFileName);
// Writes every stored field to entry 1. False when the archive could not be written.
bool SaveOptions(const TGlobalOptions& options, const std::string& archiveFileName);
// Writes only the fields of one section (case ignored) into entry 1 as the
// file holds it at this moment: whatever another program saved meanwhile in
// the other sections stays. False when the archive could not be written.
bool SaveOptionsSection(const TGlobalOptions& options, const std::string& archiveFileName,
                        std::string_view section);
// Writes only the fields whose value differs between `before` (as the
// program loaded them) and `now`, into entry 1 as the file holds it at this
// moment: a program that saves at its end never puts back its old copy of
// what another program changed meanwhile. Nothing changed: nothing written,
// and true. False when the archive could not be written.
bool SaveChangedOptions(const TGlobalOptions& before, const TGlobalOptions& now,
                        const std::string& archiveFileName);
// The section the statistics viewer owns ("Statistic").
std::string_view StatisticSection();

// The installation identifier from entry 2; empty when absent.
std::string ReadProgID(const std::string& archiveFileName);
// Draws a new identifier (a dot and 5 to 10 letters), writes it to entry 2
// and returns it.
std::string NewProgID(const std::string& archiveFileName);

// Marks of things a program does once for an installation (Kestrel's demo
// test), kept in entry 1 under the section "FirstRun", which no option of
// the record uses: the other programs neither read it nor drop it when they
// save (saving writes their keys into the stored text). True when set.
bool ReadFirstRunMark(const std::string& archiveFileName, std::string_view key);
// Sets the mark; false when the archive could not be written.
bool WriteFirstRunMark(const std::string& archiveFileName, std::string_view key);

// The statistics store's path: StatisticFile in the folder unless absolute.
std::string StatisticStorePath(const TGlobalOptions& options, std::string_view folder);

}  // namespace orv
