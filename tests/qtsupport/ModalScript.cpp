/*
 * Answers modal windows in Qt widget tests from a queue of named steps. A zero-interval timer
 * calls Tick on every event-loop turn. When the active modal window matches the first queued step,
 * Tick removes that step and runs it on a later turn, so steps are taken strictly in order. A
 * modal window with no matching step is put up with for kPatience ticks, then logged in
 * unexpected_ with its message text and dismissed. The free functions are the actions a step uses:
 * click a message box's first button, press a named button, type text, or stop named timers.
 */
#include "qtsupport/ModalScript.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <limits>

namespace orv::test {

namespace {
// How many event-loop turns a modal window may stay up with no step for it.
constexpr int kPatience = 5000;

bool Matches(QWidget* window, const QString& name) {
  // "QMessageBox" matches any message box by type; any other name must equal the object name or
  // the exact class name.
  if (name == QLatin1String("QMessageBox")) return qobject_cast<QMessageBox*>(window) != nullptr;
  return window->objectName() == name || QLatin1String(window->metaObject()->className()) == name;
}
}  // namespace

TModalScript::TModalScript() {
  timer_.setInterval(0);
  connect(&timer_, &QTimer::timeout, this, &TModalScript::Tick);
  timer_.start();
}

TModalScript& TModalScript::On(const QString& name, Step step) {
  steps_.push_back({name, std::move(step)});
  return *this;
}

void TModalScript::Tick() {
  QWidget* modal = QApplication::activeModalWidget();
  if (!modal || !modal->isVisible()) {
    idleTicks_ = 0;
    return;
  }
  if (!steps_.empty() && Matches(modal, steps_.front().name) && modal != waitingOn_) {
    Step step = std::move(steps_.front().step);
    steps_.pop_front();
    idleTicks_ = 0;
    // Until the step has run, the same window must not take the next step.
    waitingOn_ = modal;
    QPointer<QWidget> target = modal;
    // Running the step in a single-shot timer lets Tick return before the step, which may open
    // another modal loop; QPointer skips the step if the window has been deleted meanwhile.
    QTimer::singleShot(0, this, [this, target, step = std::move(step)] {
      waitingOn_ = nullptr;
      if (target) step(target);
    });
    return;
  }
  if (modal == waitingOn_) return;
  // Only a window with no matching step counts toward patience; at 5000 ticks it is logged and
  // rejected, or closed if it is not a QDialog.
  if (++idleTicks_ < kPatience) return;
  idleTicks_ = 0;
  unexpected_ << modal->objectName() + QStringLiteral(": ") + MessageText(modal);
  if (auto* dialog = qobject_cast<QDialog*>(modal))
    dialog->reject();
  else
    modal->close();
}

QString MessageText(QWidget* window) {
  auto* box = qobject_cast<QMessageBox*>(window);
  return box ? box->windowTitle() + QStringLiteral(" | ") + box->text() : QString();
}

void AnswerMessage(QWidget* box) {
  auto* message = qobject_cast<QMessageBox*>(box);
  ASSERT_NE(message, nullptr);
  ASSERT_FALSE(message->buttons().isEmpty());
  message->buttons().first()->click();
}

void Press(QWidget* window, const char* name) {
  auto* button = window->findChild<QAbstractButton*>(QString::fromLatin1(name));
  ASSERT_NE(button, nullptr) << name;
  button->click();
}

void TypeInto(QWidget* window, const char* name, const QString& text) {
  auto* edit = window->findChild<QLineEdit*>(QString::fromLatin1(name));
  ASSERT_NE(edit, nullptr) << name;
  edit->selectAll();
  // Selecting all and pressing Backspace clears the existing text before typing.
  QTest::keyClick(edit, Qt::Key_Backspace);
  for (const QChar c : text) {
    // QTest maps only ASCII to keys; other characters come as a key whose
    // text is the character, as an input method delivers them.
    if (c.unicode() > 0x20 && c.unicode() < 0x7f)
      QTest::keyClick(edit, static_cast<char>(c.unicode()));
    else
      QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
  }
}

void TypeAtFocus(QWidget* window, const QString& text) {
  for (const QChar c : text) {
    // The focus widget is looked up again for each character, since typing may move the focus.
    QWidget* target = window->focusWidget() ? window->focusWidget() : window;
    if (c.unicode() >= 0x20 && c.unicode() < 0x7f)
      QTest::keyClick(target, static_cast<char>(c.unicode()));
    else
      QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, QString(c), Qt::NoModifier);
  }
}

void HoldTimers(QWidget* window, std::initializer_list<const char*> names) {
  for (const char* name : names) {
    auto* timer = window->findChild<QTimer*>(QString::fromLatin1(name));
    ASSERT_NE(timer, nullptr) << name;
    timer->stop();
    // Besides stopping each timer, its interval is set to the largest int, so a later start()
    // without an interval does not fire during the test.
    timer->setInterval(std::numeric_limits<int>::max());
  }
}

}  // namespace orv::test
