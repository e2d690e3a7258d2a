/*
 * The captions, hints, file-dialog filters and messages of the editor's main window and of its
 * new-test, access-password and report windows, in the one namespace that MainFormUnit and
 * InputTestPassFormUnit shorten to wt. Most use the _w suffix. The two without it, kInstanceLock
 * and kVersionOverLogo, are plain ASCII, and the main window reads the version with
 * QString::fromLatin1 instead of ToQt.
 */
#pragma once
// Texts of the Editor's windows (Windows-1251, shown through ToQt).

#include <string_view>

#include "model/Cp1251.h"

namespace orv::editor_window_texts {
using namespace orv::literals;

inline constexpr std::string_view kMainCaption = "ORV Net - редактор тестов"_w;
// Plain ASCII with no _w suffix, so its bytes are the same in any 8-bit code page.
inline constexpr std::string_view kInstanceLock = "ORVNET - Editor";
inline constexpr std::string_view kAlreadyRunning = "Программа \"Редактор тестов\" уже запущена."_w;
inline constexpr std::string_view kLogoStarting = "Инициализация программы..."_w;
inline constexpr std::string_view kLogoOptions = "Чтение настроек программы..."_w;
inline constexpr std::string_view kLogoList = "Чтение списка тестов..."_w;
inline constexpr std::string_view kLogoWelcome = "Добро пожаловать в программу ORV Net"_w;
inline constexpr std::string_view kAskExit = "Завершить работу программы?"_w;
// printf-style: %d takes the percent and %% prints a percent sign, so 40 gives a text ending in
// "40%". The main window hands both to wait_->Show.
inline constexpr std::string_view kWaitFormat = "Пожалуйста, подождите ... %d%%"_w;
// The wait window while an older test is converted.
inline constexpr std::string_view kConvertWaitFormat = "Идет перепаковка теста ... %d%%"_w;
// The same wait text without a number.
inline constexpr std::string_view kWaitFirst = "Пожалуйста, подождите ..."_w;

// Actions.
inline constexpr std::string_view kNewTest = "Новый тест ..."_w;
inline constexpr std::string_view kEditTest = "Редактирование теста"_w;
inline constexpr std::string_view kOpenTest = "Открыть тест из ..."_w;
inline constexpr std::string_view kSaveTo = "Сохранить тест в ..."_w;
inline constexpr std::string_view kDeleteTest = "Удалить тест ..."_w;
inline constexpr std::string_view kToExcel = "В Microsoft Excel"_w;
inline constexpr std::string_view kToTxtFile = "В текстовый файл"_w;
inline constexpr std::string_view kImportTest = "Импорт теста ..."_w;
inline constexpr std::string_view kInputTestPass = "Ввести пароль доступа"_w;
inline constexpr std::string_view kProperties = "Свойства"_w;
inline constexpr std::string_view kShowStat = "Просмотреть статистику"_w;
inline constexpr std::string_view kRunServer = "Запустить сервер сетевого тестирования"_w;
inline constexpr std::string_view kRunClient = "Запустить клиента сетевого тестирования"_w;
inline constexpr std::string_view kRunKestrel = "Запустить программу локального тестирования"_w;
inline constexpr std::string_view kRunThisTest = "Запустить тест ..."_w;
inline constexpr std::string_view kSettings = "Настройки ..."_w;
inline constexpr std::string_view kHelp = "Вызов справки"_w;
inline constexpr std::string_view kHomePage = "Домашняя страница"_w;
inline constexpr std::string_view kFeedbackPage = "Страница отзывов"_w;
inline constexpr std::string_view kUpdatePage = "Проверить обновления"_w;
inline constexpr std::string_view kAbout = "О программе ..."_w;
inline constexpr std::string_view kExit = "Выход"_w;
// Index order is the ViewStyle value used by SetViewStyle: 0 large icons, 1 small icons, 2 list
// and 3 the table view.
inline constexpr std::string_view kViewStyles[4] = {"Крупные значки"_w, "Мелкие значки"_w,
                                                    "Список"_w, "Таблица"_w};
// Index i is passed to SortBy(i), the same call a click on table header section i makes. This
// order must therefore match the table's column order in kColumns.
inline constexpr std::string_view kSortOrders[3] = {"По имени"_w, "По количеству вопросов"_w,
                                                    "По размеру файла-контейнера"_w};

// Menus and bars.
inline constexpr std::string_view kMenuFile = "Файл"_w;
inline constexpr std::string_view kMenuService = "Сервис"_w;
inline constexpr std::string_view kMenuView = "Вид"_w;
inline constexpr std::string_view kMenuHelp = "Помощь"_w;
inline constexpr std::string_view kMenuExport = "Экспорт теста"_w;
inline constexpr std::string_view kMenuToolBars = "Панели инструментов"_w;
inline constexpr std::string_view kBarMain = "Главная панель"_w;
inline constexpr std::string_view kBarMainTitle = "Главная"_w;
inline constexpr std::string_view kBarService = "Сервис"_w;
inline constexpr std::string_view kBarHelp = "Помощь"_w;
inline constexpr std::string_view kInfoPanel = "Информация о тесте"_w;
inline constexpr std::string_view kStatusBar = "Строка состояния"_w;
inline constexpr std::string_view kExportHint = "Экспорт теста в ..."_w;
inline constexpr std::string_view kExportToExcel = "Экспортировать в Microsoft Excel"_w;
inline constexpr std::string_view kExportToText = "Экспортировать в текстовый файл"_w;
// Header texts of the table view's three columns: title, question count and file size.
inline constexpr std::string_view kColumns[3] = {"Заголовок теста"_w, "Кол-во вопросов"_w,
                                                 "Размер файла"_w};
// Status bar panels 1 and 3; panel 2, between them, holds the count.
inline constexpr std::string_view kTotalTests = "Всего тестов:"_w;
inline constexpr std::string_view kF1Help = "F1 - вызов справки"_w;

// The information panel.
inline constexpr std::string_view kSelectHint =
    "Чтобы просмотреть свойства \r\nтеста, выделите его"_w;
inline constexpr std::string_view kInfoTitle = "Название теста:"_w;
inline constexpr std::string_view kInfoFile = "Файл теста:"_w;
inline constexpr std::string_view kInfoSize = "Размер файла:"_w;
inline constexpr std::string_view kInfoComment = "Информация теста:"_w;
inline constexpr std::string_view kInfoSeeAlso = "См. также:"_w;
// Shown in place of a comment that could be read but is empty.
inline constexpr std::string_view kNoInfo = " - нет информации - "_w;
// Shown in grey when ReadComment fails for the selected test, with a password link below it.
inline constexpr std::string_view kNoAccess =
    "Нет доступа к информации теста. Необходим пароль доступа."_w;
// Drawn over the logo in the info panel and read as Latin-1, so it must stay ASCII.
inline constexpr std::string_view kVersionOverLogo = "2.2";

// File dialogs (filters as "description|patterns" pairs).
inline constexpr std::string_view kOpenTitle = "Укажите импортируемый тест"_w;
// Pairs of a description and a pattern list. NameFilters rewrites "Files (*.a; *.b)|*.a;*.b" as
// "Files (*.a *.b)", and it drops a description left without its pattern part.
inline constexpr std::string_view kOpenFilter = "Файлы тестов (*.ts2; *.tst)|*.ts2;*.tst"_w;
inline constexpr std::string_view kSaveToTitle = "Укажите место сохранения теста"_w;
inline constexpr std::string_view kSaveToFilter = "Файлы тестов (*.ts2)|*.ts2"_w;
inline constexpr std::string_view kImportTitle = "Укажите файл для импорта теста"_w;
// Three pairs, so the import dialog offers three filters; the first covers all four extensions.
inline constexpr std::string_view kImportFilter =
    "Файлы с тестом (*.xlsx; *.xls; *.txt; *.gift)|*.xlsx;*.xls;*.txt;*.gift|Файлы Excel (*.xlsx; "
    "*.xls)|*.xlsx;*.xls|Текстовые файлы (*.txt)|*.txt"_w;
inline constexpr std::string_view kExportTxtTitle =
    "Укажите название текстового файла для сохранения теста"_w;
inline constexpr std::string_view kExportTxtFilter = "Текстовые файлы (*.txt)|*.txt"_w;
inline constexpr std::string_view kExportXlsTitle =
    "Укажите название файла Microsoft Excel для сохранения теста"_w;
inline constexpr std::string_view kExportXlsFilter = "Файлы Excel (*.xlsx)|*.xlsx"_w;

inline constexpr std::string_view kExportDone = "Экспорт теста успешно завершен."_w;
inline constexpr std::string_view kExportFailed = "Экспорт теста не удался."_w;
// Heading of the report window when import fails; the report lines follow as its text.
inline constexpr std::string_view kImportFailed =
    "Импорт теста не удался, тест не создан. Причины:"_w;
// Heading used only when some report line is more than a note.
inline constexpr std::string_view kImportReport =
    "Тест импортирован. Не все строки файла удалось принять:"_w;
// Heading for export remarks, shown before the completion message.
inline constexpr std::string_view kExportReport = "Замечания экспорта:"_w;
// The %1 placeholders here are filled with QString::arg: the bare program name for kProgramMissing
// and the full found path for kProgramNotStarted.
inline constexpr std::string_view kProgramMissing =
    "Не удается найти программу \"%1\". Проверьте, что она установлена вместе с редактором."_w;
inline constexpr std::string_view kProgramNotStarted = "Не удается запустить программу \"%1\"."_w;
// %1 takes the options file path.
inline constexpr std::string_view kOptionsNotSaved =
    "Не удается сохранить настройки в файл \"%1\"."_w;
// %1 takes the page address.
inline constexpr std::string_view kPageNotOpened = "Не удается открыть страницу \"%1\"."_w;

// The new-test dialog.
inline constexpr std::string_view kNewTestCaption = "Создание нового теста"_w;
inline constexpr std::string_view kNewFileLabel =
    "Имя файла, в котором будет храниться тест (без расширения)"_w;
inline constexpr std::string_view kNewTitleLabel =
    "Заголовок теста (будет отображаться в окне ORV Net)"_w;
inline constexpr std::string_view kNewCommentLabel = "Данные об авторе и прочая информация"_w;
inline constexpr std::string_view kNewProtect = "Защитить тест паролем (ввести и подтвердить)"_w;
// No trailing space here, unlike dialogtexts::kSavePassword; this one labels the keep-password box
// of the access-password dialog.
inline constexpr std::string_view kSavePassword = "Сохранить пароль"_w;
inline constexpr std::string_view kCreateTest = "Создать тест"_w;
inline constexpr std::string_view kCancel = "Отмена"_w;
// kOk and kCancel also label the buttons of the access-password and report windows.
inline constexpr std::string_view kOk = "ОК"_w;
inline constexpr std::string_view kHelpButton = "Справка"_w;

// The access-password dialog.
inline constexpr std::string_view kInputPassCaption = "Ввод пароля доступа"_w;
inline constexpr std::string_view kInputPassLabel = "Пароль доступа к тесту:"_w;

// Title of the report window shown after import and export.
inline constexpr std::string_view kReportCaption = "Отчет"_w;

}  // namespace orv::editor_window_texts
