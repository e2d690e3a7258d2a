/*
 * Holds every fixed string of the testing session: the testing window, the messages, the attempt
 * log, the statistics item, the answers and right-answer windows, the result and log windows, the
 * login and test-choice windows, and the attachments. Each literal goes through the _w suffix of
 * model/Cp1251.h, so the views hold Windows-1251 bytes. Texts with %d or %s are formats for
 * FormatText. The engine passes int arguments for %d and strings for %s, so the order and types of
 * the placeholders must match the callers.
 */
#pragma once
// Every text of the testing session (testing window, answers, right answer,
// result, log, login and test choice, Kestrel's main cycle), Windows-1251,
// spelled as the programs show, log and store them. Texts with %s and %d are
// printf formats (see FormatText in session/SessionTypes.h).

#include <string_view>

#include "model/Cp1251.h"

namespace orv::session_texts {
using namespace orv::literals;

// --- Testing window ---
inline constexpr std::string_view kTestingCaption = "Проведение тестирования"_w;
inline constexpr std::string_view kQuestionLabel = "Вопрос"_w;
inline constexpr std::string_view kInfoGroup = "Информация текущего теста"_w;
inline constexpr std::string_view kTimeLimitLabel = "Ограничение по времени"_w;
inline constexpr std::string_view kSkipButton = "Пропустить"_w;
inline constexpr std::string_view kInterruptButton = "Прервать"_w;
inline constexpr std::string_view kWaitPlease = "Подождите ..."_w;
// Shown in the mark label from the start of an attempt until the first answer is marked.
inline constexpr std::string_view kMarkUndefined = "Оценка неопределена"_w;
// Its %d receives mark_ cast to int.
inline constexpr std::string_view kMarkFormat = "Оценка: %d баллов"_w;
// The first %d is the number of the question being asked (answered + 1); the second is the planned
// question count.
inline constexpr std::string_view kQuestionOfFormat = "Вопрос %d из %d"_w;

// --- Messages ---
inline constexpr std::string_view kCaptionError = "Ошибка!"_w;
inline constexpr std::string_view kCaptionWarning = "Внимание!"_w;
inline constexpr std::string_view kCannotReadTest = "Не удается прочитать тест \"%s\""_w;
// Asked with OK and Cancel before an interruption; only OK ends the question.
inline constexpr std::string_view kConfirmInterrupt =
    "Вы действительно хотите прервать текущий тест?"_w;
// Shown when the source fails to take an outcome; the question loop then ends.
inline constexpr std::string_view kServerFailure =
    "При взаимодействии с сервером произошла ошибка! Работа программы будет завершена ..."_w;

// --- The attempt log ---
inline constexpr std::string_view kLogStart = "Начало тестирования"_w;
// The question's text fills %s, before DecodeLineBreaks runs in AddToLog.
inline constexpr std::string_view kLogQuestionAsked = "Задан вопрос \"%s\""_w;
inline constexpr std::string_view kLogPriority = "Приоритет вопроса %d"_w;
// Its CRLF breaks put the answer on lines of its own between dashes, matching the CRLF line ends
// AddToLog adds.
inline constexpr std::string_view kLogUserAnswer = "Ответ пользователя:\r\n----\r\n%s\r\n---"_w;
// Written after each answered or timed-out question, with the same mark as the label.
inline constexpr std::string_view kLogPreMark = "Предварительная оценка %d"_w;
inline constexpr std::string_view kLogQuestTimeOut = "Время, отпущенное на вопрос, истекло"_w;
inline constexpr std::string_view kLogSkipped = "Вопрос пропущен пользователем"_w;
// Also written when Stop ends the attempt between questions.
inline constexpr std::string_view kLogInterrupted = "Тест прерван пользователем"_w;
inline constexpr std::string_view kLogTestTimeOut = "Время, отпущенное на тестирование, истекло"_w;
// An attempt that goes on after a break: its log line, and the line the
// testing window shows from then on.
inline constexpr std::string_view kBreakNote = "Перерыв в тестировании: %d сек."_w;
inline constexpr std::string_view kBreakNoteCounted =
    "Перерыв в тестировании: %d сек. (засчитан во время тестирования)"_w;
// Put in the screen's notice when an attempt goes on.
inline constexpr std::string_view kResumedNotice = "Тест продолжается после перерыва"_w;
// Holds the failure message in %s; used by both ReportFailure and HandleException.
inline constexpr std::string_view kLogException = "Возникла ошибка \"%s\"!!!"_w;
// What an attachment that cannot be shown or played reports (the file's name).
inline constexpr std::string_view kAttachFailed = "Не удается открыть файл вложения %s"_w;
// A question of the attempt that the archive could not give (number counted
// from 1 in the test, then the archive's error text); it is skipped unjudged.
inline constexpr std::string_view kLogUnreadableQuestion =
    "Вопрос %d не удалось прочитать из теста (%s), он пропущен без оценки"_w;

// --- Statistics item ---
inline constexpr std::string_view kLocalHost = "LocalHost (127.0.0.1)"_w;

// --- Answers window ---
inline constexpr std::string_view kAnswersCaption = "Ответы"_w;
inline constexpr std::string_view kOkButton = "ОК"_w;
// What a screen reader names the typed-answer field.
inline constexpr std::string_view kInputAccessibleName = "Поле ввода ответа"_w;
// Four hints, one per entry; a caller indexing this array must stay within 0..3.
inline constexpr std::string_view kHints[4] = {
    "Укажите единственно правильный ответ, щелкнув по нему мышью, а затем нажмите кнопку \"ОК\""_w,
    "Выделите нужные ответы, щелкнув по ним мышью. Затем нажмите кнопку \"ОК\""_w,
    "Измените порядок следования ответов, перетаскивая их мышью. Затем нажмите \"ОК\""_w,
    "Введите ответ в поле ввода с клавиатуры. Затем нажмите \"ОК\" или [CTRL+ENTER]"_w,
};
inline constexpr std::string_view kPlayButton = "Играть"_w;
inline constexpr std::string_view kStopButton = "Стоп"_w;

// --- Right-answer window ---
inline constexpr std::string_view kRightAnswerCaption = "Ответ на вопрос"_w;
inline constexpr std::string_view kStatusRight = "Правильно!"_w;
inline constexpr std::string_view kDescriptionRight = "Вы верно ответили на вопрос!"_w;
inline constexpr std::string_view kStatusPartly = "Ответ не до конца верный!"_w;
inline constexpr std::string_view kStatusWrong = "Неверно!"_w;
inline constexpr std::string_view kDescriptionSingle = "Ниже приведен правильный ответ"_w;
inline constexpr std::string_view kDescriptionInput =
    "Ключевые слова правильного ответа приведены ниже"_w;
inline constexpr std::string_view kDescriptionMultiple =
    "Ниже перечислены все правильные варианты"_w;
inline constexpr std::string_view kDescriptionSequence =
    "Правильный порядок следования приведен ниже"_w;
// Placed between alternative spellings when a keyword has more than one.
inline constexpr std::string_view kSynonymSeparator = " или "_w;
inline constexpr std::string_view kPressClose = "Для продолжения нажмите \"Закрыть\""_w;
// The %d counts down the seconds until the right-answer window closes by itself.
inline constexpr std::string_view kAutoCloseFormat = "Автоматическое закрытие через %d сек."_w;
inline constexpr std::string_view kCloseButton = "Закрыть"_w;

// --- Result and log windows ---
inline constexpr std::string_view kResultCaption = "Результат тестирования"_w;
inline constexpr std::string_view kResultTestName = "Название теста:"_w;
inline constexpr std::string_view kResultFIO = "ФИО тестируемого"_w;
inline constexpr std::string_view kResultDuration = "Время тестирования:"_w;
inline constexpr std::string_view kResultMark = "Результирующая оценка:"_w;
// The CRLF and the leading spaces split the note over two lines.
inline constexpr std::string_view kResultInterrupted = "* Тест был\r\n  прерван"_w;
inline constexpr std::string_view kLogLink = "Журнал теста"_w;
inline constexpr std::string_view kStartNewTest = "Тестировать снова"_w;
inline constexpr std::string_view kCloseProgram = "Выйти из программы"_w;
inline constexpr std::string_view kLogCaption = "Журнал теста"_w;
// The unit word after a mark: 1 балл, 2 балла, 5 баллов.
inline constexpr std::string_view kPointsMany = "баллов"_w;
inline constexpr std::string_view kPointsOne = "балл"_w;
inline constexpr std::string_view kPointsFew = "балла"_w;

// --- Login window ---
inline constexpr std::string_view kLoginCaption = "Регистрация нового пользователя"_w;
inline constexpr std::string_view kLoginFIO = "Фамилия Имя Отчество"_w;
inline constexpr std::string_view kLoginOtherInfoDesign = "Группа, Филиал и др."_w;
inline constexpr std::string_view kLoginOkHint =
    "Сохранить все внесенные изменения и закрыть окно"_w;
inline constexpr std::string_view kCancelButton = "Отмена"_w;
inline constexpr std::string_view kLoginCancelHint = "Отменить редактирование"_w;
// The %s names the field that was left empty.
inline constexpr std::string_view kFieldEmpty = "Поле ввода \"%s\" не заполнено!"_w;
inline constexpr std::string_view kFieldEmptyCaption = "Заполнение некорректно"_w;
// The only constant here that is a number rather than a text.
inline constexpr std::size_t kLoginMaxLength = 250;

// --- Test choice window ---
inline constexpr std::string_view kChooseCaption = "Выбирайте тест из числа доступных"_w;
inline constexpr std::string_view kChooseListHint = "Укажите интересующий Вас тест"_w;
inline constexpr std::string_view kChooseInfoGroup = "Информация о тесте"_w;
inline constexpr std::string_view kChooseInfoHint =
    "У каждого теста есть дополнительная информация"_w;
inline constexpr std::string_view kChooseStart = "Старт"_w;
inline constexpr std::string_view kChooseStartHint = "Начало тестирования"_w;
inline constexpr std::string_view kChooseBack = "Назад"_w;
inline constexpr std::string_view kChooseBackHint = "Возврат к окну регистрации пользователя"_w;
inline constexpr std::string_view kChooseStatus = "Выбирайте тест из представленного списка"_w;
// Shown in place of a test's comment when it has none.
inline constexpr std::string_view kNoComment = "* Комментарий к тесту отсутствует *"_w;
inline constexpr std::string_view kSelectTest = "Выделите интересующий тест"_w;

// --- Attachments: the question attachment window, the answer pop-up ---
inline constexpr std::string_view kQuestAttachCaption = "Вложение вопроса"_w;
inline constexpr std::string_view kQuestAttachStatus = "Размер окна можно менять мышью"_w;
inline constexpr std::string_view kSoundFragment = "Звуковой фрагмент"_w;
inline constexpr std::string_view kSoundPlay = "Проиграть"_w;
inline constexpr std::string_view kSoundStop = "Остановить"_w;
inline constexpr std::string_view kVideoBar = "Видео данные"_w;
inline constexpr std::string_view kVideoStart = "Старт"_w;
inline constexpr std::string_view kVideoStop = "Стоп"_w;
inline constexpr std::string_view kOleContainerCaption = "Тестирование ORV Net"_w;
inline constexpr std::string_view kAnswerPopupCaption = "Вложение ответа"_w;

// --- Kestrel ---
inline constexpr std::string_view kKestrelLogoHint = "Запуск тестирования ..."_w;

}  // namespace orv::session_texts
