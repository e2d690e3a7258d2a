/*
 * A panel that edits the attachment of one question and of each of its answers. It has a kind
 * chooser and a save button above a tab widget with a question page and an answers page, where a
 * tab bar picks the answer. Each attachment is a Slot holding a file, parameters and, while there
 * is one, a TfrShowAttachesPanel view. The question's view sits in its page's layout, while answer
 * views share a stacked layout that ShowAnswerView switches. SetSlot creates views, DropView
 * removes them but keeps their parameters, and Value commits a view and reads back its file and
 * parameters. All views share one media player, which is stopped whenever the shown page, answer
 * or attachment changes.
 */
#include "editor/AttachPanel.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QStackedLayout>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "editing/AttachFiles.h"
#include "editor/AttachTexts.h"
#include "editor/AttachViewUnit.h"
#include "model/UtilsUnit.h"
#include "qtsupport/QtText.h"
#include "qtsupport/SuiteStyle.h"
#include "session/widgets/MediaPlayer.h"

namespace orv {

namespace at = attach_texts;

namespace {

// The height of each row of the kind chooser and the size of its icons.
constexpr int kKindRowHeight = 32;

// Kind values match the chooser's rows 0 to 5. Each kind tries its theme names, then falls back to
// a standard style icon; any other value, including no attachment, gets the "unavailable" icon.
QIcon KindIcon(int kind) {
  const auto icon = [](std::initializer_list<const char*> names, QStyle::StandardPixmap fallback) {
    return ThemeIcon(names, QApplication::style()->standardIcon(fallback));
  };
  switch (kind) {
    case atPicture: return icon({"image-x-generic"}, QStyle::SP_FileIcon);
    case atSound: return icon({"audio-x-generic"}, QStyle::SP_MediaVolume);
    case atVideo: return icon({"video-x-generic"}, QStyle::SP_MediaPlay);
    case atFormula:
      return icon({"accessories-calculator", "x-office-spreadsheet"}, QStyle::SP_FileIcon);
    case atOle: return icon({"x-office-document", "application-x-generic"}, QStyle::SP_FileIcon);
    default: return icon({"action-unavailable", "process-stop"}, QStyle::SP_DialogCancelButton);
  }
}

// "description|patterns|..." as the toolkit's name filters.
QStringList NameFilters(std::string_view filter) {
  // The text alternates description and patterns, and a trailing unpaired part is dropped. For
  // example "Pictures (*.bmp;*.jpg)|*.bmp;*.jpg" gives "Pictures (*.bmp *.jpg)": the description
  // is cut at "(", trimmed, and the semicolons become spaces.
  const QStringList parts = ToQt(filter).split(u'|');
  QStringList filters;
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QString description = parts[i];
    const QString patterns = QString(parts[i + 1]).replace(u';', u' ');
    // The description names its patterns already in most filters.
    if (description.contains(u'(')) description = description.left(description.indexOf(u'('));
    filters << description.trimmed() + QStringLiteral(" (") + patterns + u')';
  }
  return filters;
}

}  // namespace

TfrAttaches::TfrAttaches(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("frAttaches"));
  player_ = new TMediaPlayer(this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);

  auto* top = new QHBoxLayout;
  cbxAttachType_ = new QComboBox(this);
  cbxAttachType_->setObjectName(QStringLiteral("cbxAttachType"));
  cbxAttachType_->setIconSize(QSize(kKindRowHeight, kKindRowHeight));
  // The row index of each item equals its kind, so UpdateChooser can pass a kind to
  // setCurrentIndex and the activated index is a kind.
  for (int kind = 0; kind < 6; ++kind) {
    cbxAttachType_->addItem(KindIcon(kind), ToQt(at::kKinds[kind]));
    cbxAttachType_->setItemData(kind, QSize(0, kKindRowHeight), Qt::SizeHintRole);
  }
  // activated fires only on a user's choice and not on setCurrentIndex, so UpdateChooser never
  // triggers a change.
  connect(cbxAttachType_, &QComboBox::activated, this, &TfrAttaches::cbxAttachTypeChange);
  top->addWidget(cbxAttachType_, 1);
  btnSaveAttach_ = new QToolButton(this);
  btnSaveAttach_->setObjectName(QStringLiteral("btnSaveAttach"));
  btnSaveAttach_->setIcon(
      ThemeIcon({"document-save-as", "document-save"},
                QApplication::style()->standardIcon(QStyle::SP_DialogSaveButton)));
  btnSaveAttach_->setIconSize(QSize(24, 24));
  btnSaveAttach_->setToolTip(ToQt(at::kSaveHint));
  connect(btnSaveAttach_, &QToolButton::clicked, this, &TfrAttaches::btnSaveAttachClick);
  top->addWidget(btnSaveAttach_);
  column->addLayout(top);

  pcAttaches_ = new QTabWidget(this);
  pcAttaches_->setObjectName(QStringLiteral("pcAttaches"));
  tsQuestion_ = new QWidget;
  tsQuestion_->setObjectName(QStringLiteral("tsQuestion"));
  // An empty layout that later holds the question's view.
  new QVBoxLayout(tsQuestion_);
  tsAnswers_ = new QWidget;
  tsAnswers_->setObjectName(QStringLiteral("tsAnswers"));
  auto* answers = new QVBoxLayout(tsAnswers_);
  tbAnswers_ = new QTabBar(tsAnswers_);
  tbAnswers_->setObjectName(QStringLiteral("tbAnswers"));
  tbAnswers_->setExpanding(false);
  tbAnswers_->setUsesScrollButtons(true);
  tbAnswers_->setDrawBase(false);
  answers->addWidget(tbAnswers_);
  pnlAnswerView_ = new QWidget(tsAnswers_);
  pnlAnswerView_->setObjectName(QStringLiteral("pnlAnswerView"));
  answerStack_ = new QStackedLayout(pnlAnswerView_);
  // The placeholder shown when the current answer has no view or answer attachments are not
  // allowed.
  pnlNoAnswerView_ = new QWidget(pnlAnswerView_);
  answerStack_->addWidget(pnlNoAnswerView_);
  answers->addWidget(pnlAnswerView_, 1);
  pcAttaches_->addTab(tsQuestion_, ToQt(at::kPageQuestion));
  pcAttaches_->addTab(tsAnswers_, ToQt(at::kPageAnswers));
  column->addWidget(pcAttaches_, 1);

  // Another page or answer: what played stops, the chooser shows its kind.
  connect(pcAttaches_, &QTabWidget::currentChanged, this, [this] {
    StopMedia();
    UpdateChooser();
  });
  connect(tbAnswers_, &QTabBar::currentChanged, this, [this] {
    StopMedia();
    ShowAnswerView();
    UpdateChooser();
  });
  // The answer tabs stay hidden until answers exist and are allowed.
  tbAnswers_->setVisible(false);
  UpdateChooser();
}

TfrAttaches::~TfrAttaches() {
  StopMedia();
}

void TfrAttaches::SetWorkFolder(const std::string& folder) {
  workFolder_ = folder;
}

// A negative count is ignored. Shrinking stops playback first, because a view being removed may be
// playing; slots and tabs then go from the end. Growing adds empty slots whose tabs are numbered
// from 1, so the third answer's tab ends in "3".
void TfrAttaches::SetAnswerCount(int count) {
  if (count < 0) return;
  const auto n = static_cast<std::size_t>(count);
  if (n < answers_.size()) StopMedia();
  while (answers_.size() > n) {
    DropView(answers_.back());
    answers_.pop_back();
    tbAnswers_->removeTab(tbAnswers_->count() - 1);
  }
  while (answers_.size() < n) {
    answers_.emplace_back();
    tbAnswers_->addTab(ToQt(at::kAnswerTab) + QString::number(answers_.size()));
  }
  tbAnswers_->setVisible(allowAnswers_ && !answers_.empty());
  ShowAnswerView();
  UpdateChooser();
}

void TfrAttaches::AllowAnswerAttachments(bool allow) {
  allowAnswers_ = allow;
  // Disallowing keeps the answer slots; they are only hidden, and AnswerAttachment then reports no
  // attachment.
  if (!allow && ShowingAnswers()) StopMedia();
  tbAnswers_->setVisible(allowAnswers_ && !answers_.empty());
  ShowAnswerView();
  UpdateChooser();
}

void TfrAttaches::SetQuestionAttachment(const std::string& file, const TAttachParams& params) {
  // An empty file means no attachment; otherwise the kind follows from the file.
  SetSlot(question_, false, file.empty() ? atNone : AttachTypeOfFile(file), file, params);
}

void TfrAttaches::SetAnswerAttachment(int index, const std::string& file,
                                      const TAttachParams& params) {
  if (index < 0 || static_cast<std::size_t>(index) >= answers_.size()) return;
  SetSlot(answers_[static_cast<std::size_t>(index)], true,
          file.empty() ? atNone : AttachTypeOfFile(file), file, params);
}

// Replaces the slot's view. With no attachment the slot keeps the given parameters but holds the
// no-attachment file name. An answer's view joins the stack and is shown by ShowAnswerView, while
// the question's view is added to its page and shown at once.
void TfrAttaches::SetSlot(Slot& slot, bool forAnswer, TAttachType kind, const std::string& file,
                          const TAttachParams& params) {
  StopMedia();
  DropView(slot);
  slot.file = kind == atNone ? std::string(kNoAttachFile) : file;
  slot.params = params;
  if (kind != atNone) {
    auto* view = new TfrShowAttachesPanel(
        kind, file, params, forAnswer, *player_, workFolder_,
        [this](std::string_view title, std::string_view filter) {
          return AskFile(false, title, filter, QString());
        },
        forAnswer ? pnlAnswerView_ : tsQuestion_);
    connect(view, &TfrShowAttachesPanel::Changed, this, &TfrAttaches::Changed);
    slot.view = view;
    if (forAnswer) {
      answerStack_->addWidget(view);
    } else {
      tsQuestion_->layout()->addWidget(view);
      view->show();
    }
  }
  ShowAnswerView();
  UpdateChooser();
}

void TfrAttaches::DropView(Slot& slot) {
  if (!slot.view) return;
  // What the view edited becomes the slot's settings: a kind chosen next
  // starts from them (the fields no view edits travel on).
  slot.params = slot.view->Params();
  delete slot.view;
  slot.view = nullptr;
  slot.file = std::string(kNoAttachFile);
}

// Without a view this reports no attachment with the slot's parameters and succeeds. When Commit
// fails, the error is returned with no file. Otherwise it returns the view's file and parameters.
bool TfrAttaches::Value(Slot& slot, bool save, TAttachValue& value, std::string& error) {
  if (!slot.view) {
    value = {std::string(kNoAttachFile), slot.params};
    return true;
  }
  if (!slot.view->Commit(save, error)) {
    value = {std::string(kNoAttachFile), slot.params};
    return false;
  }
  value = {slot.view->File(), slot.view->Params()};
  return true;
}

bool TfrAttaches::QuestionAttachment(bool save, TAttachValue& value, std::string& error) {
  return Value(question_, save, value, error);
}

bool TfrAttaches::AnswerAttachment(int index, bool save, TAttachValue& value, std::string& error) {
  // When answer attachments are not allowed or the index is out of range, the result is no
  // attachment with empty parameters, reported as success.
  if (!allowAnswers_ || index < 0 || static_cast<std::size_t>(index) >= answers_.size()) {
    value = {std::string(kNoAttachFile), {}};
    return true;
  }
  return Value(answers_[static_cast<std::size_t>(index)], save, value, error);
}

void TfrAttaches::Clear() {
  StopMedia();
  SetAnswerCount(0);
  DropView(question_);
  // The question's slot is reset, so the parameters DropView kept do not carry over to the next
  // question.
  question_ = Slot{};
  pcAttaches_->setCurrentWidget(tsQuestion_);
  UpdateChooser();
}

void TfrAttaches::StopMedia() {
  if (player_) player_->StopMedia();
}

bool TfrAttaches::ShowingAnswers() const {
  return pcAttaches_->currentWidget() == tsAnswers_;
}

TfrAttaches::Slot* TfrAttaches::ShownSlot() {
  if (!ShowingAnswers()) return &question_;
  const int tab = tbAnswers_->currentIndex();
  // Null when the answers page is shown but answers are not allowed or no tab is current (-1 on an
  // empty bar).
  if (!allowAnswers_ || tab < 0 || static_cast<std::size_t>(tab) >= answers_.size()) return nullptr;
  return &answers_[static_cast<std::size_t>(tab)];
}

void TfrAttaches::ShowAnswerView() {
  const int tab = tbAnswers_->currentIndex();
  QWidget* shown = pnlNoAnswerView_;
  if (allowAnswers_ && tab >= 0 && static_cast<std::size_t>(tab) < answers_.size() &&
      answers_[static_cast<std::size_t>(tab)].view)
    shown = answers_[static_cast<std::size_t>(tab)].view;
  answerStack_->setCurrentWidget(shown);
}

void TfrAttaches::UpdateChooser() {
  const Slot* slot = ShownSlot();
  // The kind is -1 when no slot is shown, which leaves the disabled chooser blank.
  const int kind = slot ? (slot->view ? slot->view->Kind() : atNone) : -1;
  cbxAttachType_->setEnabled(slot != nullptr);
  cbxAttachType_->setCurrentIndex(kind);
  btnSaveAttach_->setVisible(kind > 0);
}

bool TfrAttaches::AskDrop(TAttachType kind) {
  if (kind == atNone) return true;
  QMessageBox box(QMessageBox::Warning, ToQt(at::kAttention),
                  ToQt(FillIn(at::kDropAsk, AttachTypeName(kind))),
                  QMessageBox::Ok | QMessageBox::Cancel, this);
  // Cancel is the default, so Enter keeps the attachment.
  box.setDefaultButton(QMessageBox::Cancel);
  return box.exec() == QMessageBox::Ok;
}

QString TfrAttaches::AskFile(bool save, std::string_view title, std::string_view filter,
                             const QString& suffix) {
  // A set ChooseFile hook replaces the file dialog entirely.
  if (ChooseFile) return ChooseFile(save, title, filter, suffix);
  QFileDialog dialog(this, ToQt(title));
  dialog.setObjectName(QStringLiteral("dlgFile"));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  dialog.setNameFilters(NameFilters(filter));
  dialog.setDefaultSuffix(suffix);
  // A cancelled dialog gives an empty string, which callers treat as "nothing chosen".
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().first();
}

void TfrAttaches::cbxAttachTypeChange(int kind) {
  Slot* slot = ShownSlot();
  // For no slot or an unknown kind, the chooser only goes back to what is shown.
  if (!slot || kind < atNone || kind > atOle) {
    UpdateChooser();
    return;
  }
  const bool forAnswer = slot != &question_;
  const TAttachType old = slot->view ? slot->view->Kind() : atNone;
  // The combo already shows the user's pick, so each cancel path calls this to restore the actual
  // kind.
  const auto putBack = [this] { UpdateChooser(); };
  StopMedia();
  // Parameters are taken from the live view before it is dropped, so the new kind starts from
  // them.
  const TAttachParams params = slot->view ? slot->view->Params() : slot->params;
  switch (kind) {
    case atNone:
      // Choosing "none" when there is none, or refusing to drop, changes nothing.
      if (old == atNone || !AskDrop(old)) return putBack();
      DropView(*slot);
      break;
    case atPicture:
    case atSound:
    case atVideo: {
      // The old attachment is replaced without asking.
      const std::string_view title = kind == atPicture ? at::kPictureTitle
                                     : kind == atSound ? at::kSoundTitle
                                                       : at::kVideoTitle;
      const std::string_view filter = kind == atPicture ? at::kPictureFilter
                                      : kind == atSound ? at::kSoundFilter
                                                        : at::kVideoFilter;
      const QString chosen = AskFile(false, title, filter, QString());
      if (chosen.isEmpty()) return putBack();
      // encodeName turns the chosen path into the local 8-bit file name that the model uses.
      const std::string file = QFile::encodeName(chosen).toStdString();
      SetSlot(*slot, forAnswer, static_cast<TAttachType>(kind), file, params);
      break;
    }
    default: {
      // There is no object editor here: a new formula or OLE object is one
      // the author loads from its file.
      if (!AskDrop(old)) return putBack();
      const bool formula = kind == atFormula;
      const QString chosen = AskFile(false, formula ? at::kFormulaTitle : at::kOleTitle,
                                     formula ? at::kFormulaFilter : at::kOleFilter, QString());
      if (chosen.isEmpty()) return putBack();
      TObjectFile object;
      // A file that cannot be read or holds an empty object is refused, and the slot is left as it
      // was.
      if (!ReadObjectFile(QFile::encodeName(chosen).toStdString(), object) ||
          object.Object.empty()) {
        QMessageBox::critical(this, ToQt(attachtexts::kErrorCaption),
                              ToQt(formula ? attachtexts::kBadFormula : attachtexts::kBadOle));
        return putBack();
      }
      // Its own file in the working folder; without one the chosen file
      // stands, and is never written to.
      const std::string file = workFolder_.empty()
                                   ? QFile::encodeName(chosen).toStdString()
                                   : UniqueFileName(workFolder_, formula ? ".FME" : ".OLE");
      SetSlot(*slot, forAnswer, static_cast<TAttachType>(kind), file, params);
      // The view is created first with its target file and then given the object that was read.
      slot->view->TakeObject(object);
      break;
    }
  }
  UpdateChooser();
  // Changed is emitted only for a real change; every cancel path returned earlier.
  emit Changed();
}

void TfrAttaches::btnSaveAttachClick() {
  Slot* slot = ShownSlot();
  if (!slot || !slot->view) return;
  const TAttachType kind = slot->view->Kind();
  const std::string file = slot->view->File();
  const std::string ext = ExtractFileExt(file);
  // The extension keeps its dot, which substr(1) drops for the default suffix. For "pic.jpg",
  // ".jpg" fills the filter twice and "jpg" is added when the typed name has no suffix.
  const QString chosen =
      AskFile(true, kind == atPicture ? at::kSavePictureTitle : at::kSaveTitle,
              FillIn(at::kSaveFilters[kind], ext, ext), ToQt(ext.empty() ? ext : ext.substr(1)));
  if (chosen.isEmpty()) return;
  // A failed copy names the chosen target in its message.
  if (!CopyAttachmentTo(file, QFile::encodeName(chosen).toStdString())) {
    QMessageBox::critical(this, ToQt(attachtexts::kCopyErrorCaption),
                          ToQt(FillIn(attachtexts::kCopyFailed, FromQt(chosen))));
  }
}

}  // namespace orv
