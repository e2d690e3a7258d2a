/*
 * Checks the wide values of a question, a test's settings or an attempt's greatest mark against
 * the header's ranges. It collects one TModelFault for each value out of range, with a
 * Windows-1251 text naming the value and the range. ValuesOf copies a stored question into the
 * same wide form, so QuestionValueFaults serves both values parsed from files and questions
 * already in the model. ModelFaultsText joins the faults into one line, numbering questions and
 * answers from 1.
 */
#include "model/ModelRanges.h"

#include "model/Cp1251.h"

namespace orv {

using namespace orv::literals;

namespace {

// Formats a range as "Least..Most", e.g. {-10, 10} gives "-10..10".
std::string Range(const TModelRange& r) {
  const auto side = [](std::int64_t v) {
    return v == INT32_MAX ? std::string("2147483647") : std::to_string(v);
  };
  return side(r.Least) + ".." + side(r.Most);
}

// Adds a fault when `value` is outside `range`.
void Check(std::vector<TModelFault>& faults, int answer, TModelField field, std::string_view what,
           std::int64_t value, const TModelRange& range) {
  // Example: TimeLimit 70000 against 0..65535 adds a fault with Value 70000 and the text
  // "Ограничение по времени 70000 вне пределов 0..65535".
  if (range.Holds(value)) return;
  std::string text(what);
  text += " " + std::to_string(value);
  text += " вне пределов "_w;
  text += Range(range);
  faults.push_back({answer, field, value, std::move(text)});
}

void CheckText(std::vector<TModelFault>& faults, int answer, std::string_view what,
               std::size_t bytes) {
  // Lengths up to kMaxTextLength pass; a fault stores the byte count as its Value, under the field
  // Text.
  if (bytes <= kMaxTextLength) return;
  std::string text(what);
  text += ": длина "_w;
  text += std::to_string(bytes);
  text += " байт, больше 65535"_w;
  faults.push_back({answer, TModelField::Text, static_cast<std::int64_t>(bytes), std::move(text)});
}

}  // namespace

// Example: a sequence question with 4 answers gives 0..3. With 0 answers it gives 0..-1, which
// holds nothing, but there is then no answer to check. Every other type, out-of-range ones
// included, gets 0..10.
TModelRange AnswerPriorRange(std::int64_t questType, std::size_t answerCount) {
  if (questType == qtInput || questType == qtMultiple) return {-10, 10};
  if (questType == qtSequence) return {0, static_cast<std::int64_t>(answerCount) - 1};
  return {0, 10};
}

TQuestionValues ValuesOf(const TTestQuestion& q) {
  TQuestionValues v;
  v.QuestType = q.QuestType;
  v.Priority = q.Priority;
  v.TimeLimit = q.TimeLimit;
  v.TextBytes = q.Text.size();
  v.ShownType = q.Attach.ShownType;
  v.Width = q.Attach.Width;
  v.Height = q.Attach.Height;
  v.Answers.reserve(q.Answers.size());
  for (const TTestAnswer& a : q.Answers)
    v.Answers.push_back({a.Prior, a.Text.size(), a.Attach.Width, a.Attach.Height});
  return v;
}

std::vector<TModelFault> QuestionValueFaults(const TQuestionValues& q) {
  std::vector<TModelFault> faults;
  Check(faults, -1, TModelField::QuestType, "Тип вопроса"_w, q.QuestType, kQuestTypeRange);
  Check(faults, -1, TModelField::Priority, "Приоритет вопроса"_w, q.Priority, kQuestPriorityRange);
  Check(faults, -1, TModelField::TimeLimit, "Ограничение по времени"_w, q.TimeLimit,
        kTimeLimitRange);
  CheckText(faults, -1, "текст вопроса"_w, q.TextBytes);
  Check(faults, -1, TModelField::ShownType, "Тип показа изображения"_w, q.ShownType,
        kShownTypeRange);
  Check(faults, -1, TModelField::Width, "Ширина изображения"_w, q.Width, kAttachSizeRange);
  Check(faults, -1, TModelField::Height, "Высота изображения"_w, q.Height, kAttachSizeRange);
  // This fault's Answer is kMaxAnswers rather than -1; ModelFaultsText adds no answer prefix for
  // AnswerCount. Each answer is still checked below.
  if (q.Answers.size() > kMaxAnswers) {
    // Appended, not constructed from the literal: clang 14 crashes on a
    // string made directly from a consteval result.
    std::string text;
    text += "у вопроса больше 255 ответов ("_w;
    text += std::to_string(q.Answers.size()) + ")";
    faults.push_back({static_cast<int>(kMaxAnswers), TModelField::AnswerCount,
                      static_cast<std::int64_t>(q.Answers.size()), std::move(text)});
  }
  // A QuestType that is itself out of range falls through to 0..10 here, on top of its own fault.
  const TModelRange prior = AnswerPriorRange(q.QuestType, q.Answers.size());
  // A sequence answer's Prior is its place in the order, so its fault is worded that way.
  const std::string_view meaning =
      q.QuestType == qtSequence ? "Номер ответа в последовательности"_w : "Приоритет ответа"_w;
  for (std::size_t i = 0; i < q.Answers.size(); ++i) {
    const TAnswerValues& a = q.Answers[i];
    // Answers are indexed from 0 here; ModelFaultsText shows them from 1.
    const int at = static_cast<int>(i);
    CheckText(faults, at, "текст ответа"_w, a.TextBytes);
    Check(faults, at, TModelField::Prior, meaning, a.Prior, prior);
    Check(faults, at, TModelField::Width, "Ширина изображения"_w, a.Width, kAttachSizeRange);
    Check(faults, at, TModelField::Height, "Высота изображения"_w, a.Height, kAttachSizeRange);
  }
  return faults;
}

std::vector<TModelFault> QuestionRangeFaults(const TTestQuestion& q) {
  return QuestionValueFaults(ValuesOf(q));
}

std::vector<TModelFault> SettingsRangeFaults(const TTestSettings& s) {
  std::vector<TModelFault> faults;
  Check(faults, -1, TModelField::GlobalTimeLimit, "GlobalTimeLimit", s.GlobalTimeLimit,
        kGlobalTimeLimitRange);
  Check(faults, -1, TModelField::QuestsCount, "QuestsCount", s.QuestsCount, kQuestsCountRange);
  Check(faults, -1, TModelField::ShowRightAnswer, "ShowRightAnswer", s.ShowRightAnswer,
        kShowRightAnswerRange);
  Check(faults, -1, TModelField::MissedCount, "MissedCount", s.MissedCount, kMissedCountRange);
  return faults;
}

// Goes through Check so the text matches the other faults; a bonus of 0 gives a fault with Value 0
// and the range 1..2147483647.
std::optional<TModelFault> BonusRangeFault(std::int64_t bonus) {
  std::vector<TModelFault> faults;
  Check(faults, -1, TModelField::BonusSystem, "BonusSystem", bonus, kBonusSystemRange);
  if (faults.empty()) return std::nullopt;
  return std::move(faults.front());
}

// Example: question 1 with a fault on answer 0 gives "вопрос 2: ответ 1: <text>"; further faults
// follow after "; ", each with its own prefixes.
std::string ModelFaultsText(const std::vector<TModelFault>& faults, int question) {
  std::string text;
  for (const TModelFault& f : faults) {
    if (!text.empty()) text += "; ";
    if (question >= 0) text += std::string("вопрос "_w) + std::to_string(question + 1) + ": ";
    if (f.Answer >= 0 && f.Field != TModelField::AnswerCount)
      text += std::string("ответ "_w) + std::to_string(f.Answer + 1) + ": ";
    text += f.Text;
  }
  return text;
}

}  // namespace orv
