/*
 * Shows the given log in a read-only plain text box that wraps lines at the widget width and
 * always has a vertical scroll bar, with a default Close button that accepts the dialog. Text
 * returns what the box holds.
 */
#include "session/widgets/LogFormUnit.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "model/UtilsUnit.h"
#include "qtsupport/QtText.h"
#include "session/SessionTexts.h"

namespace orv {

TfLog::TfLog(const std::string& log, QWidget* parent)
    : QDialog(parent), mmMain_(new QPlainTextEdit(this)) {
  setObjectName(QStringLiteral("fLog"));
  setWindowTitle(ToQt(session_texts::kLogCaption));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  mmMain_->setObjectName(QStringLiteral("mmMain"));
  mmMain_->setAccessibleName(ToQt(session_texts::kLogCaption));
  mmMain_->setReadOnly(true);
  mmMain_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  mmMain_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  // The log passes through RemoveCR and ToQt, so Text() returns this converted text, not the
  // string given.
  mmMain_->setPlainText(ToQt(RemoveCR(log)));

  auto* close = new QPushButton(ToQt(session_texts::kCloseButton), this);
  close->setObjectName(QStringLiteral("btnClose"));
  close->setDefault(true);
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(close);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(mmMain_, 1);
  layout->addLayout(buttons);
  resize(640, 480);
}

QString TfLog::Text() const {
  return mmMain_->toPlainText();
}

}  // namespace orv
