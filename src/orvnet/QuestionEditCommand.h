#pragma once
// "orvnet test question" and "orvnet test copy-questions": dispatched by the
// "test" command group (cmd_test.cpp), implemented in cmd_question_edit.cpp
// and cmd_copy_questions.cpp.

#include "orvnet/Command.h"

namespace orv::cli {

// The arguments after "test question" / "test copy-questions".
int TestQuestionCommand(Args& args, Context& ctx);
int CopyQuestionsCommand(Args& args, Context& ctx);

inline constexpr const char* kQuestionEditUsage =
    "  test question FILE show N [--json] [PASSWORD]\n"
    "  test question FILE replace N QUESTION.json [PASSWORD]   (the JSON of test add; an "
    "AttachFile naming the question's own entry keeps it)\n"
    "  test question FILE move N TO [PASSWORD]\n"
    "  test question FILE enable|disable|delete N [PASSWORD]   (N, TO: 1 to the question count)";
inline constexpr const char* kCopyQuestionsUsage =
    "  test copy-questions FROM TO --rows A-B [--password P] [--to-password Q] [--home DIR]\n"
    "      (questions A to B of FROM appended to TO, switched on, with their attachments; all "
    "or none; the passwords default to the keeper's)";

}  // namespace orv::cli
