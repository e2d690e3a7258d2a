#pragma once
// Texts and fixed names of the test model and archive, as the programs show
// and store them. Every text is Windows-1251 (converted from the UTF-8 source
// at compile time by _w).

#include <string_view>

#include "model/Cp1251.h"

namespace orv::texts {
using namespace orv::literals;

// Attachment kinds.
inline constexpr std::string_view kAttachNone = "данных нет"_w;
inline constexpr std::string_view kAttachPicture = "Изображение"_w;
inline constexpr std::string_view kAttachSound = "Звуковые данные"_w;
inline constexpr std::string_view kAttachVideo = "Видео клип"_w;
inline constexpr std::string_view kAttachFormula = "формула Microsoft Equation"_w;
inline constexpr std::string_view kAttachOle = "OLE объект"_w;

// Question kinds, as the editor names them.
inline constexpr std::string_view kQuestSingle = "С одним вариантом ответа"_w;
inline constexpr std::string_view kQuestInput = "С вводом ответа с клавиатуры"_w;
inline constexpr std::string_view kQuestMultiple = "С выбором нескольких вариантов"_w;
inline constexpr std::string_view kQuestSequence = "С установкой последовательности вариантов"_w;

// How a picture or video of a question is fitted (Attach.ShownType 0, 1, 2).
inline constexpr std::string_view kShownTypes[3] = {
    "Без растягивания / сжатия"_w,
    "Разрешить растягивание и сжатие"_w,
    "Растягивание и сжатие с сохранением пропорций"_w,
};

// Archive error texts, by TZipErrorCode (0 has none).
inline constexpr std::string_view kZipErrors[9] = {
    ""_w,
    "не все вложения присутствуют в архиве"_w,
    "неизвестная ошибка"_w,
    "неверный или поврежденный архив"_w,
    "индекс вне диапазона"_w,
    "нет пароля доступа"_w,
    "ошибка записи/чтения"_w,
    "вопрос поврежден"_w,
    "архив переполнен: в тесте может быть не больше 65 533 вопросов и вложений"_w,
};

inline constexpr std::string_view kYes = "Да"_w;
inline constexpr std::string_view kNo = "Нет"_w;
inline constexpr std::string_view kYesUpper = "ДА"_w;

// FormatSeconds and DefaultTestName.
inline constexpr std::string_view kMinutesSeconds = "%d мин %d сек"_w;
inline constexpr std::string_view kSeconds = "%d сек"_w;
inline constexpr std::string_view kDefaultTestName = "Тест_от_%d_%d_%d_%d_%d_%d"_w;

}  // namespace orv::texts

namespace orv {

// The alphabet of archive entry names: 36 characters, no E and I twice.
inline constexpr std::string_view kEntryAlphabet = "ABCDIFGHIJKLMNOPQRSTUVWXYZ0123456789";
// The alphabet of UniqueFileName: 64 characters, no e/E, i and I twice.
inline constexpr std::string_view kFileNameAlphabet =
    "abcdifghijklmnopqrstuvwxyzABCDIFGHIJKLMNOPQRSTUVWXYZ0123456789_$";

// Fixed names of the test archive.
inline constexpr std::string_view kTestPasswordPrefix = "PlumGarden";
inline constexpr std::string_view kIndexEntry = "INDEX.SYS";
inline constexpr std::string_view kInfoEntry = "INFO.SYS";
inline constexpr std::string_view kInfoMainSection = "MAIN";
inline constexpr std::string_view kPackLevelKey = "PackLevel";
inline constexpr std::string_view kTestInfoKey = "TestInfo";
inline constexpr std::string_view kQuestionExtension = ".QST";
inline constexpr std::string_view kDisabledQuestionExtension = ".!!!";
inline constexpr std::string_view kTestWorkFolder = "_$ORV_NET";
inline constexpr int kDefaultPackLevel = 6;

}  // namespace orv
