/*
 * Holds every caption, message and label of the logo, the password prompt, the about box and the
 * options dialog as Windows-1251 string views, grouped by window. The windows turn them into
 * QString through ToQt where they are used. Two entries carry no _w suffix and so stay exactly as
 * written: the help topic and the preview font family. Both are names handed to code, not text
 * that is shown.
 */
#pragma once
// Every text the common dialogs show, Windows-1251 (converted from the UTF-8
// source at compile time by _w).

#include <string_view>

#include "model/Cp1251.h"

namespace orv::texts {
using namespace orv::literals;

// Logo.
inline constexpr std::string_view kLogoVersion = "2.2"_w;
// TfLogo::paintEvent draws this in 34-point bold beside the emblem, and the subtitle below it in
// 12-point.
inline constexpr std::string_view kLogoProduct = "ORV Net"_w;
inline constexpr std::string_view kLogoSubtitle = "Компьютерное тестирование знаний"_w;

// Administrator password prompt.
inline constexpr std::string_view kPassCaption = "Введите пароль администратора"_w;
// The embedded CR LF pair splits the hint into two lines.
inline constexpr std::string_view kPassHint = "*Пароль чувствителен \r\nк регистру!"_w;
inline constexpr std::string_view kPassWrong = "Введенный пароль неверен! Попробуйте еще ..."_w;
inline constexpr std::string_view kPassWrongCaption = "Ошибка ввода"_w;
// kOk and kCancel also label the options dialog's two buttons.
inline constexpr std::string_view kOk = "ОК"_w;
inline constexpr std::string_view kCancel = "Отмена"_w;

// About box.
inline constexpr std::string_view kAboutCaption = "О программе ..."_w;
// Drawn bottom to top by TVerticalLabel along the about box's left edge.
inline constexpr std::string_view kAboutProduct = "ORV Net 2.2"_w;
inline constexpr std::string_view kAboutModules = "Программные модули"_w;
inline constexpr std::string_view kAboutModuleColumn = "Модуль"_w;
// Serves twice: as the title of the module list's version column and as the prefix of the version
// line under the program name.
inline constexpr std::string_view kAboutVersionColumn = "Версия"_w;
inline constexpr std::string_view kAboutHomePage = "Посетить страницу программы"_w;
inline constexpr std::string_view kAboutWriteLetter = "Написать письмо"_w;
// Goes into a mailto URL as its subject, so it is written already percent-encoded: %20 is a space.
inline constexpr std::string_view kAboutMailSubject = "ORV%20Net"_w;
inline constexpr std::string_view kAboutMore = "Дополнительно ..."_w;
inline constexpr std::string_view kAboutClose = "Закрыть"_w;
// No _w: a topic name handed to ShowHelp by the More button, never shown.
inline constexpr std::string_view kAboutHelpTopic = "tpAuthor";

// Options dialog.
inline constexpr std::string_view kOptCaption = "Настройки ORV Net"_w;
inline constexpr std::string_view kOptPageGeneral = "Общие"_w;
inline constexpr std::string_view kOptAdminPassword = "Пароль администратора"_w;
inline constexpr std::string_view kOptOldPassword = "Старый пароль"_w;
inline constexpr std::string_view kOptNewPassword = "Новый пароль"_w;
inline constexpr std::string_view kOptRepeatPassword = "Повтор нового пароля"_w;
inline constexpr std::string_view kOptFolders = "Директории и файлы"_w;
inline constexpr std::string_view kOptTestDir = "Папка с тестами"_w;
inline constexpr std::string_view kOptTmpDir = "Папка для временных файлов программы"_w;
inline constexpr std::string_view kOptStatFile = "Файл статистики"_w;
// One text for both the test folder and the temporary folder browse buttons.
inline constexpr std::string_view kOptBrowse = "Обзор..."_w;

inline constexpr std::string_view kOptPageTesting = "Тестирование"_w;
inline constexpr std::string_view kOptMarks = "Настройка системы оценок"_w;
// The adjacent literals join into one string before _w converts it.
inline constexpr std::string_view kOptMarksExplanation =
    "Введите максимальную оценку за тест. Если Вы используете 5-ти бальную систему оценок, "
    "то это 5, для 500 бальной - это 500 и тп."_w;
inline constexpr std::string_view kOptTests = "Настройки тестов"_w;
inline constexpr std::string_view kOptIndividual =
    "Применять к тестам их индивидуальные настройки"_w;
inline constexpr std::string_view kOptGlobal = "Применить ко всем тестам глобальные настройки"_w;
inline constexpr std::string_view kOptPageTime = "Время вопроса"_w;
inline constexpr std::string_view kOptPageAnswers = "Ответы и пропуски"_w;
inline constexpr std::string_view kOptRightAnswer = "Правильный ответ"_w;
inline constexpr std::string_view kOptSkipping = "Пропуск вопросов"_w;
inline constexpr std::string_view kOptPageCount = "Кол-во вопросов и др."_w;

inline constexpr std::string_view kOptPageEditor = "Редактор тестов"_w;
inline constexpr std::string_view kOptCompression = "Компрессия данных"_w;
inline constexpr std::string_view kOptCompressionExplanation =
    "Степень сжатия, с которой редактор сохраняет тесты. Сильное сжатие уменьшает файлы тестов, "
    "но замедляет их сохранение и открытие."_w;
inline constexpr std::string_view kOptNoCompression = "Без сжатия"_w;
inline constexpr std::string_view kOptMaxCompression = "Макс. сжатие"_w;

inline constexpr std::string_view kOptPageTester = "Программа тестирования"_w;
inline constexpr std::string_view kOptAdditionField =
    "Заголовок дополнительного поля (при входе в тест)"_w;
inline constexpr std::string_view kOptShowPreMark =
    "Показывать предварительную оценку при тестировании"_w;
inline constexpr std::string_view kOptFontSizes = "Размеры шрифтов"_w;
inline constexpr std::string_view kOptQuestFont = "Вопрос"_w;
inline constexpr std::string_view kOptAnswerFont = "Ответы"_w;
// Shown in both font preview labels, each at the size its spin box holds.
inline constexpr std::string_view kOptPreviewText = "АаБбAaBb"_w;
// No _w: UpdatePreviews reads this as Latin-1 to name the preview font family.
inline constexpr std::string_view kOptPreviewFont = "Times New Roman";
inline constexpr std::string_view kOptAnimation = "Скорость анимации"_w;
inline constexpr std::string_view kOptFast = "Быстро"_w;
inline constexpr std::string_view kOptSlow = "Медленно"_w;
// Also the title of the colour dialog opened from the colour button.
inline constexpr std::string_view kOptBackColor = "Цвет фона"_w;

// Titles of the two folder choosers opened by the browse buttons.
inline constexpr std::string_view kOptChooseTestDir = "Укажите директорию с тестами"_w;
inline constexpr std::string_view kOptChooseTmpDir = "Укажите временную директорию"_w;

inline constexpr std::string_view kOptInfoCaption = "Информация"_w;
// Shown at most once per opening of the options dialog, when the user switches from global to
// individual settings.
inline constexpr std::string_view kOptIndividualInfo =
    "Индивидуальные настройки каждого теста настраиваются в окне \"Свойства - Индивидуальные "
    "настройки\""_w;
// Caption of the error box for every kOptErr message below. The dialog reports only the first one
// that applies, checked in the order listed here.
inline constexpr std::string_view kOptErrorCaption = "Ошибка при заполнении"_w;
inline constexpr std::string_view kOptErrPasswordConfirm =
    "Подтверждение пароля неверно! Введите пароль и подтвердите его заново."_w;
inline constexpr std::string_view kOptErrNoTestDir =
    "Не указана директория с тестами! Заполните это поле, пожалуйста."_w;
inline constexpr std::string_view kOptErrNoStatFile =
    "Не указано название файла статистики. Укажите его, пожалуйста."_w;
inline constexpr std::string_view kOptErrBadStatFile =
    "Название файла статистики содержит недопустимые символы! Исправьте это, пожалуйста."_w;
// Also shown when the number parses but is below 1.
inline constexpr std::string_view kOptErrMaxMark =
    "Ошибка в поле \"Максимальная оценка\" на вкладке \"Тестирование\". Введите корректное число!"_w;

}  // namespace orv::texts
