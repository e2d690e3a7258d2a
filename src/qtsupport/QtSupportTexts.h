/*
 * Holds the Russian captions of the help window and of the test-settings controls as compile-time
 * constants. The texts are Windows-1251 bytes, so the windows pass them through ToQt before
 * display.
 */
#pragma once
// Texts of the Qt support layer (help window, the controls of test settings),
// Windows-1251 like every system text of the suite.

#include <string_view>

#include "model/Cp1251.h"

namespace orv::texts {
using namespace orv::literals;

// The window title of THelpWindow.
inline constexpr std::string_view kHelpCaption = "Справка ORV Net"_w;
// Serves both as the toolbar's name and as the label of its action that returns to the index page.
inline constexpr std::string_view kHelpContents = "Содержание"_w;
inline constexpr std::string_view kHelpBack = "Назад"_w;
inline constexpr std::string_view kHelpForward = "Вперёд"_w;
// The label of the action that is also bound to Escape and closes the help window.
inline constexpr std::string_view kHelpClose = "Закрыть"_w;
// ShowHelp fills %1 with the requested topic name through QString::arg.
inline constexpr std::string_view kHelpTopicMissing = "Раздел справки \"%1\" не найден."_w;

// The controls of a page of test settings (TTestSettingsFields).
inline constexpr std::string_view kSetNoLimit = "Отключить все ограничения по времени"_w;
inline constexpr std::string_view kSetQuestLimit = "Лимит времени считывать из настроек вопросов"_w;
inline constexpr std::string_view kSetGlobalLimit = "Установить глобальное ограничение"_w;
inline constexpr std::string_view kSetMinutes = "мин."_w;
inline constexpr std::string_view kSetSeconds = "сек."_w;
inline constexpr std::string_view kSetWholeTest = "на весь тест"_w;
inline constexpr std::string_view kSetEachQuestion = "на каждый вопрос"_w;
inline constexpr std::string_view kSetNoLimitForInput =
    "Не ограничивать вопросы со вводом текста"_w;
inline constexpr std::string_view kSetQuestsCount = "Число задаваемых вопросов"_w;
inline constexpr std::string_view kSetRandomOrder = "В произвольном порядке"_w;
inline constexpr std::string_view kSetShuffleAnswers = "Перемешивать варианты ответов"_w;
inline constexpr std::string_view kSetHideAnswer = "Не показывать ответ"_w;
inline constexpr std::string_view kSetShowAnswer = "Показывать ответ"_w;
inline constexpr std::string_view kSetHideAfter = "Скрывать окно через"_w;
inline constexpr std::string_view kSetHideSeconds = "секунд"_w;
inline constexpr std::string_view kSetNoSkip = "Запретить"_w;
inline constexpr std::string_view kSetAllowSkip = "Разрешить пропускать вопросы"_w;
inline constexpr std::string_view kSetLimitSkip = "Ограничить пропуск"_w;
inline constexpr std::string_view kSetSkipCount = "(кол-во вопр.)"_w;

}  // namespace orv::texts
