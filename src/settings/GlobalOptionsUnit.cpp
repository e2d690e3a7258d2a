/*
 * Describes every stored option in one table of section, key and member pointer, and loads, saves
 * and converts the options by visiting those member pointers, so each member's type decides how
 * its value is read and written. Loading reads entry 1 of the options archive against a fresh
 * record of defaults. Saving goes through TCryptoIniFiles::Update, so only the chosen keys are
 * written into the text as it stands under the lock. The installation identifier lives in entry 2,
 * apart from the record.
 */
#include "settings/GlobalOptionsUnit.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iterator>

#include "model/Cp1251.h"
#include "model/IniText.h"
#include "model/Random.h"
#include "model/UtilsUnit.h"
#include "settings/CryptoIniFiles.h"
#include "settings/SettingsTexts.h"
#include "settings/SuiteFolder.h"

namespace orv {

namespace {

using G = TGlobalOptions;
using S = TTestSettings;
constexpr std::string_view kEd = texts::kSectionEditor;
constexpr std::string_view kKe = texts::kSectionKestrel;
constexpr std::string_view kSt = texts::kSectionStatistic;
constexpr std::string_view kTs = kTestSettingsSection;
constexpr std::string_view kCo = texts::kSectionCommon;
constexpr std::string_view kRecovery = texts::kSectionRecovery;

// The row order is the order of OptionFields, of loading and of saving; a member without a row is
// neither loaded nor saved, and the static_assert below must follow the row count.
const TOptionField kFields[] = {
    {kEd, "DefPackLevel", &G::DefPackLevel},
    {kEd, "ViewStyle", &G::ViewStyle},
    {kEd, "SortColumnIndex", &G::SortColumnIndex},
    {kEd, "SortByIncrease", &G::SortByIncrease},
    {kEd, "pnlInfoVisible", &G::pnlInfoVisible},
    {kEd, "StatusBarVisible", &G::StatusBarVisible},
    {kEd, "ToolBarMain", &G::ToolBarMain},
    {kEd, "ToolBarService", &G::ToolBarService},
    {kEd, "ToolBarHelp", &G::ToolBarHelp},
    {kEd, "CheckErrors", &G::CheckErrors},
    {kEd, "DefAnswersCount", &G::DefAnswersCount},
    {kEd, "DefQuestType", &G::DefQuestType},
    {kEd, "DefQuestPriority", &G::DefQuestPriority},
    {kEd, "DefQuestTime", &G::DefQuestTime},
    {kEd, "DefExportIsToExcel", &G::DefExportIsToExcel},
    {kKe, "LogoAdditionField", &G::LogoAdditionField},
    {kKe, "QuestFontSize", &G::QuestFontSize},
    {kKe, "AnswerFontSize", &G::AnswerFontSize},
    {kKe, "AnimateSpeed", &G::AnimateSpeed},
    {kKe, "ShowPreMark", &G::ShowPreMark},
    {kKe, "BackColor", &G::BackColor},
    {kSt, "SortColIndexSt", &G::SortColIndexSt},
    {kSt, "PrintTableDefault", &G::PrintTableDefault},
    {kSt, "PrintFIO", &G::PrintFIO},
    {kSt, "PrintOtherInf", &G::PrintOtherInf},
    {kSt, "PrintTestName", &G::PrintTestName},
    {kSt, "PrintDateOfTest", &G::PrintDateOfTest},
    {kSt, "PrintTimeOfTest", &G::PrintTimeOfTest},
    {kSt, "PrintBonusSys", &G::PrintBonusSys},
    {kSt, "PrintMark", &G::PrintMark},
    {kSt, "PrintInterrupt", &G::PrintInterrupt},
    {kSt, "PrintHostName", &G::PrintHostName},
    {kSt, "PrintLogOfTest", &G::PrintLogOfTest},
    {kTs, kTestSettingsKeys[0], &S::GlobalTimeLimit},
    {kTs, kTestSettingsKeys[1], &S::TimeLimitForAlTest},
    {kTs, kTestSettingsKeys[2], &S::NoLimitForInput},
    {kTs, kTestSettingsKeys[3], &S::QuestsCount},
    {kTs, kTestSettingsKeys[4], &S::QuestsByOrder},
    {kTs, kTestSettingsKeys[5], &S::AnswersByOrder},
    {kTs, kTestSettingsKeys[6], &S::ShowRightAnswer},
    {kTs, kTestSettingsKeys[7], &S::MissedCount},
    {kCo, "TmpDir", &G::TmpDir},
    {kCo, "TestDir", &G::TestDir},
    {kCo, "UseGlobalSettings", &G::UseGlobalSettings},
    {kCo, "BonusSystem", &G::BonusSystem},
    {kCo, "StatisticFile", &G::StatisticFile},
    {kCo, "Unlock", &G::Unlock},
    {kRecovery, "AllowResume", &G::AllowResume},
    {kRecovery, "BreakTimeCounts", &G::BreakTimeCounts},
    {kRecovery, "DropGraceSeconds", &G::DropGraceSeconds},
};
// 15 editor, 6 tester, 12 viewer, 8 test settings, 6 common and 3 recovery
// options.
static_assert(std::size(kFields) == 50);

// The non-const pair points a member pointer either into the record itself or into its nested
// TestSettings, so one visitor serves every kind of TOptionRef; the const pair serves readers such
// as OptionText and the defaults record.
template <class Member>
auto& Slot(TGlobalOptions& o, Member TGlobalOptions::*m) {
  return o.*m;
}
template <class Member>
auto& Slot(TGlobalOptions& o, Member TTestSettings::*m) {
  return o.TestSettings.*m;
}
template <class Member>
const auto& Slot(const TGlobalOptions& o, Member TGlobalOptions::*m) {
  return o.*m;
}
template <class Member>
const auto& Slot(const TGlobalOptions& o, Member TTestSettings::*m) {
  return o.TestSettings.*m;
}

// A bare file name has an empty parent, which gives an empty folder rather than a lone separator;
// the default TestDir is then the tests folder name alone.
std::string FolderOf(const std::string& file) {
  const auto parent = std::filesystem::path(file).parent_path();
  return parent.empty() ? std::string() : IncludeBackslash(parent.string());
}

}  // namespace

TGlobalOptions::TGlobalOptions()
    : LogoAdditionField(texts::kDefLogoAdditionField), StatisticFile(texts::kDefStatisticFile) {}

std::span<const TOptionField> OptionFields() {
  return kFields;
}

// Key and section are both compared with case ignored; a second match gives nullptr at once
// instead of picking one of them.
const TOptionField* FindOptionField(std::string_view section, std::string_view key) {
  const TOptionField* found = nullptr;
  for (const auto& f : OptionFields()) {
    if (!SameTextLatin(f.Key, key)) continue;
    if (!section.empty() && !SameTextLatin(f.Section, section)) continue;
    if (found) return nullptr;  // ambiguous without a section
    found = &f;
  }
  return found;
}

std::string OptionText(const TGlobalOptions& options, const TOptionField& field) {
  return std::visit(
      [&](auto ref) -> std::string {
        const auto& v = Slot(options, ref);
        using T = std::decay_t<decltype(v)>;
        // Narrow integer members are widened to int64 before to_string, so an AnimateSpeed of 20
        // is stored as the text "20".
        if constexpr (std::is_same_v<T, std::string>)
          return v;
        else if constexpr (std::is_same_v<T, bool>)
          return v ? "1" : "0";
        else
          return std::to_string(static_cast<std::int64_t>(v));
      },
      field.Ref);
}

bool SetOptionText(TGlobalOptions& options, const TOptionField& field, std::string_view text) {
  return std::visit(
      [&](auto ref) -> bool {
        auto& v = Slot(options, ref);
        using T = std::decay_t<decltype(v)>;
        // A string is taken as it is and cannot fail; every other type is parsed first, so text
        // that is not an integer leaves the member untouched.
        if constexpr (std::is_same_v<T, std::string>) {
          v = std::string(text);
          return true;
        } else {
          std::int32_t n = 0;
          if (!ParseIniInteger(text, n)) return false;
          // Narrowing keeps the low bits: the text "300" given to the uint8_t AnimateSpeed stores
          // 44.
          if constexpr (std::is_same_v<T, bool>)
            v = n != 0;
          else
            v = static_cast<T>(n);
          return true;
        }
      },
      field.Ref);
}

void LoadOptions(TGlobalOptions& options, const std::string& archiveFileName) {
  // A fresh record supplies each default, so a missing value falls back to the member's initial
  // value, not to what `options` held before the call.
  TGlobalOptions defaults;
  defaults.TmpDir = TempFolder();
  defaults.TestDir = FolderOf(archiveFileName) + std::string(kTestsFolderName);
  TCryptoIniFiles ini(archiveFileName, 1);
  ini.Load();
  for (const auto& field : OptionFields()) {
    std::visit(
        [&](auto ref) {
          auto& v = Slot(options, ref);
          const auto& d = Slot(defaults, ref);
          using T = std::decay_t<decltype(v)>;
          // Each type goes through its own reader with the default from the fresh record; integers
          // come back as int32 and are narrowed to the member, as in SetOptionText.
          if constexpr (std::is_same_v<T, std::string>)
            v = ini.ReadString(field.Section, field.Key, d);
          else if constexpr (std::is_same_v<T, bool>)
            v = ini.ReadBool(field.Section, field.Key, d);
          else
            v = static_cast<T>(ini.ReadInteger(field.Section, field.Key, d));
        },
        field.Ref);
  }
  // Applied after reading, so stored folders without a trailing separator get one too, not only
  // the defaults.
  options.TmpDir = IncludeBackslash(options.TmpDir);
  options.TestDir = IncludeBackslash(options.TestDir);
  options.EditNow = true;
  // Loading writes nothing, so there is nothing to put back.
}

namespace {

bool SaveFields(const TGlobalOptions& options, const std::string& archiveFileName,
                const std::function<bool(const TOptionField&)>& which) {
  // The keys of this save go into the text as it stands under the lock, so
  // whatever another program saved in the other keys stays.
  TCryptoIniFiles ini(archiveFileName, 1);
  // Update reloads entry 1 under the exclusive lock before these writes, so the keys that `which`
  // rejects keep whatever the archive holds at that moment.
  return ini.Update([&](TCryptoIniFiles& text) {
    for (const auto& field : OptionFields()) {
      if (!which(field)) continue;
      std::visit(
          [&](auto ref) {
            const auto& v = Slot(options, ref);
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::string>)
              text.WriteString(field.Section, field.Key, v);
            else if constexpr (std::is_same_v<T, bool>)
              text.WriteBool(field.Section, field.Key, v);
            else
              text.WriteInteger(field.Section, field.Key, static_cast<std::int32_t>(v));
          },
          field.Ref);
    }
  });
}

}  // namespace

bool SaveOptions(const TGlobalOptions& options, const std::string& archiveFileName) {
  return SaveFields(options, archiveFileName, [](const TOptionField&) { return true; });
}

bool SaveOptionsSection(const TGlobalOptions& options, const std::string& archiveFileName,
                        std::string_view section) {
  return SaveFields(options, archiveFileName, [&](const TOptionField& field) {
    // Both sides are upper-cased, so a section given in any case selects the same rows.
    return UpperCase(field.Section) == UpperCase(section);
  });
}

bool SaveChangedOptions(const TGlobalOptions& before, const TGlobalOptions& now,
                        const std::string& archiveFileName) {
  // A first pass finds whether anything differs, so an unchanged record takes neither the lock nor
  // a rewrite of the archive; values are compared by their stored text, so two values that store
  // the same text count as unchanged.
  bool any = false;
  for (const auto& field : OptionFields())
    if (OptionText(before, field) != OptionText(now, field)) any = true;
  if (!any) return true;
  return SaveFields(now, archiveFileName, [&](const TOptionField& field) {
    return OptionText(before, field) != OptionText(now, field);
  });
}

std::string_view StatisticSection() {
  return texts::kSectionStatistic;
}

// Entry 2 is read without the lock; an absent archive, entry or key gives the empty default.
std::string ReadProgID(const std::string& archiveFileName) {
  TCryptoIniFiles ini(archiveFileName, 2);
  ini.Load();
  return ini.ReadString(texts::kSectionCommon, texts::kProgIDKey, "");
}

std::string NewProgID(const std::string& archiveFileName) {
  // Any draw of 5 or less gives 5 letters, so length 5 comes from several draws while each longer
  // length comes from only one; the identifier starts with a dot.
  const std::uint32_t count = std::max<std::uint32_t>(5, Rng().Below(10) + 1);
  std::string id = ".";
  for (std::uint32_t i = 0; i < count; ++i)
    id += texts::kProgIDAlphabet[Rng().Below(texts::kProgIDAlphabet.size())];
  TCryptoIniFiles ini(archiveFileName, 2);
  // The identifier is written into entry 2 as it stands under the lock, so the other keys of that
  // entry stay.
  ini.Update([&](TCryptoIniFiles& text) {
    text.WriteString(texts::kSectionCommon, texts::kProgIDKey, id);
  });
  return id;
}

// Entry 1 is read without the lock; a mark that is absent or not an integer reads as false.
bool ReadFirstRunMark(const std::string& archiveFileName, std::string_view key) {
  TCryptoIniFiles ini(archiveFileName, 1);
  ini.Load();
  return ini.ReadBool(texts::kSectionFirstRun, key, false);
}

bool WriteFirstRunMark(const std::string& archiveFileName, std::string_view key) {
  TCryptoIniFiles ini(archiveFileName, 1);
  return ini.Update(
      [&](TCryptoIniFiles& text) { text.WriteBool(texts::kSectionFirstRun, key, true); });
}

std::string StatisticStorePath(const TGlobalOptions& options, std::string_view folder) {
  const std::filesystem::path name(options.StatisticFile);
  // An absolute StatisticFile ignores `folder`; otherwise the folder gets a trailing separator
  // before the name is added.
  if (name.is_absolute()) return options.StatisticFile;
  return IncludeBackslash(folder) + options.StatisticFile;
}

}  // namespace orv
