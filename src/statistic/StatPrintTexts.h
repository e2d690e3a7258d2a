#pragma once
// The printed layouts' fixed lines (UTF-8).

namespace orv::statprint_texts {

inline constexpr const char* kLineFormat = "%1: %2";
inline constexpr const char* kLogBegin =
    "------------------------- ЖУРНАЛ ----------------------------";
inline constexpr const char* kLogEnd =
    "----------------------КОНЕЦ ЖУРНАЛА -------------------------";

}  // namespace orv::statprint_texts
