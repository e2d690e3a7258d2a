/*
 * Texts that LoadTamarind, the main window and main show; where a text has %s, FormatText fills it
 * with a reason or a file name.
 */
#pragma once
// Texts of the self-running tester (Windows-1251).

#include <string_view>

#include "model/Cp1251.h"

namespace orv::tamarind_texts {
using namespace orv::literals;

inline constexpr std::string_view kCaption = "Самозапускаемый тест"_w;
inline constexpr std::string_view kCaptionError = "Произошла ошибка"_w;
inline constexpr std::string_view kNoBlock =
    "В этой программе нет теста: это заготовка самозапускаемого теста. Самозапускаемый тест "
    "создается в редакторе тестов командой \"Создать \"Tamarind\" тест\"."_w;
inline constexpr std::string_view kBadBlock = "Не удается прочитать тест этой программы: %s"_w;
// Used both when the private folder cannot be made and when the test cannot be written into it.
inline constexpr std::string_view kNoWorkFolder =
    "Не удается создать временную папку для теста: %s"_w;
// Filled with the store file's name when AddRecord fails.
inline constexpr std::string_view kRecordNotStored =
    "Результат тестирования не удалось сохранить в \"%s\"."_w;

}  // namespace orv::tamarind_texts
