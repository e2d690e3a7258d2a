// The administrator password prompt through the exported EnterPass.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include "facets/FacetsApi.h"
#include "facets/FacetsTexts.h"
#include "qtsupport/ModalScript.h"
#include "qtsupport/QtText.h"

namespace orv {
namespace {

using test::TModalScript;

// The text MessageText should give for a rejected password: the message's caption and its body
// joined by " | ".
const QString kWrongMessage = ToQt(texts::kPassWrongCaption) + " | " + ToQt(texts::kPassWrong);

// Wraps the password in the short-string record that EnterPass takes; the record lives on the
// stack for this one call.
bool Enter(std::string_view password) {
  const TShortString s = MakeShortString(password);
  return EnterPass(&s);
}

// No script step is registered, so any prompt would show up as an unexpected window; a null
// pointer is accepted like an empty password.
TEST(EnterPass, EmptyPasswordIsAcceptedWithoutAPrompt) {
  TModalScript script;
  EXPECT_TRUE(Enter(""));
  EXPECT_TRUE(script.Unexpected().isEmpty());
  EXPECT_TRUE(EnterPass(nullptr));
}

TEST(EnterPass, WrongEntriesShowAMessageEachAndKeepThePromptOpen) {
  const std::string password = Utf8ToCp1251("Пароль1");
  QStringList messages;
  TModalScript script;
  auto type = [](const QString& text) {
    return [text](QWidget* w) {
      // The edit is empty when the prompt opens.
      test::TypeInto(w, "ePass", text);
      test::Press(w, "btnOk");
    };
  };
  auto note = [&messages](QWidget* box) {
    messages << test::MessageText(box);
    test::AnswerMessage(box);
  };
  // Steps are consumed in order. A lowercase first letter fails, then a bare prefix fails, and
  // each answered message reopens the prompt. Only the exact text ends it with true.
  script
      .On("fPass",
          [](QWidget* w) {
            EXPECT_TRUE(w->findChild<QLineEdit*>("ePass")->text().isEmpty());
            EXPECT_EQ(w->windowTitle(), ToQt(texts::kPassCaption));
            EXPECT_EQ(w->findChild<QLineEdit*>("ePass")->maxLength(), 100);
            EXPECT_EQ(w->findChild<QLineEdit*>("ePass")->echoMode(), QLineEdit::Password);
            test::TypeInto(w, "ePass", QStringLiteral("пароль1"));  // case matters
            test::Press(w, "btnOk");
          })
      .On("QMessageBox", note)
      .On("fPass", type(QStringLiteral("Пароль")))
      .On("QMessageBox", note)
      .On("fPass", type(QStringLiteral("Пароль1")));
  // The stored password is CP1251 while the prompt is typed as Qt text, so a match needs the two
  // converted to one form.
  EXPECT_TRUE(Enter(password));
  EXPECT_TRUE(script.Finished());
  EXPECT_TRUE(script.Unexpected().isEmpty()) << script.Unexpected().join('\n').toStdString();
  EXPECT_EQ(messages, QStringList({kWrongMessage, kWrongMessage}));
}

TEST(EnterPass, CancelEscapeAndAnEnterKeyWithTheRightText) {
  const struct {
    const char* what;
    std::function<void(QWidget*)> act;
    bool result;
  } cases[] = {
      {"cancel button", [](QWidget* w) { test::Press(w, "btnCancel"); }, false},
      {"escape",
       [](QWidget* w) { QTest::keyClick(w->findChild<QLineEdit*>("ePass"), Qt::Key_Escape); },
       false},
      {"enter",
       [](QWidget* w) {
         test::TypeInto(w, "ePass", QStringLiteral("secret"));
         QTest::keyClick(w->findChild<QLineEdit*>("ePass"), Qt::Key_Return);
       },
       true},
  };
  // Each case gets a fresh script, so a step left over from one case cannot answer the next case's
  // prompt.
  for (const auto& c : cases) {
    TModalScript script;
    script.On("fPass", c.act);
    EXPECT_EQ(Enter("secret"), c.result) << c.what;
    EXPECT_TRUE(script.Finished()) << c.what;
    EXPECT_TRUE(script.Unexpected().isEmpty()) << c.what;
  }
}

TEST(EnterPass, ACharacterOutsideTheCodePageNeverMatchesItsQuestionMark) {
  TModalScript script;
  script
      .On("fPass",
          [](QWidget* w) {
            // This character has no CP1251 form and could convert to "?". It must still not match
            // a stored "?", so the message appears, the prompt reopens, and only Cancel ends it
            // with false.
            test::TypeInto(w, "ePass", QStringLiteral("\u4e2d"));
            test::Press(w, "btnOk");
          })
      .On("QMessageBox", [](QWidget* box) { test::AnswerMessage(box); })
      .On("fPass", [](QWidget* w) { test::Press(w, "btnCancel"); });
  EXPECT_FALSE(Enter("?"));
  EXPECT_TRUE(script.Finished());
}

TEST(EnterPass, ShortStringsAreCutAt255Bytes) {
  // The source is 300 bytes; the record keeps the first 255 and drops the rest.
  const TShortString s = MakeShortString(std::string(300, 'x'));
  EXPECT_EQ(s.Length, 255);
  EXPECT_EQ(std::string(s.Text, s.Length), std::string(255, 'x'));
}

}  // namespace
}  // namespace orv
