#pragma once
// Remembered test passwords, shared through the keeper file "kptank.bin" (an
// archive of the suite's container with one stored entry "pD"). The editor
// remembers the passwords of the tests it creates or opens; the testers and
// the server look them up by bare test file name.
//
// Only the editor writes the file: it creates its keeper writable. Everyone
// else's keeper is read-only for the whole run and never saves, also not when
// destroyed, so a tester that ends cannot put back an older list over
// passwords the editor saved meanwhile.

#include <string>
#include <string_view>
#include <vector>

namespace orv {

struct TPassPair {
  std::string FileName;  // bare file name, in the caller's letter case
  std::string Password;  // the test's own password

  friend bool operator==(const TPassPair&, const TPassPair&) = default;
};

class TPassesKeeper {
 public:
  enum Mode { ReadOnly, Writable };

  // Loads the keeper file; the pairs are kept only when the file was written
  // by this installation (its first line equals the ProgID in the options
  // archive). `optionsArchive` defaults to "ORVNet.cin" beside the keeper file.
  // A keeper file that its fixed password does not open is damaged: it is
  // moved aside (said so on standard error) and the keeper starts empty.
  TPassesKeeper(std::string fileName, Mode mode, std::string optionsArchive = {});
  // A writable keeper saves; a read-only one does nothing.
  ~TPassesKeeper();
  TPassesKeeper(const TPassesKeeper&) = delete;
  TPassesKeeper& operator=(const TPassesKeeper&) = delete;

  // The password of the first pair with exactly this bare name; empty when none.
  std::string GetPassword(std::string_view testFileName) const;
  // Sets (or adds) the pair of the bare name; `keep` false keeps it for this
  // run only (it is not written to the file).
  void SetPassword(std::string_view testFileName, std::string_view password, bool keep);
  // False when the bare name is among those not to be written (case ignored).
  bool IsKept(std::string_view testFileName) const;

  // Writes the file under the current ProgID, atomically and under the
  // keeper file's lock, merged: the pairs are those the file holds at that
  // moment, with only the names this keeper set since it was loaded (or last
  // saved) replaced, added, or left out when not kept. So a long-lived keeper
  // never puts back an older password over one another writer saved
  // meanwhile. Afterwards the keeper holds what it wrote (and its pairs for
  // this run only). False when the keeper is read-only or the file could not
  // be written (the editor then sounds its beep).
  bool Save();

  bool IsWritable() const { return mode_ == Writable; }
  const std::vector<TPassPair>& Pairs() const { return pairs_; }
  const std::string& FileName() const { return fileName_; }

 private:
  // The pairs of a keeper text written by this installation; none otherwise.
  std::vector<TPassPair> PairsOfText(std::string_view text) const;

  std::vector<std::string> notKept_;
  std::vector<std::string> changed_;  // bare names set since loaded or saved
  std::string fileName_;
  std::string optionsArchive_;
  Mode mode_;
  std::vector<TPassPair> pairs_;
};

// The number of pairs a keeper file holds, whichever installation wrote it;
// 0 when there is no file or it cannot be read.
int CountKeeperPairs(const std::string& fileName);

inline constexpr std::string_view kKeeperPassword = "Fox_Ran_Up_A_Elm?";
inline constexpr std::string_view kKeeperEntry = "pD";

}  // namespace orv
