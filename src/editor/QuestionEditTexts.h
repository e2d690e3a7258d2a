/*
 * Holds the fixed captions, button labels, hints and column headings of the question list, the
 * question page, the synonyms window and the new-question dialog as constexpr string views. Each
 * is made by the _w literal from orv::literals, so a view holds the bytes that literal produces
 * rather than the source text, and the windows turn them into QString only when they show them.
 * The names are grouped by window, in the order the blank lines separate them.
 */
#pragma once
// Texts of the question editor's windows (Windows-1251, shown through ToQt).
// The messages of the editing run itself are the core's (qedit_texts).

#include <string_view>

#include "model/Cp1251.h"

namespace orv::question_edit_texts {
using namespace orv::literals;

// The dialog's window title; the two entries after it name the pages the tab bar switches between.
inline constexpr std::string_view kEditTest = "Редактирование теста"_w;
inline constexpr std::string_view kPageList = "Вопросы теста"_w;
inline constexpr std::string_view kPageQuestion = "Редактирование вопроса"_w;
inline constexpr std::string_view kAdd = "Добавить"_w;
inline constexpr std::string_view kEdit = "Правка"_w;
inline constexpr std::string_view kDelete = "Удалить"_w;
inline constexpr std::string_view kFromTest = "Из теста"_w;
inline constexpr std::string_view kSearch = "Поиск"_w;
inline constexpr std::string_view kOk = "ОК"_w;
// Asked when the dialog closes with changes that Apply has not yet written.
inline constexpr std::string_view kAskKeepChanges =
    "В тест были внесены изменения, которые еще не применены. Сохранить их?"_w;
inline constexpr std::string_view kCancel = "Отмена"_w;
inline constexpr std::string_view kApply = "Применить"_w;
// The hint texts name the keys of their commands; the texts only mention the keys and do not bind
// them.
inline constexpr std::string_view kHintAdd = "Добавить новый вопрос (Insert)"_w;
inline constexpr std::string_view kHintEdit = "Редактировать выбранный вопрос (Enter)"_w;
inline constexpr std::string_view kHintDelete = "Удалить выбранный вопрос (Delete)"_w;
inline constexpr std::string_view kHintFromTest = "Добавить вопросы из другого теста"_w;
inline constexpr std::string_view kHintOk = "Закрыть, сохранив все изменения (F2)"_w;
inline constexpr std::string_view kHintCancel = "Закрыть, отменив непримененные изменения (Esc)"_w;
inline constexpr std::string_view kHintApply = "Записать изменения в файл теста"_w;
// Shown on the list page to say that rows are reordered by dragging.
inline constexpr std::string_view kDragHint =
    "Чтобы сменить порядок следования вопросов, перетаскивайте их мышью (Drag'n'Drop)"_w;
// Headings of the question list's three columns, in column order.
inline constexpr std::string_view kColNumber = "№"_w;
inline constexpr std::string_view kColOnOff = "Вкл./выкл."_w;
inline constexpr std::string_view kColQuestion = "Вопрос"_w;
inline constexpr std::string_view kSearchGroup = "Поиск вопросов"_w;
inline constexpr std::string_view kSearchFor = "Искать подстроку"_w;

inline constexpr std::string_view kQuestionText = "Текст вопроса"_w;
inline constexpr std::string_view kAnswersGroup = "Варианты ответов / ключи "_w;
inline constexpr std::string_view kAnswersHeading = "Варианты ответов"_w;
inline constexpr std::string_view kValueHeading = "Приоритет/порядок"_w;
inline constexpr std::string_view kAnswerCount = "Количество ответов"_w;
// Only the hint states the limit of 255; this string does not enforce it.
inline constexpr std::string_view kAnswerCountHint = "Число ответов может достигать 255"_w;
inline constexpr std::string_view kQuestType = "Тип вопроса"_w;
inline constexpr std::string_view kPriority = "Приоритет вопроса"_w;
inline constexpr std::string_view kTimeLimit = "Ограничение по времени"_w;
// The spaces and dashes are part of the text shown when there is no time limit.
inline constexpr std::string_view kNoLimit = " - нет - "_w;
inline constexpr std::string_view kAttachGroup = "Вложение дополнительных данных в вопрос"_w;
inline constexpr std::string_view kSave = "Сохранить"_w;
inline constexpr std::string_view kSaveHint =
    "Внести изменения в редактируемый вопрос и вернутьс к списку вопросов (F2)"_w;
inline constexpr std::string_view kBack = "Вернуться"_w;
inline constexpr std::string_view kBackHint =
    "Вернуться к списку вопросов без сохранения изменений (Esc)"_w;
inline constexpr std::string_view kSynonymsHint = "Ответы - синонимы"_w;
inline constexpr std::string_view kPacking = "Идет упаковка вложений ..."_w;

// Texts of the synonyms window, which has the same caption as the answer row's synonyms hint.
inline constexpr std::string_view kSinonimsCaption = "Ответы - синонимы"_w;
inline constexpr std::string_view kSinonimsOk = "OK (Enter)"_w;
inline constexpr std::string_view kSinonimsCancel = "Отмена (Esc)"_w;
inline constexpr std::string_view kHelp = "Справка"_w;

// Texts of the dialog that adds a question at a chosen position.
inline constexpr std::string_view kNewQuestionCaption = "Добавление вопроса"_w;
inline constexpr std::string_view kPosition = "Позиция"_w;
inline constexpr std::string_view kEditNow = "Сразу перейти к редактированию"_w;
}  // namespace orv::question_edit_texts
