/*
 * Two thin adapters that forward the session's archive and password interfaces to a TZipTest and a
 * TPassesKeeper, both held by reference.
 */
#pragma once
// The local tester's test archive and password lookup on the real test
// archive (TZipTest) and password keeper (TPassesKeeper).

#include "model/TestUnit.h"
#include "session/TestArchive.h"
#include "settings/PassKeeperUnit.h"

namespace orv {

class TZipTestArchive : public TTestArchive {
 public:
  explicit TZipTestArchive(TZipTest& test) : test_(test) {}
  std::uint8_t Open(const std::string& fileName, const std::string& password) override;
  std::string GetCaption() override { return test_.GetCaption(); }
  std::string GetTestInfo() override { return test_.GetTestInfo(); }
  TTestSettings ReadSettings() override;
  std::int32_t QuestCount() override { return test_.QuestCount(); }
  std::uint8_t ReadQuestion(std::int32_t index, TTestQuestion& question) override;
  void SetExtractAttaches(bool extract) override { test_.ExtractAttaches = extract; }

 private:
  // Borrowed, not owned: the TZipTest must outlive this adapter. SetExtractAttaches writes the
  // TZipTest's ExtractAttaches flag directly.
  TZipTest& test_;
};

class TKeeperPasswords : public TPasswordLookup {
 public:
  explicit TKeeperPasswords(const TPassesKeeper& keeper) : keeper_(keeper) {}
  std::string PasswordFor(const std::string& fileName) override {
    return keeper_.GetPassword(fileName);
  }

 private:
  // Also borrowed: the keeper must outlive the lookup, which only reads from it.
  const TPassesKeeper& keeper_;
};

}  // namespace orv
