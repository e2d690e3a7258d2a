/*
 * Holds the statistics viewer's fixed interface texts as UTF-8 C strings, grouped by the window or
 * dialog that shows them. Callers turn them into QString with QString::fromUtf8, as main.cpp and
 * the summary widget do, and fill the %1 and %2 placeholders with QString::arg. Two entries are
 * keys rather than shown text: the single-instance lock name and the command-line switch.
 */
#pragma once
// The viewer's own texts (UTF-8; the records' texts stay Windows-1251 and
// cross into Qt through ToQt).

namespace orv::statistic_texts {

inline constexpr const char* kAppTitle = "Статистика";
inline constexpr const char* kMainCaption = "Просмотр статистики";
// Name given to TSingleInstance in main; a copy that cannot hold it shows the already-running
// warning and exits with 0.
inline constexpr const char* kInstanceLock = "ORVNET - Stat";
inline constexpr const char* kAlreadyRunning = "Программа \"Статистика\" уже запущена.";
inline constexpr const char* kAttention = "Внимание!";
inline constexpr const char* kError = "Ошибка";
inline constexpr const char* kInformation = "Информация";
// Main compares only the first command-line argument with this using strcmp; an exact match passes
// true as TfMain's supervisor flag.
inline constexpr const char* kSupervisorSwitch = "-supervisor";

// Main window.
inline constexpr const char* kLogTitle = "Журнал выбранного теста";
inline constexpr const char* kSelectOne =
    "Выделите один элемент списка для получения подробной информации о проведении теста";
inline constexpr const char* kPrint = "Печать ...";
inline constexpr const char* kDelete = "Удалить записи";
inline constexpr const char* kExportText = "Экспорт в *.TXT";
inline constexpr const char* kClearAll = "Очистить все";
inline constexpr const char* kExportBook = "Экспорт в *.XLS";
inline constexpr const char* kExit = "Выход";
inline constexpr const char* kHelpMenu = "Помощь";
inline constexpr const char* kHelpItem = "Справка";
inline constexpr const char* kAboutItem = "О программе ...";
inline constexpr const char* kAskDelete = "Удалить выделенные строки?";
inline constexpr const char* kAskClear = "Вы уверены, что хотите очистить статистику?";
// %1 takes the reason the deletion failed; the clearing message below is filled the same way.
inline constexpr const char* kDeleteFailed = "Записи не удалось удалить: %1";
inline constexpr const char* kClearFailed = "Статистику не удалось очистить: %1";
// %1 takes the store file's name.
inline constexpr const char* kStoreUnreadable =
    "Файл статистики \"%1\" не удается прочитать. Он оставлен без изменений.";
inline constexpr const char* kOtherComputerTip = "Тест проводился не на этом компьютере";
inline constexpr const char* kHelpTopic = "tpStat";

// Progress windows.
inline constexpr const char* kProgressCaption = "Прогресс";
inline constexpr const char* kPleaseWait = "Пожалуйста, подождите ...";
inline constexpr const char* kPrintProgressCaption = "Прогресс печати";
inline constexpr const char* kAbortPrint = "Прервать";

// The field check boxes shared by export and print (the second one takes
// the caption of the list's second column).
inline constexpr const char* kFieldBoxes[10] = {
    "Фамилия Имя Отчество",  "Дополнительно",       "Название теста", "Дата проведения",
    "Длительность",          "Макс.оценка",         "Оценка",         "Был ли прерван",
    "Сетевая идентификация", "Журнал каждого теста"};
// The two range choices offered beside the field boxes: every record or only the selected ones.
inline constexpr const char* kWholeStatistic = "Вся статистика";
inline constexpr const char* kSelectedRecords = "Выделенные записи";
inline constexpr const char* kOk = "ОК";
inline constexpr const char* kCancel = "Отмена";

// Export.
inline constexpr const char* kExportCaption = "параметры экспорта";
inline constexpr const char* kExportRange = "Диапазон экспорта";
inline constexpr const char* kExportFields = "Поля для экспорта";
inline constexpr const char* kSaveTitle = "Укажите место для сохранения статистики";
inline constexpr const char* kTextFilter = "Текстовые файлы (*.txt)";
// The suffixes are written without a leading dot, the form the PNG save dialog passes to
// setDefaultSuffix.
inline constexpr const char* kTextExt = "txt";
inline constexpr const char* kBookFilter = "Электронные таблицы EXCEL (*.xlsx)";
inline constexpr const char* kBookExt = "xlsx";
// %1 takes the chosen file's name.
inline constexpr const char* kAskOverwrite = "Файл \"%1\" уже существует. Заменить его?";
inline constexpr const char* kExportDone = "Экспорт данных успешно завершен";
inline constexpr const char* kBookNotSaved =
    "Не удается сохранить созданный документ Excel в файл \"%1\".Удостоверьтесь, что этот файл не "
    "используется другой программой и повторите попытку";
// %1 takes the file name and %2 the reason it could not be written.
inline constexpr const char* kTextNotSaved = "Не удалось записать файл \"%1\": %2";
inline constexpr const char* kExportHelpTopic = "tpStatExport";

// Printing.
inline constexpr const char* kPrintCaption = "Печать статистики";
inline constexpr const char* kPrintType = "Тип печати";
inline constexpr const char* kAsTable = "В виде таблицы";
inline constexpr const char* kAsList = "В виде последовательного списка";
inline constexpr const char* kPrintFields = "Поля для печати";
inline constexpr const char* kPrintRange = "Диапазон печати";
inline constexpr const char* kPrintButton = "Печать";
inline constexpr const char* kPreviewButton = "Просмотр ...";
inline constexpr const char* kPdfButton = "В файл PDF ...";
inline constexpr const char* kPdfTitle = "Сохранить печать в файл PDF";
inline constexpr const char* kPdfFilter = "Документы PDF (*.pdf)";
inline constexpr const char* kPdfExt = "pdf";
// %1 takes the reason printing failed; the printer message below has no placeholder.
inline constexpr const char* kPrintFailed = "Печать не удалась: %1";
inline constexpr const char* kPrinterFailed = "Принтер не удалось открыть.";
inline constexpr const char* kPrintHelpTopic = "tpStatPrint";

// The picture of the results.
inline constexpr const char* kSummaryTitle = "Итоги";
inline constexpr const char* kSummaryAll = "Все записи";
inline constexpr const char* kSummaryTest = "Тест выделенной записи";
// TfrSummary::SetSummary fills %1 with the summary's Attempts count, and the next line with
// Interrupted.
inline constexpr const char* kSummaryAttempts = "Попыток: %1";
inline constexpr const char* kSummaryInterrupted = "Прервано: %1";
// %1 takes SharePercent's text and the final % stays literal, because arg replaces only %1: a mean
// share of 0.625 reads as the caption followed by 62,5%.
inline constexpr const char* kSummaryMean = "Средняя оценка: %1%";
inline constexpr const char* kSummaryMedian = "Медиана оценок: %1%";
// Shown in the mean label instead when no record is scored (Scored is 0); the median label is then
// cleared.
inline constexpr const char* kSummaryNoShare = "Оценок нет";
inline constexpr const char* kSummaryHistogram = "Оценки в долях максимума";
// The only entry of the summary widget's context menu; choosing it opens the save dialog titled
// below.
inline constexpr const char* kSavePng = "Сохранить как PNG ...";
inline constexpr const char* kPngTitle = "Сохранить рисунок итогов";
inline constexpr const char* kPngFilter = "Рисунки PNG (*.png)";
// %1 takes the chosen file's name when the widget's picture could not be written.
inline constexpr const char* kPngFailed = "Рисунок не удалось сохранить в файл \"%1\".";

}  // namespace orv::statistic_texts
