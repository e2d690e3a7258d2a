/*
 * MemorySource serves tests from a caller-owned map keyed by file name, and Open must succeed
 * before the other reads return anything. SetTempBase must come before ReadQuestion, since it
 * fixes the folder that attachments are written to and prefixed with. The public opens and reads
 * counters let tests count calls, failed ones included. SimpleQuestion builds plain questions to
 * fill MemoryTest::Questions.
 */
#pragma once
// Tests held in memory behind the server's test source: each ReadQuestion
// writes the question's attachment files into the working folder and makes
// their AttachFile full paths there, as the test archive does.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "net/TestSource.h"
#include "support/TempDir.h"

namespace orv::test {

struct MemoryTest {
  std::string Caption;
  std::string Info;
  std::string Password;
  TTestSettings Settings;
  std::vector<TTestQuestion> Questions;
  std::map<std::string, std::string> Files;  // entry name -> bytes
};

class MemorySource : public TTestSource {
 public:
  // Only a reference is kept, so the map must outlive the source.
  explicit MemorySource(const std::map<std::string, MemoryTest>& tests) : tests_(tests) {}

  bool Open(const std::string& fileName, const std::string& password) override {
    // Cleared first so that a failed Open leaves no test open, not the previous one.
    current_ = nullptr;
    ++opens;
    const auto it = tests_.find(fileName);
    // An unknown name and a wrong password fail alike.
    if (it == tests_.end() || it->second.Password != password) return false;
    current_ = &it->second;
    return true;
  }
  int QuestCount() override { return current_ ? int(current_->Questions.size()) : 0; }
  void ReadSettings(TTestSettings& s) override {
    if (current_) s = current_->Settings;
  }
  bool ReadQuestion(int index, TTestQuestion& q) override {
    ++reads;
    // An out-of-range index fails without touching q, but it still counts in reads.
    if (!current_ || index < 0 || index >= QuestCount()) return false;
    q = current_->Questions[std::size_t(index)];
    // A name missing from Files still gets the folder prefix, though no file is written. With
    // folder "base_$ORV_NET/", "PICTURE1.JPG" becomes "base_$ORV_NET/PICTURE1.JPG".
    auto extract = [&](std::string& attachFile) {
      if (attachFile == kNoAttachFile) return;
      const auto f = current_->Files.find(attachFile);
      if (f != current_->Files.end()) WriteFileBytes(folder_ + attachFile, f->second);
      attachFile = folder_ + attachFile;
    };
    extract(q.AttachFile);
    for (auto& a : q.Answers) extract(a.AttachFile);
    return true;
  }
  std::string GetCaption() override { return current_ ? current_->Caption : ""; }
  std::string GetTestInfo() override { return current_ ? current_->Info : ""; }
  void SetTempBase(const std::string& base) override {
    folder_ = base + "_$ORV_NET/";
    std::filesystem::create_directories(folder_);
  }
  std::string WorkingFolder() override { return folder_; }

  int opens = 0;
  int reads = 0;

 private:
  const std::map<std::string, MemoryTest>& tests_;
  const MemoryTest* current_ = nullptr;
  std::string folder_;
};

// A question of `answers` answers with texts "Qn" and "An.k".
inline TTestQuestion SimpleQuestion(int n, int answers = 2) {
  TTestQuestion q;
  q.Text = "Q" + std::to_string(n);
  q.Priority = 1;
  for (int k = 0; k < answers; ++k) {
    TTestAnswer a;
    a.Text = "A" + std::to_string(n) + "." + std::to_string(k);
    // Only the first answer has Prior 1.
    a.Prior = static_cast<std::int8_t>(k == 0 ? 1 : 0);
    q.Answers.push_back(a);
  }
  return q;
}

}  // namespace orv::test
