/*
 * Holds the texts of Halyard's windows as string_view constants, grouped by window: main window
 * menus, actions and hints, the questions asked before deactivating or changing the port, messages
 * for records the statistics store refused, and the captions of the client, test-choice, password,
 * statistics and port dialogs. Several constants are printf-style templates whose %s and %d slots
 * are filled by FormatText, so the number, order and type of those slots must match the arguments
 * the callers pass. kColumns lists the nine statistics headers in the same order as StatColumns.
 */
#pragma once
// Texts of Halyard's windows. Windows-1251 (converted from the UTF-8 source
// by _w); the texts of the client's log are those of the server's logic
// (net/HalyardTexts.h).

#include <string_view>

#include "model/Cp1251.h"

namespace orv::halyard_texts {

using namespace orv::literals;

// The only constant here written without _w, so it stays exactly as written in the source.
inline constexpr std::string_view kMutexName = "ORVNET - Halyard";
// Text with quotes inside, escaped as \" within the literal.
inline constexpr std::string_view kAlreadyRunning =
    "Программа \"Сервер сетевого тестирования\" уже запущена."_w;
// Passed to ShowAbout by the main window's About action.
inline constexpr std::string_view kAppTitle = "Сервер тестирования"_w;

// kCaptionAttention titles every OK/Cancel question and the note about changed tests.
inline constexpr std::string_view kCaptionAttention = "Внимание!"_w;
// Title of the box shown when the port cannot be opened.
inline constexpr std::string_view kCaptionError = "Ошибка!"_w;
inline constexpr std::string_view kCaptionErrorShort = "Ошибка"_w;
inline constexpr std::string_view kCaptionInformation = "Информация"_w;

// Main window.
inline constexpr std::string_view kMainCaption = "Сервер сетевого тестирования"_w;
// The four menu titles, added to the menu bar in this order by MakeMenus.
inline constexpr std::string_view kMenuTesting = "Тестирование"_w;
inline constexpr std::string_view kMenuNet = "Сеть"_w;
inline constexpr std::string_view kMenuView = "Вид"_w;
inline constexpr std::string_view kMenuHelp = "?"_w;
// Action captions. The same actions appear in both the menus and the toolbar.
inline constexpr std::string_view kActChooseTests = "Выбор доступных тестов"_w;
inline constexpr std::string_view kActOpenSocket = "Активировать сервер"_w;
inline constexpr std::string_view kActCloseSocket = "Деактивировать сервер"_w;
inline constexpr std::string_view kActShowStat = "Статистика сеанса ..."_w;
inline constexpr std::string_view kActExit = "Выход"_w;
inline constexpr std::string_view kActChangePort = "Изменить TCP порт ..."_w;
inline constexpr std::string_view kActToolBar = "Панель инструментов"_w;
inline constexpr std::string_view kActStatusBar = "Строка состояния"_w;
inline constexpr std::string_view kActCascade = "Окна каскадом"_w;
inline constexpr std::string_view kActTileVertical = "Окна сверху вниз"_w;
inline constexpr std::string_view kActTileHorizontal = "Окна слева направо"_w;
inline constexpr std::string_view kActHelp = "Вызов справки"_w;
inline constexpr std::string_view kActAbout = "О программе ..."_w;
// Hints are used as both tooltip and status tip, and only for the actions that have one.
inline constexpr std::string_view kHintChooseTests = "Выбор тестов для проведения тестирования"_w;
inline constexpr std::string_view kHintOpenSocket = "Активация сервера сетевого тестирования"_w;
inline constexpr std::string_view kHintCloseSocket = "Деактивация сервера сетевого тестирования"_w;
inline constexpr std::string_view kHintShowStat =
    "Показ статистики данного сеанса работы программы сетевого тестирования"_w;
// Title the toolbar is created with.
inline constexpr std::string_view kToolBarTitle = "Панель инструментов"_w;
inline constexpr std::string_view kClientsTitle = "Подключения"_w;

// The %s receives the connection node's current text, shown in square brackets in the context
// menu.
inline constexpr std::string_view kDisconnectItem = "Разорвать соединение с [%s] ..."_w;
// Asked before kicking a connection, with the node text filled into %s.
inline constexpr std::string_view kDisconnectAsk = "Разорвать соединение с \"%s\"?"_w;
// Shown after choosing tests only while the server listens and has connections.
inline constexpr std::string_view kTestsChangedNote =
    "Изменения не коснутся подключений, которые уже произведены! Если необходимо, чтобы "
    "изменения коснулись всех подключений, выключите сервер и снова включите его"_w;
// Asked by Deactivate only when at least one connection exists; Cancel keeps the server running.
inline constexpr std::string_view kDeactivateAsk =
    "В данный момент имеются активные соединения! Выключить сервер?"_w;
// Asked before the port dialog opens while the server is active.
inline constexpr std::string_view kPortChangeAsk =
    "Для смены TCP-порта сервер необходимо деактивировать. Произвести отключение сервера?"_w;
// The port cannot be opened: the port and the socket layer's reason.
inline constexpr std::string_view kListenFailed =
    "Не удается активировать сервер на порту %d:\r\n%s"_w;
// Reasons put into kListenFailed's %s for an address-in-use error and an access error. Other
// socket errors use the socket layer's own text, converted to Windows-1251.
inline constexpr std::string_view kPortInUse = "порт уже занят другой программой"_w;
inline constexpr std::string_view kPortDenied = "нет прав на открытие этого порта"_w;

// A record the statistics store refused: the store's path, the reason; then
// where the record waits.
inline constexpr std::string_view kRecordNotStored =
    "Результат тестирования %s не удалось записать в файл статистики \"%s\" (%s)."_w;
// Its %s takes the spool file path. It is appended after a space to kRecordNotStored when the
// store reports Spooled.
inline constexpr std::string_view kRecordSpooled =
    "Результат сохранен в файле \"%s\" и будет добавлен в статистику при следующей записи."_w;
// Used in place of kRecordSpooled when the record could not be spooled either.
inline constexpr std::string_view kRecordLost = "Сохранить результат отдельно также не удалось."_w;

// Client window.
inline constexpr std::string_view kTabCurrent = "Текущий сеанс"_w;
// Tab captions of a connection's window.
inline constexpr std::string_view kTabPast = "Прошлые сеансы"_w;
inline constexpr std::string_view kGroupLog = "Журнал соединения"_w;

// Test choice.
inline constexpr std::string_view kChooseCaption =
    "Выбор доступных тестов для сетевого тестирования"_w;
inline constexpr std::string_view kChooseColumn = "Доступные тесты"_w;
inline constexpr std::string_view kChooseComment = "Комментарий теста"_w;
inline constexpr std::string_view kSelectAll = "Выделить все"_w;
inline constexpr std::string_view kUncheckAll = "Снять все метки"_w;
inline constexpr std::string_view kSelectTestHint = "Выделите интересующий тест"_w;
// Shown after a correct test password has been entered.
inline constexpr std::string_view kPasswordFits =
    "Пароль подходит. Содержимое теста будет доступно до следующего запуска программы."_w;
inline constexpr std::string_view kPasswordWrong = "Пароль неверен. Попробуйте еще ..."_w;
// Two %d slots: the number of tests, then the number chosen.
inline constexpr std::string_view kTestsCount = "Тестов: %d, выбрано: %d"_w;
inline constexpr std::string_view kOk = "ОК"_w;
inline constexpr std::string_view kCancel = "Отмена"_w;

// Test password.
inline constexpr std::string_view kEnterPassCaption = "Тест защищен паролем"_w;
// Caption and label of the password prompt for a protected test.
inline constexpr std::string_view kEnterPassLabel = "Пароль доступа к тесту"_w;

// Session statistics.
inline constexpr std::string_view kCurStatCaption = "Статистика текущего соединения"_w;
// Nine headers in StatColumns order. Entry 1 is replaced by LogoAdditionField when that option is
// set.
inline constexpr std::string_view kColumns[9] = {"ФИО"_w,
                                                 "Дополнительно"_w,
                                                 "Название теста"_w,
                                                 "Дата проведения"_w,
                                                 "Длительность"_w,
                                                 "Макс. оценка"_w,
                                                 "Оценка"_w,
                                                 "Прерван"_w,
                                                 "Сетевая идентификация"_w};
inline constexpr std::string_view kGroupLogOfTest = "Журнал выбранного теста"_w;
// Shown in the log box whenever no row of the statistics list is selected.
inline constexpr std::string_view kSelectRowHint =
    "Выделите элемент списка для получения подробной информации о проведении теста"_w;
inline constexpr std::string_view kExit = "Выход"_w;

// Port.
inline constexpr std::string_view kPortCaption = "Настройка порта"_w;
inline constexpr std::string_view kPortLabel = "Порт для прослушивания"_w;
// Message for a port the port dialog refuses.
inline constexpr std::string_view kBadPort = "Неверно задан порт"_w;

}  // namespace orv::halyard_texts
