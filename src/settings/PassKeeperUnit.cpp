#include "settings/PassKeeperUnit.h"

#include <algorithm>
#include <filesystem>

#include "model/Cp1251.h"
#include "model/FileLock.h"
#include "model/UtilsUnit.h"
#include "model/ZipArchive.h"
#include "settings/GlobalOptionsUnit.h"
#include "settings/SuiteFolder.h"

namespace orv {

namespace {

// The bare name after the last separator of either kind: keeper entries made
// from Windows paths and from this system's paths both count by bare name.
std::string BareName(std::string_view path) {
  const auto pos = path.find_last_of("/\\");
  return std::string(pos == std::string_view::npos ? path : path.substr(pos + 1));
}

bool MeansDamage(ZipResult result) {
  return result == ZipResult::NotArchive || result == ZipResult::Damaged ||
         result == ZipResult::WrongPassword;
}

// The text of the keeper entry; NotFound when there is no file or no entry.
ZipResult ReadKeeperText(const std::string& file, std::string& text) {
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) return ec ? ZipResult::IoError : ZipResult::NotFound;
  ZipReader reader;
  const ZipResult opened = reader.Open(file);
  if (opened != ZipResult::Ok) return opened;
  const ZipEntryInfo* entry = reader.Find(kKeeperEntry);
  if (!entry) return ZipResult::NotFound;
  return reader.Extract(*entry, kKeeperPassword, text);
}

}  // namespace

TPassesKeeper::TPassesKeeper(std::string fileName, Mode mode, std::string optionsArchive)
    : fileName_(std::move(fileName)), optionsArchive_(std::move(optionsArchive)), mode_(mode) {
  if (optionsArchive_.empty()) {
    const auto folder = std::filesystem::path(fileName_).parent_path();
    optionsArchive_ = (folder / std::string(kOptionsFileName)).string();
  }
  std::string text;
  const ZipResult read = ReadKeeperText(fileName_, text);
  if (read == ZipResult::Ok) {
    pairs_ = PairsOfText(text);
  } else if (MeansDamage(read)) {
    // The password is fixed: a file it does not open is damaged. It is kept
    // aside (checked again under the lock, another program may have replaced
    // it meanwhile), and the keeper starts empty.
    FileLock lock(fileName_, FileLock::Exclusive);
    if (MeansDamage(ReadKeeperText(fileName_, text))) MoveAside(fileName_);
  }
}

TPassesKeeper::~TPassesKeeper() {
  if (mode_ == Writable) Save();
}

namespace {

std::vector<TPassPair> PairsOfLines(const std::vector<std::string>& lines) {
  std::vector<TPassPair> pairs;
  for (std::size_t i = 1; i < lines.size(); i += 2)
    pairs.push_back({lines[i], i + 1 < lines.size() ? lines[i + 1] : std::string()});
  return pairs;
}

}  // namespace

std::vector<TPassPair> TPassesKeeper::PairsOfText(std::string_view text) const {
  const std::vector<std::string> lines = SplitLines(text);
  if (lines.empty() || lines.front() != ReadProgID(optionsArchive_)) return {};
  return PairsOfLines(lines);
}

int CountKeeperPairs(const std::string& fileName) {
  std::string text;
  if (ReadKeeperText(fileName, text) != ZipResult::Ok) return 0;
  return static_cast<int>(PairsOfLines(SplitLines(text)).size());
}

std::string TPassesKeeper::GetPassword(std::string_view testFileName) const {
  const std::string name = BareName(testFileName);
  for (const auto& pair : pairs_)
    if (pair.FileName == name) return pair.Password;
  return {};
}

void TPassesKeeper::SetPassword(std::string_view testFileName, std::string_view password,
                                bool keep) {
  const std::string name = BareName(testFileName);
  if (std::find(changed_.begin(), changed_.end(), name) == changed_.end()) changed_.push_back(name);
  auto pair = std::find_if(pairs_.begin(), pairs_.end(),
                           [&](const TPassPair& p) { return p.FileName == name; });
  if (pair != pairs_.end())
    pair->Password = std::string(password);
  else
    pairs_.push_back({name, std::string(password)});
  auto same = [&](const std::string& n) { return SameTextLatin(n, name); };
  if (keep) {
    std::erase_if(notKept_, same);
  } else if (std::none_of(notKept_.begin(), notKept_.end(), same)) {
    notKept_.push_back(name);
  }
}

bool TPassesKeeper::IsKept(std::string_view testFileName) const {
  const std::string name = BareName(testFileName);
  return std::none_of(notKept_.begin(), notKept_.end(),
                      [&](const std::string& n) { return SameTextLatin(n, name); });
}

bool TPassesKeeper::Save() {
  if (mode_ != Writable) return false;
  // A name or password holding a line break would shift every later pair.
  auto oneLine = [](std::string s) {
    std::erase_if(s, [](char c) { return c == '\r' || c == '\n'; });
    return s;
  };
  auto isChanged = [&](const std::string& name) {
    return std::find(changed_.begin(), changed_.end(), name) != changed_.end();
  };
  FileLock lock(fileName_, FileLock::Exclusive);
  // The file as it is now: the pairs of names this keeper did not touch are
  // taken from it, whatever another writer saved there since we read it.
  std::string current;
  std::vector<TPassPair> merged;
  if (ReadKeeperText(fileName_, current) == ZipResult::Ok) merged = PairsOfText(current);
  std::erase_if(merged, [&](const TPassPair& p) { return isChanged(p.FileName); });
  for (const auto& pair : pairs_)
    if (isChanged(pair.FileName) && IsKept(pair.FileName)) merged.push_back(pair);

  std::string text = ReadProgID(optionsArchive_) + "\r\n";
  for (const auto& pair : merged)
    text += oneLine(pair.FileName) + "\r\n" + oneLine(pair.Password) + "\r\n";
  ZipWriter writer;
  if (writer.Begin(fileName_) != ZipResult::Ok) return false;
  if (writer.Add(kKeeperEntry, text, kKeeperPassword, 0) != ZipResult::Ok) return false;
  if (writer.Commit("") != ZipResult::Ok) return false;

  // The pairs known for this run only stay known.
  for (const auto& pair : pairs_)
    if (!IsKept(pair.FileName)) merged.push_back(pair);
  pairs_ = std::move(merged);
  changed_.clear();
  return true;
}

}  // namespace orv
