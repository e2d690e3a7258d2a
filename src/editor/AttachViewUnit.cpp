/*
 * Builds and runs one attachment view. The constructor calls one Build function by kind, which
 * creates only that kind's view widgets and option controls and fills them from the stored params
 * before any change signal is connected. Params reads the edited controls back over the stored
 * params. Commit, called with save, either checks that a media file is readable or writes a
 * formula or OLE object with its size trailer into a file in the working folder, which may rename
 * file_. Fit places the picture or neutral box inside pnlView_ whenever the frame or pnlView_
 * resizes, and the event filter stops the shared player when a sound view or video screen is
 * clicked.
 */
#include "editor/AttachViewUnit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <filesystem>

#include "editor/AttachTexts.h"
#include "editor/ResizeFormUnit.h"
#include "model/UtilsUnit.h"
#include "qtsupport/QtText.h"
#include "qtsupport/SuiteStyle.h"
#include "session/widgets/MediaPlayer.h"
#include "session/widgets/NeutralBox.h"
#include "session/widgets/QuestAttachFormUnit.h"

namespace orv {

namespace at = attach_texts;
namespace fs = std::filesystem;

namespace {

// Turns a UTF-8 std::string path into a QString through QFile::decodeName; btnLoadClick converts
// back with QFile::encodeName.
QString Path(const std::string& file) {
  return QFile::decodeName(QByteArray::fromStdString(file));
}

// A path in a message (Windows-1251).
std::string PathText(const std::string& file) {
  return Utf8ToCp1251(file);
}

// Hands the theme icon names to ThemeIcon, with the current style's standard icon for `fallback`
// as the alternative.
QIcon Icon(std::initializer_list<const char*> names, QStyle::StandardPixmap fallback) {
  return ThemeIcon(names, QApplication::style()->standardIcon(fallback));
}

}  // namespace

TfrShowAttachesPanel::TfrShowAttachesPanel(TAttachType kind, const std::string& file,
                                           const TAttachParams& params, bool forAnswer,
                                           TMediaPlayer& player, std::string workFolder,
                                           TOpenFileAsk askFile, QWidget* parent)
    : QFrame(parent),
      kind_(kind),
      file_(file),
      params_(params),
      forAnswer_(forAnswer),
      player_(player),
      workFolder_(std::move(workFolder)),
      askFile_(std::move(askFile)) {
  setObjectName(QStringLiteral("frShowAttachesPanel"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  // The view panel takes all spare height (stretch 1), while the options below keep their natural
  // height.
  pnlView_ = new QFrame(this);
  pnlView_->setObjectName(QStringLiteral("pnlView"));
  static_cast<QFrame*>(pnlView_)->setFrameShape(QFrame::StyledPanel);
  pnlView_->setMinimumSize(120, 80);
  column->addWidget(pnlView_, 1);
  // The frame filters its own view panel, so eventFilter can stop a sound on a click and refit the
  // content when pnlView_ alone changes size.
  pnlView_->installEventFilter(this);
  pnlOptions_ = new QWidget(this);
  pnlOptions_->setObjectName(QStringLiteral("pnlOptions"));
  auto* options = new QVBoxLayout(pnlOptions_);
  options->setContentsMargins(2, 0, 2, 0);
  options->setSpacing(2);
  column->addWidget(pnlOptions_);
  // Every kind other than picture, sound and video, formula and OLE included, gets the object
  // view.
  switch (kind_) {
    case atPicture: BuildPicture(); break;
    case atSound: BuildSound(); break;
    case atVideo: BuildVideo(); break;
    default: BuildObject(); break;
  }
  // The values above were set before these connections: loading a view
  // marks nothing changed.
  if (cbxShownType_)
    connect(cbxShownType_, &QComboBox::currentIndexChanged, this, &TfrShowAttachesPanel::Changed);
  // Either checkbox may be null, because only the controls of this kind and owner exist; null ones
  // are skipped.
  for (QCheckBox* box : {cbxReplace_, cbxAutoStart_})
    if (box) connect(box, &QCheckBox::toggled, this, &TfrShowAttachesPanel::Changed);
  // Any change to the popup checkbox re-applies the rule that BuildPicture and BuildObject set up
  // at load and that Params enforces when reading back.
  if (cbxPopup_)
    connect(cbxPopup_, &QCheckBox::toggled, this, [this](bool on) {
      // An answer's popup and "no answer text" never hold together.
      if (forAnswer_ && cbxReplace_) cbxReplace_->setEnabled(!on);
      emit Changed();
    });
  // findChildren searches recursively, so a single row created by OptionsRow is enough to keep the
  // options area visible.
  pnlOptions_->setVisible(!pnlOptions_->findChildren<QWidget*>().isEmpty());
}

// Appends a horizontal row with no margins to the options column; callers add their controls and
// then a stretch, so the controls pack to the left.
QWidget* TfrShowAttachesPanel::OptionsRow() {
  auto* row = new QWidget(pnlOptions_);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  pnlOptions_->layout()->addWidget(row);
  return row;
}

void TfrShowAttachesPanel::AddPopupAndReplace(std::string_view popupText,
                                              std::string_view replaceText) {
  QWidget* row = OptionsRow();
  if (!popupText.empty()) {
    cbxPopup_ = new QCheckBox(ToQt(popupText), row);
    cbxPopup_->setObjectName(QStringLiteral("cbxPopup"));
    row->layout()->addWidget(cbxPopup_);
  }
  if (!replaceText.empty()) {
    cbxReplace_ = new QCheckBox(ToQt(replaceText), row);
    cbxReplace_->setObjectName(QStringLiteral("cbxReplace"));
    row->layout()->addWidget(cbxReplace_);
  }
  static_cast<QHBoxLayout*>(row->layout())->addStretch(1);
}

void TfrShowAttachesPanel::BuildPicture() {
  QImageReader reader(Path(file_));
  // Applies the image's orientation metadata, so natural_ holds the upright size that Fit keeps
  // the proportions of.
  reader.setAutoTransform(true);
  const QImage image = reader.read();
  if (!image.isNull()) {
    imgPicture_ = new QLabel(pnlView_);
    imgPicture_->setObjectName(QStringLiteral("imgPicture"));
    imgPicture_->setScaledContents(true);
    imgPicture_->setPixmap(QPixmap::fromImage(image));
    natural_ = image.size();
  } else {
    // EMF, WMF and damaged files cannot be drawn here: the box names the
    // file and its size.
    std::error_code ec;
    // The error_code overload does not throw; a file that cannot be examined sets ec, and the box
    // then says the file is missing instead of giving a size.
    const auto bytes = fs::file_size(file_, ec);
    const QString text = ToQt(AttachTypeName(atPicture)) + u'\n' + Path(ExtractFileName(file_)) +
                         u'\n' + (ec ? ToQt(at::kFileMissing) : ToQt(FormatSize(bytes)));
    box_ = new TNeutralBox(text, pnlView_);
    box_->setObjectName(QStringLiteral("boxPicture"));
  }
  if (!forAnswer_) {
    QWidget* row = OptionsRow();
    AddShownType(row);
    static_cast<QHBoxLayout*>(row->layout())->addStretch(1);
  } else {
    AddPopupAndReplace(at::kPicturePopup, at::kReplaceAnswer);
    cbxPopup_->setChecked(params_.ShowInPopup);
    // While the popup is on, "no answer text" is shown unchecked and disabled; Params applies the
    // same rule when it reads the settings back.
    cbxReplace_->setChecked(params_.ReplaceText && !params_.ShowInPopup);
    cbxReplace_->setEnabled(!params_.ShowInPopup);
  }
}

void TfrShowAttachesPanel::AddShownType(QWidget* row) {
  cbxShownType_ = new QComboBox(row);
  cbxShownType_->setObjectName(QStringLiteral("cbxShownType"));
  for (std::string_view t : at::kShownTypes) cbxShownType_->addItem(ToQt(t));
  // A stored ShownType outside 0..2 shows the first entry. For example, a stored 5 appears as
  // index 0, and Params then writes 0 back.
  cbxShownType_->setCurrentIndex(params_.ShownType <= 2 ? params_.ShownType : 0);
  row->layout()->addWidget(cbxShownType_);
}

QPushButton* TfrShowAttachesPanel::AddPlayButton(std::string_view text, QWidget* parent) {
  btnPlay_ =
      new QPushButton(Icon({"media-playback-start"}, QStyle::SP_MediaPlay), ToQt(text), parent);
  btnPlay_->setObjectName(QStringLiteral("btnPlay"));
  btnPlay_->setToolTip(ToQt(text));
  connect(btnPlay_, &QPushButton::clicked, this, &TfrShowAttachesPanel::btnPlayClick);
  return btnPlay_;
}

void TfrShowAttachesPanel::BuildSound() {
  auto* column = new QVBoxLayout(pnlView_);
  column->addStretch(1);
  auto* name = new QLabel(Path(ExtractFileName(file_)), pnlView_);
  name->setObjectName(QStringLiteral("lbFileName"));
  name->setAlignment(Qt::AlignCenter);
  column->addWidget(name);
  column->addWidget(AddPlayButton(at::kPlaySound, pnlView_), 0, Qt::AlignHCenter);
  column->addStretch(1);
  // A click on the view stops the sound (the view watches itself).
  QWidget* row = OptionsRow();
  cbxAutoStart_ =
      new QCheckBox(ToQt(forAnswer_ ? at::kAutoStartAnswer : at::kAutoStartQuestion), row);
  cbxAutoStart_->setObjectName(QStringLiteral("cbxAutoStart"));
  cbxAutoStart_->setChecked(params_.AutoStart);
  row->layout()->addWidget(cbxAutoStart_);
  static_cast<QHBoxLayout*>(row->layout())->addStretch(1);
}

void TfrShowAttachesPanel::BuildVideo() {
  auto* column = new QVBoxLayout(pnlView_);
  column->setContentsMargins(2, 2, 2, 2);
  pnlScreen_ = new QWidget(pnlView_);
  pnlScreen_->setObjectName(QStringLiteral("pnlScreen"));
  // Gives the screen a black background for the video; btnPlayClick hands this widget to the
  // player to draw in.
  pnlScreen_->setAutoFillBackground(true);
  QPalette black = pnlScreen_->palette();
  black.setColor(QPalette::Window, Qt::black);
  pnlScreen_->setPalette(black);
  column->addWidget(pnlScreen_, 1);
  // A click on the screen stops the video.
  pnlScreen_->installEventFilter(this);
  QWidget* row = OptionsRow();
  row->layout()->addWidget(AddPlayButton(at::kPlayVideo, row));
  // Only the question's video gets the shown-type chooser. An answer's video has none, so
  // btnPlayClick falls back to fit 2.
  if (!forAnswer_) {
    AddShownType(row);
  }
  static_cast<QHBoxLayout*>(row->layout())->addStretch(1);
}

void TfrShowAttachesPanel::BuildObject() {
  // The file's trailer gives the size; a file too short for one leaves the
  // size the question stored.
  object_.Size = {params_.Width, params_.Height};
  std::error_code ec;
  const auto bytes = fs::file_size(file_, ec);
  TObjectFile read;
  // objectLoaded_ stays false when the file is absent or unreadable; the box then says the file is
  // missing, and Commit refuses to save.
  if (!ec && ReadObjectFile(file_, read)) {
    objectLoaded_ = true;
    object_.Object = read.Object;
    if (bytes >= kSizeTrailerLength) object_.Size = read.Size;
  }
  // The box starts empty because UpdateBoxText at once replaces it with one carrying the kind and
  // size.
  box_ = new TNeutralBox(QString(), pnlView_);
  box_->setObjectName(QStringLiteral("boxObject"));
  UpdateBoxText();

  const bool formula = kind_ == atFormula;
  QWidget* row = OptionsRow();
  btnLoad_ = new QPushButton(Icon({"document-open"}, QStyle::SP_DialogOpenButton),
                             ToQt(formula ? at::kLoadFormula : at::kLoadOle), row);
  btnLoad_->setObjectName(QStringLiteral("btnLoad"));
  btnLoad_->setToolTip(btnLoad_->text());
  connect(btnLoad_, &QPushButton::clicked, this, &TfrShowAttachesPanel::btnLoadClick);
  row->layout()->addWidget(btnLoad_);
  btnSize_ = new QToolButton(row);
  btnSize_->setObjectName(QStringLiteral("btnSize"));
  btnSize_->setIcon(Icon({"zoom-fit-best", "view-fullscreen"}, QStyle::SP_TitleBarMaxButton));
  btnSize_->setText(ToQt(at::kSizeButton));
  btnSize_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  btnSize_->setToolTip(ToQt(formula ? at::kSizeFormula : at::kSizeOle));
  connect(btnSize_, &QToolButton::clicked, this, &TfrShowAttachesPanel::btnSizeClick);
  row->layout()->addWidget(btnSize_);
  static_cast<QHBoxLayout*>(row->layout())->addStretch(1);

  // The popup is an answer's only; the question's OLE object may stand in
  // place of the question text.
  if (forAnswer_) {
    AddPopupAndReplace(at::kObjectPopup, at::kReplaceAnswer);
    cbxPopup_->setChecked(params_.ShowInPopup);
    cbxReplace_->setChecked(params_.ReplaceText && !params_.ShowInPopup);
    cbxReplace_->setEnabled(!params_.ShowInPopup);
  } else {
    AddPopupAndReplace(at::kObjectPopup, formula ? std::string_view() : at::kReplaceQuestion);
    // The question's popup checkbox is shown but disabled, and Params never reads it for the
    // question.
    cbxPopup_->setEnabled(false);
    if (cbxReplace_) cbxReplace_->setChecked(params_.ReplaceText);
  }
}

void TfrShowAttachesPanel::UpdateBoxText() {
  // A picture's box text is set once in BuildPicture, so only the formula and OLE boxes are
  // rebuilt here.
  if (!box_ || kind_ == atPicture) return;
  QString text = ToQt(AttachTypeName(kind_)) + u'\n';
  if (objectLoaded_)
    text += QStringLiteral("%1 x %2").arg(object_.Size.Width).arg(object_.Size.Height);
  else
    text += ToQt(at::kFileMissing);
  // TNeutralBox keeps its text: a new box replaces it.
  auto* box = new TNeutralBox(text, pnlView_);
  box->setObjectName(QStringLiteral("boxObject"));
  // The new box exists before the old one is deleted. It needs an explicit show() because a child
  // created after its parent is shown stays hidden; Fit then places it.
  delete box_;
  box_ = box;
  box_->show();
  Fit();
}

TAttachParams TfrShowAttachesPanel::Params() const {
  // Starts from the stored params, so fields this kind and owner have no control for pass through
  // unchanged.
  TAttachParams p = params_;
  if (cbxShownType_) p.ShownType = static_cast<std::uint8_t>(cbxShownType_->currentIndex());
  if (cbxAutoStart_) p.AutoStart = cbxAutoStart_->isChecked();
  if (kind_ == atFormula || kind_ == atOle) {
    p.Width = object_.Size.Width;
    p.Height = object_.Size.Height;
  }
  if (forAnswer_ && cbxPopup_) {
    p.ShowInPopup = cbxPopup_->isChecked();
    // Replace is forced off while the popup is on, even if its checkbox was left checked.
    p.ReplaceText = cbxReplace_->isChecked() && !p.ShowInPopup;
  } else if (!forAnswer_ && kind_ == atOle && cbxReplace_) {
    p.ReplaceText = cbxReplace_->isChecked();
  }
  return p;
}

bool TfrShowAttachesPanel::InWorkFolder(const std::string& path) const {
  if (workFolder_.empty()) return false;
  const fs::path folder = fs::path(workFolder_).lexically_normal();
  const fs::path parent = fs::path(path).lexically_normal().parent_path();
  return parent == folder || parent == folder.parent_path();
}

bool TfrShowAttachesPanel::Commit(bool save, std::string& error) {
  // Without save, nothing is checked and no file is touched.
  if (!save) return true;
  const std::string name(AttachTypeName(kind_));
  if (kind_ != atFormula && kind_ != atOle) {
    if (AttachmentReadable(file_)) return true;
    error = FillIn(attachtexts::kAttachNotRead, name, PathText(file_));
    return false;
  }
  if (!objectLoaded_) {
    error = FillIn(attachtexts::kAttachNotRead, name, PathText(file_));
    return false;
  }
  // A file that holds the object with its size already needs no write; one
  // outside the working folder is never written to: the object goes to a
  // file of its own there.
  TObjectFile onDisk;
  // The bytes joined with their trailer are compared, so an unchanged object already on disk is
  // not rewritten.
  if (ReadObjectFile(file_, onDisk) && JoinObjectFile(onDisk) == JoinObjectFile(object_))
    return true;
  std::string target = file_;
  // A file outside the working folder gets a fresh unique name there with the same extension. With
  // no working folder, target stays outside, and the check below reports it as not written.
  if (!InWorkFolder(target) && !workFolder_.empty())
    target = UniqueFileName(workFolder_, ExtractFileExt(file_));
  if (!InWorkFolder(target) || !WriteObjectFile(target, object_)) {
    error = FillIn(attachtexts::kAttachNotWritten, name, PathText(target));
    return false;
  }
  // file_ changes only after a successful write, so File() read after Commit names the file
  // actually holding the object.
  file_ = target;
  return true;
}

void TfrShowAttachesPanel::TakeObject(const TObjectFile& object) {
  object_ = object;
  objectLoaded_ = true;
  // The file is moved into the working folder before writing, so the author's original elsewhere
  // is never overwritten.
  if (!InWorkFolder(file_) && !workFolder_.empty())
    file_ = UniqueFileName(workFolder_, ExtractFileExt(file_));
  // Written at once, so that a copy can be saved from it; a failure here is
  // told when the question is saved.
  if (InWorkFolder(file_)) WriteObjectFile(file_, object_);
  UpdateBoxText();
  emit Changed();
}

void TfrShowAttachesPanel::btnLoadClick() {
  const bool formula = kind_ == atFormula;
  // With no askFile_ set, the choice counts as cancelled.
  const QString chosen = askFile_ ? askFile_(formula ? at::kFormulaTitle : at::kOleTitle,
                                             formula ? at::kFormulaFilter : at::kOleFilter)
                                  : QString();
  if (chosen.isEmpty()) return;
  TObjectFile object;
  // The chosen name goes back to a local 8-bit path; an unreadable file or an empty object leaves
  // the view and file_ untouched.
  if (!ReadObjectFile(QFile::encodeName(chosen).toStdString(), object) || object.Object.empty()) {
    QMessageBox::critical(this, ToQt(attachtexts::kErrorCaption),
                          ToQt(formula ? attachtexts::kBadFormula : attachtexts::kBadOle));
    return;
  }
  TakeObject(object);
}

void TfrShowAttachesPanel::btnSizeClick() {
  TfResize window(ToQt(AttachTypeName(kind_)),
                  kind_ == atFormula ? at::kResizeHintFormula : at::kResizeHintOle, object_.Size,
                  this);
  // The window is modal; its size is taken back however it was closed, and Changed is emitted even
  // if the size is the same.
  window.exec();
  object_.Size = window.ObjectSize();
  UpdateBoxText();
  emit Changed();
}

void TfrShowAttachesPanel::btnPlayClick() {
  // Without a chooser, as for sound or an answer's video, fit 2 is used, which matches the third
  // shown type, keeping proportions.
  const int fit = cbxShownType_ ? cbxShownType_->currentIndex() : 2;
  // Only a video gets the screen to draw in; a sound passes null.
  player_.PlayMedia(Path(file_), btnPlay_, nullptr, fit, kind_ == atVideo ? pnlScreen_ : nullptr);
}

void TfrShowAttachesPanel::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  Fit();
}

bool TfrShowAttachesPanel::eventFilter(QObject* watched, QEvent* event) {
  // Only a click in a sound view or on the video screen stops the shared player; the event is
  // still passed on to the base class.
  if (event->type() == QEvent::MouseButtonPress &&
      ((watched == pnlView_ && kind_ == atSound) || watched == pnlScreen_)) {
    player_.StopMedia();
    // A player that never got to play reports no change: the button comes
    // back here.
    if (btnPlay_) btnPlay_->setEnabled(true);
  }
  // pnlView_ can change size without the frame itself resizing, so its own resize also refits.
  if (watched == pnlView_ && event->type() == QEvent::Resize) Fit();
  return QFrame::eventFilter(watched, event);
}

void TfrShowAttachesPanel::Fit() {
  // The box of the view less 4 each way; the object keeps its proportions
  // and is centred, hidden when there is no room or no size.
  QWidget* shown = imgPicture_ ? static_cast<QWidget*>(imgPicture_) : box_;
  // Sound and video views have neither a picture nor a box, so nothing is placed for them.
  if (!shown) return;
  QSize size = natural_;
  if (kind_ == atFormula || kind_ == atOle) size = QSize(object_.Size.Width, object_.Size.Height);
  // A picture drawn as a neutral box has no natural size, so it asks for three quarters of the
  // view. For example, a 200x160 view gives 150x120.
  if (kind_ == atPicture && !imgPicture_) size = pnlView_->size() * 3 / 4;
  const QRect at = FitStored(pnlView_->size(), size);
  // An empty rectangle, from no room or a zero stored size, hides the content instead of drawing
  // it squashed.
  shown->setVisible(!at.isEmpty());
  if (!at.isEmpty()) shown->setGeometry(at);
}

}  // namespace orv
