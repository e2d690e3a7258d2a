#pragma once
// The server's test source on a test archive: questions are read with their
// attachments extracted into the archive's working folder.

#include <string>

#include "model/TestUnit.h"
#include "net/TestSource.h"

namespace orv {

class TZipTestSource : public TTestSource {
 public:
  TZipTestSource() {
    test_.ExtractAttaches = true;
    test_.ProgressEnabled = true;
  }

  bool Open(const std::string& fileName, const std::string& password) override {
    return test_.Open(fileName, password);
  }
  int QuestCount() override { return test_.QuestCount(); }
  void ReadSettings(TTestSettings& settings) override { test_.ReadSettings(settings); }
  bool ReadQuestion(int index, TTestQuestion& q) override {
    test_.ReadQuestion(index, q);
    return test_.LastError() == zeNone;
  }
  std::string GetCaption() override { return test_.GetCaption(); }
  std::string GetTestInfo() override { return test_.GetTestInfo(); }
  void SetTempBase(const std::string& base) override { test_.SetTempBase(base); }
  std::string WorkingFolder() override { return test_.WorkFolder(); }

  TZipTest& Zip() { return test_; }

 private:
  TZipTest test_;
};

}  // namespace orv
