#pragma once
// Texts of the statistics store and of its records (Windows-1251).

#include <string_view>

#include "model/Cp1251.h"

namespace orv::texts {
using namespace orv::literals;

// Put in front of the log of a record written by another installation.
inline constexpr std::string_view kOtherComputerWarning =
    "ВНИМАНИЕ! Тест проводился не на этом компьютере."_w;

// Captions of the record's fields, in field order (print and export).
inline constexpr std::string_view kStatItemCaptions[10] = {
    "Фамилия Имя Отчество"_w,  "Дополнительно"_w,        "Название теста"_w, "Дата проведения"_w,
    "Длительность"_w,          "Макс.оценка"_w,          "Оценка"_w,         "Был ли прерван"_w,
    "Сетевая идентификация"_w, "Журнал каждого теста"_w,
};

// Captions of the viewer's nine list columns; the second is the option
// LogoAdditionField, this its design caption.
inline constexpr std::string_view kStatColumnCaptions[9] = {
    "ФИО"_w,
    "Дополнительно"_w,
    "Название теста"_w,
    "Дата проведения"_w,
    "Длительность"_w,
    "Макс. оценка"_w,
    "Оценка"_w,
    "Прерван"_w,
    "Сетевая идентификация"_w,
};

// The lines around each log in a text export of the records.
inline constexpr std::string_view kExportLogBegin =
    "------------------------- ЖУРНАЛ ----------------------------"_w;
inline constexpr std::string_view kExportLogEnd =
    "----------------------КОНЕЦ ЖУРНАЛА -------------------------"_w;

// Values of Interrupt.
inline constexpr std::string_view kInterruptYes = "Да"_w;
inline constexpr std::string_view kInterruptNo = "Нет"_w;
inline constexpr std::string_view kInterruptConnectionLost = "Обрыв соединения"_w;

// HostName of the local tester's records.
inline constexpr std::string_view kLocalHostName = "LocalHost (127.0.0.1)";

// Why a record could not be written to the store.
inline constexpr std::string_view kReasonNoFolder = "папка файла статистики не существует"_w;
inline constexpr std::string_view kReasonFolderInPlace =
    "на месте файла статистики находится папка"_w;
inline constexpr std::string_view kReasonFileReadOnly = "нет прав на запись в файл статистики"_w;
inline constexpr std::string_view kReasonFolderReadOnly =
    "нет прав на запись в папку файла статистики"_w;
inline constexpr std::string_view kReasonDiskFull = "на диске нет свободного места"_w;
inline constexpr std::string_view kReasonOther = "ошибка записи, код"_w;

}  // namespace orv::texts
