#pragma once
// Texts of the Qt support layer (help window), Windows-1251 like every system
// text of the suite.

#include <string_view>

#include "model/Cp1251.h"

namespace orv::texts {
using namespace orv::literals;

inline constexpr std::string_view kHelpCaption = "Справка ORV Net"_w;
inline constexpr std::string_view kHelpContents = "Содержание"_w;
inline constexpr std::string_view kHelpBack = "Назад"_w;
inline constexpr std::string_view kHelpForward = "Вперёд"_w;
inline constexpr std::string_view kHelpClose = "Закрыть"_w;
inline constexpr std::string_view kHelpTopicMissing = "Раздел справки \"%1\" не найден."_w;

}  // namespace orv::texts
