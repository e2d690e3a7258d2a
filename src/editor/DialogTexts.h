/*
 * Compile-time string views made with the _w suffix from Cp1251.h and turned into Qt strings by
 * ToQt where the dialogs show them. A namespace of their own lets names such as kOk and kCancel
 * exist both here and in editor_window_texts without clashing.
 */
#pragma once
// The texts of the properties, new-password and first-run windows
// (Windows-1251).

#include <string_view>

#include "model/Cp1251.h"

namespace orv::dialogtexts {
using namespace orv::literals;

inline constexpr std::string_view kPropertiesCaption = "Свойства "_w;
inline constexpr std::string_view kPageGeneral = "Общие"_w;
inline constexpr std::string_view kPageSettings = "Индивидуальные настройки"_w;
inline constexpr std::string_view kFileName = "Имя файла:"_w;
inline constexpr std::string_view kTitle = "Название:"_w;
inline constexpr std::string_view kComment = "Комментарий"_w;
inline constexpr std::string_view kFileSize = "Размер файла:"_w;
inline constexpr std::string_view kQuestions = "Вопросов"_w;
inline constexpr std::string_view kCompression = "Компрессия"_w;
inline constexpr std::string_view kPassword = "Пароль:"_w;
inline constexpr std::string_view kSetPassword = "Задать пароль ..."_w;
inline constexpr std::string_view kSavePassword = "Сохранить пароль "_w;
// Written in Cyrillic letters: the same picture, and no Latin word among the window's texts.
inline constexpr std::string_view kOk = "ОК"_w;
inline constexpr std::string_view kCancel = "Отмена"_w;
inline constexpr std::string_view kApply = "Применить"_w;

inline constexpr std::string_view kGroupTime = "Ограничение по времени"_w;
inline constexpr std::string_view kGroupMore = "Дополнительно"_w;
inline constexpr std::string_view kGroupRightAnswer = "Правильный ответ"_w;
inline constexpr std::string_view kGroupSkip = "Пропуск вопросов"_w;

// The four texts of TfChangeTestPass: the window title and the labels of its old, new and
// confirmation rows.
inline constexpr std::string_view kNewPassCaption = "Установка нового пароля"_w;
inline constexpr std::string_view kOldPass = "Старый пароль"_w;
inline constexpr std::string_view kNewPass = "Новый пароль"_w;
inline constexpr std::string_view kNewPass2 = "Подтвердить новый пароль"_w;

// Texts of TfFirstRun; kFirstRunWelcome keeps CR LF pairs, which that window turns into plain line
// feeds before showing them.
inline constexpr std::string_view kFirstRunCaption = "Первый запуск ..."_w;
inline constexpr std::string_view kFirstRunSecurity = "Настройка безопасности"_w;
inline constexpr std::string_view kFirstRunWelcome =
    "Добро пожаловать в программу ORV Net.\r\nИз соображений безопасности Вам необходимо ввести "
    "пароль доступа, который будет ограничивать доступ к операциям над тестами."_w;
inline constexpr std::string_view kFirstRunEnter = "Введите и подтвердите пароль"_w;
inline constexpr std::string_view kFirstRunThanks = "Спасибо за выбор программы ORV Net ..."_w;
inline constexpr std::string_view kClose = "Закрыть"_w;
// Shown by TfFirstRun when its two password fields differ; the window then stays open.
inline constexpr std::string_view kFirstRunMismatch =
    "Неверно подтверждение пароля! Исправьте ошибку"_w;
inline constexpr std::string_view kErrorCaption = "Ошибка"_w;
// Answer captions for a yes/no question box.
inline constexpr std::string_view kYes = "Да"_w;
inline constexpr std::string_view kNo = "Нет"_w;
inline constexpr std::string_view kAttentionCaption = "Внимание!"_w;
// A printf-style %d takes the number of kept test passwords, unlike the %1 placeholders of
// editor_window_texts, which are filled through QString::arg.
inline constexpr std::string_view kForgetPasswords =
    "В программе сохранены пароли тестов (%d). Удалить их?\n\nЕсли оставить их, тесты с этими "
    "паролями по-прежнему будут открываться без ввода пароля."_w;
// Here %s, also printf-style, takes the folder name.
inline constexpr std::string_view kFirstRunFailed =
    "Не удалось завершить настройку программы: не записан файл настроек в папке \"%s\"."_w;
inline constexpr std::string_view kDesktopFailed =
    "Программы не удалось добавить в меню рабочего стола. Настройка программы выполнена."_w;

}  // namespace orv::dialogtexts
