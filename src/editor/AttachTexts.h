/*
 * Holds the user-facing texts of the attachment panel, its views and the size window as constexpr
 * string views, each literal passed through the _w suffix so it is stored in Windows-1251. The
 * views turn them into Qt strings with ToQt when they build their controls. The arrays are indexed
 * by attachment kind or by shown type, so their order must follow the kinds' order and the stored
 * ShownType values.
 */
#pragma once
// The texts of the question editor's attachment panel, its views and the size
// window (Windows-1251). The messages shared with the core are in
// editing/AttachFiles.h.

#include <string_view>

#include "model/Cp1251.h"

namespace orv::attach_texts {
using namespace orv::literals;

// The captions of the panel's two pages: the question's attachment and the answers' attachments.
inline constexpr std::string_view kPageQuestion = "Вложение вопроса"_w;
inline constexpr std::string_view kPageAnswers = "Вложения ответов"_w;
// The start of each answer tab's caption.
inline constexpr std::string_view kAnswerTab = "Ответ №"_w;

// The kind chooser, in the order of the kinds.
inline constexpr std::string_view kKinds[6] = {"- нет вложения -"_w, "Рисунок"_w,
                                               "Звуковые данные"_w,  "Видео данные"_w,
                                               "Формула Equation"_w, "Произвольная OLE графика"_w};
// The hint of the save button.
inline constexpr std::string_view kSaveHint = "Сохранение вложения на диске"_w;
inline constexpr std::string_view kAttention = "Внимание!"_w;
// The question asked before the current attachment is dropped; %s is filled in by the caller with
// the text it passes.
inline constexpr std::string_view kDropAsk =
    "Предыдущее вложение (%s) будет потеряно. Продолжить?"_w;

// Open dialogs: title and filter.
inline constexpr std::string_view kPictureTitle = "Укажите интересующий рисунок"_w;
// Each filter is description|patterns, so this one offers a single entry matching every listed
// extension.
inline constexpr std::string_view kPictureFilter =
    "Все (*.jpg;*.jpeg;*.bmp;*.emf;*.wmf)|*.jpg;*.jpeg;*.bmp;*.emf;*.wmf"_w;
inline constexpr std::string_view kSoundTitle = "Укажите звуковой файл"_w;
inline constexpr std::string_view kSoundFilter =
    "Звуковые данные (*.mp3;*.wav;*.mid;*.midi;*.rmi;*.wma)|*.mp3;*.wav;*.mid;*.midi;*.rmi;*.wma"_w;
inline constexpr std::string_view kVideoTitle = "Укажите файл видео "_w;
inline constexpr std::string_view kVideoFilter = "Видео (*.avi;*.mpg;*.mpeg)|*.avi;*.mpg;*.mpeg"_w;
inline constexpr std::string_view kFormulaTitle = "Укажите файл с формулой"_w;
inline constexpr std::string_view kFormulaFilter = "Формула Microsoft Equation (*.fme)|*.fme"_w;
inline constexpr std::string_view kOleTitle = "Укажите файл OLE-объекта"_w;
inline constexpr std::string_view kOleFilter = "OLE-обекты (*.ole)|*.ole"_w;

// Save dialogs: title and filter by kind (%s: the file's own extension).
inline constexpr std::string_view kSavePictureTitle = "Сохранение рисунка"_w;
inline constexpr std::string_view kSaveTitle = "Сохранение вложения"_w;
// The save filters are indexed by kind like kKinds, and both %s take the same extension. For
// example, with ".wav" the sound entry reads "(*.wav)|*.wav", so the save dialog offers only the
// file's own type.
inline constexpr std::string_view kSaveFilters[6] = {""_w,
                                                     "Файл рисунка (*%s)|*%s"_w,
                                                     "Звуковой файл (*%s)|*%s"_w,
                                                     "Видеоклип (*%s)|*%s"_w,
                                                     "Формула Microsoft Equation (*%s)|*%s"_w,
                                                     "Файл OLE-объекта (*%s)|*%s"_w};

// The views.
inline constexpr std::string_view kShownTypes[3] = {
    "Без растягивания / сжатия"_w, "Разрешить растягивание и сжатие"_w,
    "Растягивание и сжатие с сохранением пропорций"_w};
// The picture view uses this popup caption, and the formula and OLE views use kObjectPopup.
inline constexpr std::string_view kPicturePopup = "Отображать во сплывающем окне"_w;
inline constexpr std::string_view kObjectPopup = "Показывать во всплывающем окне"_w;
// The answer's "no answer text" caption is shared by pictures and objects; kReplaceQuestion is
// offered only for the question's OLE object, never for a formula.
inline constexpr std::string_view kReplaceAnswer = "Не показывать текст ответа"_w;
inline constexpr std::string_view kReplaceQuestion = "Показывать вместо текста вопроса"_w;
// Both captions label the same AutoStart setting; BuildSound picks one by whether the view belongs
// to the question or to an answer.
inline constexpr std::string_view kAutoStartQuestion = "Проигрывать автоматически"_w;
inline constexpr std::string_view kAutoStartAnswer = "Проигрывать при наведении курсора"_w;
// The play buttons use these texts both as their captions and as their tooltips.
inline constexpr std::string_view kPlaySound = "Проиграть звуковой файл"_w;
inline constexpr std::string_view kPlayVideo = "Проиграть видеоклип"_w;
// The load buttons of the formula and OLE views, used both as caption and as tooltip.
inline constexpr std::string_view kLoadFormula = "Загрузить формулу из файла"_w;
inline constexpr std::string_view kLoadOle = "Загрузить OLE-объект из файла"_w;
inline constexpr std::string_view kSizeFormula =
    "Установить пропорции длина/ширина для корректного отображения"_w;
inline constexpr std::string_view kSizeOle =
    "Задать геометрические размеры для корректного отображения"_w;
// The caption of the size buttons (their hints above say what they do).
inline constexpr std::string_view kSizeButton = "Размеры ..."_w;
// A view whose file is gone: the neutral box says so.
inline constexpr std::string_view kFileMissing = "файл не найден"_w;

// The size window.
inline constexpr std::string_view kResizeCaption = "Настройка вида OLE-объекта"_w;
inline constexpr std::string_view kResizeClose = "Закрыть"_w;
// The size window's hint is chosen by kind in btnSizeClick: proportions for a formula, absolute
// size for an OLE object.
inline constexpr std::string_view kResizeHintFormula =
    "Установите наилучшие пропорции длины и высоты формулы путем изменения размера окна мышью"_w;
inline constexpr std::string_view kResizeHintOle =
    "Установите размеры OLE объекта, растягивая/сжимая окно мышкой, до достижения наилучшего вида."_w;

}  // namespace orv::attach_texts
