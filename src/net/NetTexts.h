#pragma once
// Texts of the network transfer: the error notice sent on a bad packet and the
// server's log lines. Windows-1251 (converted from the UTF-8 source by _w).

#include <string_view>

#include "model/Cp1251.h"

namespace orv::texts {
using namespace orv::literals;

// The five lines of the error notice, joined by CR LF with no break at the end.
// The first line is empty; the second ends with a blank.
inline constexpr std::string_view kNetNoticeLines[5] = {
    ""_w,
    "Вы пытались договориться с программой ORV Net 2.0, но у Вас ничего не получилось ... "_w,
    "Неверный пакет принятых данных, соединение будет закрыто..."_w,
    "Автор программы: разработчики ORV Net для Linux, вопросы - через список задач проекта"_w,
    "Программу можно получить в виде исходных текстов ORV Net для Linux и собрать на своем компьютере"_w,
};

// One answer of a question in the server's log: number from 1, text, priority.
// Two blanks stand between "приоритет" and the dash.
inline constexpr std::string_view kAnswerListLine = "Ответ %d : \"%s\", приоритет  - [%d]"_w;

// An attachment of a received question that the client could not write:
// the file's name and the system's reason.
inline constexpr std::string_view kAttachNotWritten =
    "Не удалось записать файл вложения \"%s\": %s"_w;

}  // namespace orv::texts
