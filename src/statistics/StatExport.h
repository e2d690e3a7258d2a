#pragma once
// The text export of the viewer's rows: for each row, "caption: cell" lines
// of the chosen columns, the log between two separator lines when chosen,
// and an empty line; Windows-1251, CR LF.

#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "statistics/StatTable.h"

namespace orv {

// Rows in the order given; false with a reason (the system's error text) in
// `error`; the file is written beside its target and renamed into place when
// whole, so a failed export leaves a file that was there as it was.
// `progress` gets (position + 1) * 100 / rows after each row that changes it.
bool ExportStatText(const std::filesystem::path& file, TStatTable& table,
                    const std::vector<int>& rows, const TStatFields& fields,
                    const std::array<std::string, kStatColumns>& captions, std::string& error,
                    const std::function<void(int)>& progress = {});

}  // namespace orv
