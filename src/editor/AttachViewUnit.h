#pragma once
// The view of one attachment in the question editor (frame
// TfrShowAttachesPanel): a picture fitted into its box, a sound or a video
// with its play button, or the neutral box of a formula or OLE object with
// its stored size; below it the display settings the editor edits for that
// kind and owner. Only the controls of its own kind exist.
//
// Formula and OLE objects cannot be shown or edited on this platform: they
// are kept as their files' bytes (editing/AttachFiles.h), a new one comes
// from "load from file", and the size window sets the size they are drawn at.

#include <QFrame>
#include <functional>
#include <string>

#include "editing/AttachFiles.h"
#include "model/TestTypes.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QToolButton;

namespace orv {

class TMediaPlayer;
class TNeutralBox;

// Asks the author for a file to open: the dialog's title and filter
// ("description|patterns|..."); an empty string when cancelled.
using TOpenFileAsk = std::function<QString(std::string_view title, std::string_view filter)>;

class TfrShowAttachesPanel : public QFrame {
  Q_OBJECT
 public:
  // `file` is a path on disk; `workFolder` is where an object that must be
  // written goes when its file lies elsewhere.
  TfrShowAttachesPanel(TAttachType kind, const std::string& file, const TAttachParams& params,
                       bool forAnswer, TMediaPlayer& player, std::string workFolder,
                       TOpenFileAsk askFile, QWidget* parent = nullptr);

  TAttachType Kind() const { return kind_; }
  const std::string& File() const { return file_; }
  // The settings as edited (the fields this kind and owner do not edit are
  // kept as they came).
  TAttachParams Params() const;
  TObjectSize ObjectSize() const { return object_.Size; }
  // A formula or OLE object's bytes as held (no trailer).
  const TObjectFile& Object() const { return object_; }

  // With `save`, a formula or OLE object is written to its file with its one
  // size trailer, and any other file is checked to be readable. False with a
  // message (Windows-1251) when that fails.
  bool Commit(bool save, std::string& error);

  // Takes a formula or OLE object loaded from elsewhere (the kind chooser's
  // load) as this view's content.
  void TakeObject(const TObjectFile& object);

  // Opens the size window (formula and OLE).
  void btnSizeClick();
  // Loads the object from a file the author chooses (formula and OLE).
  void btnLoadClick();
  void btnPlayClick();

 signals:
  // A change the author made.
  void Changed();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildPicture();
  void BuildSound();
  void BuildVideo();
  void BuildObject();
  void AddPopupAndReplace(std::string_view popupText, std::string_view replaceText);
  QWidget* OptionsRow();
  // The picture's and the video's choice of how the window shows them.
  void AddShownType(QWidget* row);
  // The play button of sound and video (btnPlay_), with its text.
  QPushButton* AddPlayButton(std::string_view text, QWidget* parent);
  void Fit();
  void UpdateBoxText();
  bool InWorkFolder(const std::string& path) const;

  TAttachType kind_;
  std::string file_;
  TAttachParams params_;
  bool forAnswer_;
  TMediaPlayer& player_;
  std::string workFolder_;
  TOpenFileAsk askFile_;
  TObjectFile object_;
  bool objectLoaded_ = false;  // the object's bytes are held
  QSize natural_;              // a picture's size

  QWidget* pnlView_ = nullptr;
  QWidget* pnlOptions_ = nullptr;
  QLabel* imgPicture_ = nullptr;
  TNeutralBox* box_ = nullptr;
  QWidget* pnlScreen_ = nullptr;
  QComboBox* cbxShownType_ = nullptr;
  QCheckBox* cbxPopup_ = nullptr;
  QCheckBox* cbxReplace_ = nullptr;
  QCheckBox* cbxAutoStart_ = nullptr;
  QPushButton* btnPlay_ = nullptr;
  QPushButton* btnLoad_ = nullptr;
  QToolButton* btnSize_ = nullptr;
};

}  // namespace orv
