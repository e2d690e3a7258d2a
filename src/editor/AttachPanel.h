#pragma once
// The attachment panel of the question editor: the question's attachment and
// one per answer, each with its kind chooser, its view (picture, sound, video,
// or the neutral box of a formula or OLE object), its display settings and the
// button that saves a copy of it. One media player for the whole panel.

#include <QWidget>
#include <string>

#include "model/TestTypes.h"

namespace orv {

// One attachment as the panel holds it: the file (a path on disk, or
// "NONONONO.NON" for none) and its display settings as edited.
struct TAttachValue {
  std::string File;  // a path in the system's encoding (UTF-8)
  TAttachParams Params;
};

class TfrAttaches : public QWidget {
  Q_OBJECT
 public:
  explicit TfrAttaches(QWidget* parent = nullptr);
  ~TfrAttaches() override;

  // Where new formula and OLE files are made (the test object's working folder).
  void SetWorkFolder(const std::string& folder);
  // Answer tabs added or removed at the end until there are `count`.
  void SetAnswerCount(int count);
  // The typed-answer kind has no answer attachments: the tab row is hidden and
  // every answer reads as none.
  void AllowAnswerAttachments(bool allow);
  // Shows an attachment (its kind told by the file's extension; none for
  // "NONONONO.NON" or an empty name) without marking anything changed.
  void SetQuestionAttachment(const std::string& file, const TAttachParams& params);
  void SetAnswerAttachment(int index, const std::string& file, const TAttachParams& params);
  // The attachment as edited. With `save`, a formula or OLE object gets its size
  // trailer written into its file first; false (and `error` set, Windows-1251)
  // when that file cannot be written: the question must not be saved then.
  bool QuestionAttachment(bool save, TAttachValue& value, std::string& error);
  bool AnswerAttachment(int index, bool save, TAttachValue& value, std::string& error);
  // No answer tabs, no question attachment, the question page in front.
  void Clear();
  // Stops a sound or video that plays.
  void StopMedia();

 signals:
  // Any change the author made inside the panel.
  void Changed();
};

}  // namespace orv
