/*
 * Builds a throwaway suite folder for the viewer's tests. The constructor points the suite-folder
 * override at a temporary directory, writes an options file whose TmpDir lies inside it, and gives
 * that file a ProgID; the destructor clears the override again. Add appends records to the store
 * file through TStatistic, stamped with this folder's ProgID or with a different one. StoredNames
 * reads the records back in record order and turns each FIO from CP1251 into UTF-8.
 */
#include "StatisticFixture.h"

#include "model/Cp1251.h"
#include "settings/SuiteFolder.h"
#include "statistics/StatisticUnit.h"

namespace orv::test {

TStatItem StatRecord(std::string_view fio, std::string_view test, std::string_view mark,
                     std::string_view interrupt) {
  TStatItem item;
  item.FIO = Utf8ToCp1251(fio);
  item.OtherInf = Utf8ToCp1251("10 А");
  item.TestName = Utf8ToCp1251(test);
  item.DateOfTest = "01.03.2026 10:00:00";
  item.TimeOfTest = Utf8ToCp1251("5 мин 0 сек");
  item.BonusSys = "500";
  item.Mark = std::string(mark);
  item.Interrupt = Utf8ToCp1251(interrupt);
  item.HostName = "LocalHost (127.0.0.1)";
  item.LogOfTest = Utf8ToCp1251("10:00:00 Журнал: " + std::string(fio) + "\r\n");
  return item;
}

StatisticHome::StatisticHome() {
  SetSuiteFolderOverride(dir_.path().string());
  TGlobalOptions options;
  LoadOptions(options, OptionsFile());
  options.TmpDir = (dir_.path() / "tmp").string() + "/";
  SaveOptions(options, OptionsFile());
  NewProgID(OptionsFile());
}

StatisticHome::~StatisticHome() {
  SetSuiteFolderOverride("");
}

void StatisticHome::SetOptions(const std::function<void(TGlobalOptions&)>& change) {
  TGlobalOptions options;
  LoadOptions(options, OptionsFile());
  change(options);
  SaveOptions(options, OptionsFile());
}

void StatisticHome::Add(const std::vector<TStatItem>& items, bool otherInstallation) {
  TStatistic store(StoreFile());
  // A ProgID other than the options file's marks the records as stored by another installation.
  // The viewer's tests use this to get the warning line and the mark image.
  store.ProgID = otherInstallation ? ".elsewhere" : ReadProgID(OptionsFile());
  for (const TStatItem& item : items) store.AddRecord(item);
}

std::string StatisticHome::OptionsFile() const {
  return (dir_.path() / "ORVNet.cin").string();
}
std::string StatisticHome::StoreFile() const {
  return (dir_.path() / "Statistic.dat").string();
}

std::vector<std::string> StatisticHome::StoredNames() const {
  TStatistic store(StoreFile());
  std::vector<std::string> names;
  for (int i = 0; i < store.Count(); ++i) {
    TStatItem item;
    store.ReadRecord(i, item);
    names.push_back(Cp1251ToUtf8(item.FIO));
  }
  return names;
}

}  // namespace orv::test
