#pragma once
// Texts of the result window.

#include <cstdint>
#include <string>

namespace orv {

// The mark and its unit word: "1 балл", "2 балла", "5 баллов", "11 баллов".
std::string MarkWithUnit(std::int64_t mark);
// The duration as the result window shows it ("1 мин 15 сек", "60 сек").
std::string DurationText(std::int64_t seconds);

}  // namespace orv
