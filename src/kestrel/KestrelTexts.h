#pragma once
// Kestrel's own texts: a record that could not be stored, and the demo test
// that the suite's first start puts into an empty test folder (the texts of
// the testing windows stand with the session's).

#include <string_view>

#include "model/Cp1251.h"

namespace orv::kestrel_texts {

using namespace orv::literals;

// A record the statistics store refused: the store's path, the reason, and
// where the record waits.
inline constexpr std::string_view kRecordNotStored =
    "Результат тестирования не удалось записать в файл статистики\r\n\"%s\"\r\n(%s)."_w;
inline constexpr std::string_view kRecordSpooled =
    "Результат сохранен в файле \"%s\" и будет добавлен в статистику при следующей записи."_w;
inline constexpr std::string_view kRecordLost =
    "Сохранить результат отдельно также не удалось: сообщите о нем преподавателю."_w;

// An attempt the program lost (a crash, a power cut): offered to go on.
// The name, the additional field, the test, the questions answered of all,
// the time used.
inline constexpr std::string_view kResumeCaption = "Продолжение тестирования"_w;
inline constexpr std::string_view kResumeQuestion =
    "Тестирование было прервано сбоем: программа закрылась, не сохранив результат.\r\n\r\n"
    "Тестируемый: %s (%s)\r\nТест: %s\r\nОтвечено вопросов: %d из %d\r\n"
    "Затрачено времени: %s\r\n\r\n"
    "Нажмите \"ОК\", чтобы продолжить тестирование с того вопроса, на котором оно "
    "прервалось, или \"Отмена\", чтобы сохранить попытку как прерванную."_w;

// The demo test.
inline constexpr std::string_view kDemoFileName = "Знакомство с ORV Net.ts2";
inline constexpr std::string_view kDemoPictureName = "figure.png";
inline constexpr std::string_view kDemoTitle = "Знакомство с ORV Net"_w;
inline constexpr std::string_view kDemoInfo =
    "Небольшой демонстрационный тест. Он появился в папке тестов при первом запуске "
    "ORV Net, чтобы показать все четыре вида вопросов и вопрос с рисунком./n"
    "Свои тесты создаются в редакторе тестов ORV Net."_w;

inline constexpr std::string_view kDemoQ1 =
    "Какая программа комплекса ORV Net проводит тестирование на этом компьютере?"_w;
inline constexpr std::string_view kDemoQ1Right = "Kestrel"_w;
inline constexpr std::string_view kDemoQ1Wrong1 = "Halyard"_w;
inline constexpr std::string_view kDemoQ1Wrong2 = "Statistic"_w;

inline constexpr std::string_view kDemoQ2 =
    "Какие программы комплекса ORV Net работают с тестируемым напрямую? "
    "Отметьте все верные варианты."_w;
inline constexpr std::string_view kDemoQ2Right1 = "Kestrel: тестирование на этом компьютере"_w;
inline constexpr std::string_view kDemoQ2Right2 = "Wren: тестирование по сети"_w;
inline constexpr std::string_view kDemoQ2Wrong = "Halyard: сервер тестирования"_w;

inline constexpr std::string_view kDemoQ3 =
    "Расположите шаги работы с Kestrel по порядку: перетащите варианты мышью."_w;
inline constexpr std::string_view kDemoQ3Step1 = "Ввод фамилии и имени"_w;
inline constexpr std::string_view kDemoQ3Step2 = "Выбор теста"_w;
inline constexpr std::string_view kDemoQ3Step3 = "Ответы на вопросы"_w;
inline constexpr std::string_view kDemoQ3Step4 = "Просмотр результата"_w;

inline constexpr std::string_view kDemoQ4 =
    "Как называется программа комплекса для просмотра результатов тестирования? "
    "Впишите название латиницей и нажмите \"ОК\" или Ctrl+Enter."_w;
inline constexpr std::string_view kDemoQ4Answer = "Statistic"_w;
inline constexpr std::string_view kDemoQ4Synonym = "ORV Net Statistic"_w;

inline constexpr std::string_view kDemoQ5 = "Какая фигура изображена на рисунке?"_w;
inline constexpr std::string_view kDemoQ5Right = "Треугольник"_w;
inline constexpr std::string_view kDemoQ5Wrong1 = "Круг"_w;
inline constexpr std::string_view kDemoQ5Wrong2 = "Квадрат"_w;

}  // namespace orv::kestrel_texts
