/*
 * String constants for the Editor's self-running package action: menu text and hint, message-box
 * captions, save-dialog title and filter, wait text, and outcome messages. Each literal carries
 * the _w suffix from orv::literals, and the header marks them as Windows-1251.
 */
#pragma once
// Texts of the Editor's self-running package action (Windows-1251).

#include <string_view>

#include "model/Cp1251.h"

namespace orv::package_texts {
using namespace orv::literals;

inline constexpr std::string_view kCreateTamarind = "Создать \"Tamarind\" тест"_w;
inline constexpr std::string_view kCreateTamarindHint =
    "Создать независимую тестирующую программу на основе текущего теста"_w;
inline constexpr std::string_view kCaptionFailure = "Произошла ошибка"_w;
inline constexpr std::string_view kCaptionInfo = "Информация ..."_w;
// A "%s" in a format here is a placeholder that the caller fills.
inline constexpr std::string_view kNoTemplate =
    "Не найден файл \"%s\". Без него невозможно создать самозапускаемый тест!"_w;
inline constexpr std::string_view kCannotRead =
    "Не удается прочитать содержимое теста. Произошла ошибка \"%s\""_w;
inline constexpr std::string_view kSaveTitle = "Укажите место и имя создаваемой программы"_w;
// A description and a pattern, separated by a bar.
inline constexpr std::string_view kSaveFilter = "Все файлы (*)|*"_w;
inline constexpr std::string_view kWaitText = "Подождите, идет создание программы ..."_w;
inline constexpr std::string_view kMade = "Программа \"%s\" была успешно сгенерирована."_w;
// Said with every package made: the password and the right answers travel
// inside the program.
inline constexpr std::string_view kNotProtected =
    "Внимание: программа содержит тест вместе с его паролем. Она не защищает правильные "
    "ответы от того, кто намерен их найти: не давайте ее тем, кому ответы знать нельзя."_w;
inline constexpr std::string_view kFailed =
    "Не удалось создать самозапускаемый тест! Попробуйте задать другое имя файла"_w;

}  // namespace orv::package_texts
