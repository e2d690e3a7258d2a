#pragma once
// A suite folder with options and a statistics store of a few records, for
// the viewer's tests.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/GlobalOptionsUnit.h"
#include "statistics/StatItem.h"
#include "support/TempDir.h"

namespace orv::test {

// A record with these cells; the log names the person.
TStatItem StatRecord(std::string_view fio, std::string_view test, std::string_view mark,
                     std::string_view interrupt = "Нет");

class StatisticHome {
 public:
  StatisticHome();
  ~StatisticHome();
  // Options changed before the window is made.
  void SetOptions(const std::function<void(TGlobalOptions&)>& change);
  // Appends records as Kestrel would (this installation) or as another one.
  void Add(const std::vector<TStatItem>& items, bool otherInstallation = false);
  std::string OptionsFile() const;
  std::string StoreFile() const;
  // The names (FIO, UTF-8) of the store's records in record order.
  std::vector<std::string> StoredNames() const;
  const std::filesystem::path& Path() const { return dir_.path(); }

 private:
  TempDir dir_;
};

}  // namespace orv::test
