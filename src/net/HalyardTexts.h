#pragma once
// Texts of the network server's logic: the client's log, the attempt record,
// the connection list and the offered tests. Windows-1251 (converted from the
// UTF-8 source by _w).

#include <string_view>

#include "model/Cp1251.h"

namespace orv::texts {
using namespace orv::literals;

// A connection's description: host name, address, port.
inline constexpr std::string_view kConnectionDescr = "\"%s\" - %s:%d"_w;

// Client tree.
inline constexpr std::string_view kServerOff = "Сервер отключен"_w;
inline constexpr std::string_view kServerOn = "Сервер - localhost:%d"_w;

// Client window's screen log.
inline constexpr std::string_view kClientCaption = "Информация о клиенте"_w;
inline constexpr std::string_view kClientConnected =
    "Подключился клиент %s\r\nК серверу было произведено подключение, но клиент не "
    "проинициализировался\r\n\r\nПричины:\r\n1. Медленая связь. Тогда просто нужно немного "
    "подождать ...\r\n2. Клиент не является программой из пакета ORV Net"_w;
inline constexpr std::string_view kClientWaiting = "Пользователь вводит свои данные ... "_w;
inline constexpr std::string_view kScreenLoggedIn = "%s %s (%s) вошел в систему тестирования"_w;
inline constexpr std::string_view kScreenTestChosen = "%s Выбрал тест \"%s\""_w;
inline constexpr std::string_view kScreenQuestion = "%s Задан вопрос (%d из %d), приоритет - %d:"_w;
inline constexpr std::string_view kScreenAnswer = "%s Ответ пользователя:"_w;
inline constexpr std::string_view kScreenPreMark = "Предварительная оценка - [%d]"_w;
inline constexpr std::string_view kScreenSkipped = "%s Пользователь пропустил вопрос"_w;
inline constexpr std::string_view kScreenInterrupted = "%s Пользователь прервал тест"_w;
inline constexpr std::string_view kScreenTestTimeOut = "%s Время, отпущенное на тест, истекло"_w;

// The attempt's log in the statistics record.
inline constexpr std::string_view kRecordStart = "Начало тестирования"_w;
inline constexpr std::string_view kRecordQuestion = "Задан вопрос \"%s\""_w;
inline constexpr std::string_view kRecordPriority = "Приоритет вопроса %d"_w;
inline constexpr std::string_view kRecordAnswer = "Ответ пользователя:\r\n----\r\n%s\r\n---"_w;
inline constexpr std::string_view kRecordPreMark = "Предварительная оценка %d"_w;
inline constexpr std::string_view kRecordSkipped = "Вопрос пропущен пользователем"_w;
inline constexpr std::string_view kRecordInterrupted = "Тест прерван пользователем"_w;
inline constexpr std::string_view kRecordTestTimeOut =
    "Время, отпущенное на тестирование, истекло"_w;
inline constexpr std::string_view kConnectionLost = "Обрыв соединения"_w;
inline constexpr std::string_view kRecordResumed = "Продолжение после перерыва %d сек"_w;

// A held attempt: the drop, the resume and the end of the grace period.
inline constexpr std::string_view kScreenHeld = "%s Соединение потеряно, попытка сохраняется %s"_w;
inline constexpr std::string_view kScreenResumed =
    "%s Соединение восстановлено: тест \"%s\" продолжается после перерыва %d сек"_w;
inline constexpr std::string_view kEventHeldStored =
    "Попытка %s (%s) с %s не продолжена: сохранена как \"Обрыв соединения\""_w;
inline constexpr std::string_view kGraceMinutes = "%d мин"_w;
inline constexpr std::string_view kGraceSeconds = "%d сек"_w;
// The node of held attempts in the client tree: their number.
inline constexpr std::string_view kHeldNode = "Сохраненные попытки (%d)"_w;
// Name, field, address, the grace time left as minutes:seconds; the tool
// tip the test and the time of the drop.
inline constexpr std::string_view kHeldItem = "%s (%s) - %s, ещё %d:%02d"_w;
inline constexpr std::string_view kHeldTip = "%s, обрыв в %s"_w;
// Its menu.
inline constexpr std::string_view kHeldStoreItem = "Сохранить попытку как \"Обрыв соединения\""_w;
inline constexpr std::string_view kHeldDropItem = "Удалить попытку без сохранения ..."_w;
inline constexpr std::string_view kHeldDropAsk =
    "Удалить попытку \"%s\"? Ее результат не попадет в статистику."_w;

// Offered tests.
inline constexpr std::string_view kChosenTestsFile = "NetTests.txt";
inline constexpr std::string_view kLockedComment = "* Требуется ввести пароль доступа к тесту *"_w;
inline constexpr std::string_view kNoComment = "* Комментарий к тесту отсутствует *"_w;

}  // namespace orv::texts

namespace orv::texts {
// Lines of the server's event log (terminal).
inline constexpr std::string_view kEventDisconnected = "Клиент %s отключился"_w;
}  // namespace orv::texts
