/*
 * Message texts and dialog captions of the Editor's test list and new-test checks, each an inline
 * constexpr view, so every translation unit that includes the header shares one definition. Each
 * "%s" is a slot that FillText fills with its arguments in order, so the number and order of
 * arguments a caller passes must match the slots of the text it uses.
 */
#pragma once
// Texts of the Editor's test list and of the new-test checks (Windows-1251).

#include <string_view>

#include "model/Cp1251.h"

namespace orv::editor_texts {
using namespace orv::literals;

inline constexpr std::string_view kCaptionAttention = "Внимание!"_w;
inline constexpr std::string_view kCaptionError = "Ошибка!"_w;
inline constexpr std::string_view kCaptionFailure = "Произошла ошибка"_w;
inline constexpr std::string_view kCaptionInfo = "Информация"_w;
inline constexpr std::string_view kCaptionFilling = "Ошибка при заполнении"_w;

// One slot, which takes the error text.
inline constexpr std::string_view kCannotRead =
    "Не удается прочитать содержимое теста. Произошла ошибка \"%s\""_w;
inline constexpr std::string_view kAskReplace =
    "В директории системы уже имеется файл с именем \"%s\". Заменить его?"_w;
// Two slots, in order: the file name first, then the test's title; swapping the arguments swaps
// what the user reads.
inline constexpr std::string_view kAskDelete =
    "Вы действительно хотите удалить файл \"%s\", содержащий тест \"%s\"?"_w;
inline constexpr std::string_view kPasswordFits =
    "Пароль подходит! Чтобы изменить/снять защиту, воспользуйтесь вкладкой \"Свойства\""_w;
inline constexpr std::string_view kPasswordWrong = "Не удается открыть тест! Пароль неверен!"_w;

// Failures the list reports (it changes only when an operation succeeded).
inline constexpr std::string_view kCannotCopy =
    "Не удается скопировать файл \"%s\" в \"%s\". Прежний файл оставлен без изменений."_w;
// One slot, for the target that turned out to be the source itself.
inline constexpr std::string_view kSameFile =
    "Файл \"%s\" - это сам исходный тест: копировать тест в самого себя нельзя."_w;
inline constexpr std::string_view kCannotDelete = "Не удается удалить файл \"%s\"."_w;
inline constexpr std::string_view kCannotMakeFolder = "Не удается создать папку тестов \"%s\"."_w;
// Two slots: the test's file, then the error.
inline constexpr std::string_view kCannotCreate =
    "Не удается создать тест \"%s\". Произошла ошибка \"%s\""_w;
// The adjacent literals are joined before the _w suffix applies, so the suffix covers the whole
// sentence; the slots are the test, then the error.
inline constexpr std::string_view kCannotWriteTest =
    "Тест \"%s\" создан, но его заголовок или комментарий записать не удалось. Произошла "
    "ошибка \"%s\""_w;
// One slot, for the name already taken.
inline constexpr std::string_view kTestExists =
    "Файл с именем \"%s\" уже существует! Введите другое имя файла."_w;
inline constexpr std::string_view kConvertDone =
    "Конвертирование теста в новый формат прошло удачно"_w;
inline constexpr std::string_view kConvertFailed =
    "Конвертирование теста в новый формат завершилось неудачей"_w;
inline constexpr std::string_view kKeeperNotSaved =
    "Не удается сохранить запомненные пароли тестов."_w;

// The new-test dialog's checks, in their order.
inline constexpr std::string_view kBadFileName =
    "Файл с именем \"%s\" невозможно создать! Введите другое имя файла."_w;
// Needs no argument; passing one to FillText changes nothing, since the text has no slot.
inline constexpr std::string_view kEmptyFileName =
    "Поле ввода имени файла не заполнено! Введите имя файла."_w;
inline constexpr std::string_view kEmptyTitle =
    "Поле ввода заголовка теста не заполнено! Введите заголовок теста."_w;
inline constexpr std::string_view kPasswordMismatch =
    "Неверно подтверждение пароля теста! Введите его снова."_w;

inline constexpr std::string_view kNewTestTitle = "Новый тест"_w;
inline constexpr std::string_view kTitleFromFile = "<имя читается из файла>"_w;

}  // namespace orv::editor_texts
