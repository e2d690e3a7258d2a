#pragma once
// What the server side needs of a test archive: open it, read its settings,
// its title and comment, and read a question with its attachment files
// extracted into a working folder. The test archive object answers this; the
// seam also lets the dialogue run on tests held in memory.

#include <string>

#include "model/TestTypes.h"

namespace orv {

class TTestSource {
 public:
  virtual ~TTestSource() = default;

  virtual bool Open(const std::string& fileName, const std::string& password) = 0;
  virtual int QuestCount() = 0;
  virtual void ReadSettings(TTestSettings& settings) = 0;
  // Fills q as far as it can be read; attachment files are extracted into
  // WorkingFolder() and their AttachFile fields become full paths there.
  virtual bool ReadQuestion(int index, TTestQuestion& q) = 0;
  virtual std::string GetCaption() = 0;
  virtual std::string GetTestInfo() = 0;  // "/n" not yet decoded
  // Moves the working folder to "_$ORV_NET" inside base.
  virtual void SetTempBase(const std::string& base) = 0;
  // The folder attachment files are extracted into (trailing separator).
  virtual std::string WorkingFolder() = 0;
};

}  // namespace orv
