#pragma once
// Wren's own texts: the settings dialog, the wait for the server and the
// lost connection (the testing windows' texts stand with the session's).

#include <string_view>

#include "model/Cp1251.h"

namespace orv::wren_texts {

using namespace orv::literals;

inline constexpr std::string_view kApplicationTitle = "Клиент тестирования"_w;

// The settings dialog.
inline constexpr std::string_view kSettingsCaption = "Настройка клиента тестирования"_w;
inline constexpr std::string_view kSettingsAddress = "Адрес серверного компьютера"_w;
inline constexpr std::string_view kSettingsPort = "Порт"_w;
inline constexpr std::string_view kBadPort = "Неверно задан порт"_w;
inline constexpr std::string_view kNoAddress =
    "Не введен сетевой адрес компьютера, являющегося сервером"_w;
inline constexpr std::string_view kSettingsNotSaved =
    "Не удалось записать настройки в файл \"%s\"."_w;

// The wait for the server: its address as written in the settings, the port.
inline constexpr std::string_view kWaitCaption = "Запуск тестирования"_w;
inline constexpr std::string_view kWaitHint =
    "Программа пытается подключиться к серверу %s:%d\r\nЖдите ..."_w;

inline constexpr std::string_view kConnectionLost =
    "Соединение с сервером потеряно. Работа программы будет завершена."_w;

}  // namespace orv::wren_texts
