#pragma once
// The large test the archive and exchange benchmarks share: 2,000 questions
// of four answers each, every question with an attachment (pictures of
// random bytes, which do not compress, and sound, which does somewhat), 40 MB
// of attachments in all.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "model/QuestionFile.h"
#include "model/Random.h"
#include "model/ZipArchive.h"

namespace orv::bench {

inline constexpr int kQuestions = 2000;
inline constexpr std::size_t kAttachmentBytes = 40u * 1024 * 1024;

// Pictures are already compressed (random bytes); sound is 8-bit PCM of a
// tone with noise, which Deflate shrinks somewhat.
inline std::string Picture(std::size_t size, RandomSource& rng) {
  std::string s(size, '\0');
  for (char& c : s) c = static_cast<char>(rng.Byte());
  return s;
}
inline std::string Sound(std::size_t size, RandomSource& rng) {
  std::string s(size, '\0');
  for (std::size_t i = 0; i < size; ++i)
    s[i] = static_cast<char>(128 + ((i / 20) % 2 ? 60 : -60) + static_cast<int>(rng.Below(16)));
  return s;
}

// Writes the test to `file` with the test password `password`; aborts on
// failure (a benchmark without its fixture measures nothing).
inline void WriteBigTest(const std::string& file, const std::string& password, RandomSource& rng) {
  const std::string archivePassword = "PlumGarden" + password;
  ZipWriter w;
  if (w.Begin(file) != ZipResult::Ok) std::abort();
  std::string index;
  const std::size_t perAttachment = kAttachmentBytes / kQuestions;
  for (int i = 0; i < kQuestions; ++i) {
    TTestQuestion q;
    q.Text = "Question " + std::to_string(i) + ": what is shown?";
    for (int a = 0; a < 4; ++a) {
      TTestAnswer ans;
      ans.Text = "Answer " + std::to_string(a);
      ans.Prior = static_cast<std::int8_t>(a == 0 ? 10 : 0);
      q.Answers.push_back(ans);
    }
    const bool picture = i % 2 == 0;
    char name[16];
    std::snprintf(name, sizeof name, "A%07d.%s", i, picture ? "JPG" : "WAV");
    q.AttachFile = name;
    const std::string data = picture ? Picture(perAttachment, rng) : Sound(perAttachment, rng);
    if (w.Add(name, data, archivePassword, 6) != ZipResult::Ok) std::abort();
    char qname[16];
    std::snprintf(qname, sizeof qname, "Q%07d.QST", i);
    std::string bytes;
    if (!WriteQuestionBytes(q, bytes) || w.Add(qname, bytes, archivePassword, 6) != ZipResult::Ok)
      std::abort();
    index += std::string(qname) + "\r\n";
  }
  if (w.Add("INDEX.SYS", index, archivePassword, 6) != ZipResult::Ok ||
      w.Add("INFO.SYS", "[MAIN]\r\nPackLevel=6\r\n", archivePassword, 6) != ZipResult::Ok ||
      w.Commit("Benchmark") != ZipResult::Ok)
    std::abort();
}

}  // namespace orv::bench
