#pragma once
// Texts and fixed names of the settings: the options' sections and defaults,
// the editor's list views. Windows-1251 (converted at compile time by _w).

#include <string_view>

#include "model/Cp1251.h"

namespace orv::texts {
using namespace orv::literals;

// Sections of the options entry.
inline constexpr std::string_view kSectionEditor = "Editor";
inline constexpr std::string_view kSectionKestrel = "Kestrel";
inline constexpr std::string_view kSectionStatistic = "Statistic";
inline constexpr std::string_view kSectionCommon = "Common";
// Beyond the options every program shares: how broken attempts are recovered.
inline constexpr std::string_view kSectionRecovery = "Recovery";
// Marks of what was done once for the installation (not an option).
inline constexpr std::string_view kSectionFirstRun = "FirstRun";

// Default label of the additional login field.
inline constexpr std::string_view kDefLogoAdditionField = "Дополнительно (группа, филиал и др)"_w;

// The editor's test list views, by ViewStyle.
inline constexpr std::string_view kViewStyles[4] = {
    "Крупные значки"_w,
    "Мелкие значки"_w,
    "Список"_w,
    "Таблица"_w,
};

// Default name of the statistics store, in the suite folder.
inline constexpr std::string_view kDefStatisticFile = "Statistic.dat";

// Key of the installation identifier in section "Common" of entry 2.
inline constexpr std::string_view kProgIDKey = "ProgID";

// Letters of installation identifiers: 26 characters, no e and i twice.
inline constexpr std::string_view kProgIDAlphabet = "abcdifghijklmnopqrstuvwxyz";

}  // namespace orv::texts
