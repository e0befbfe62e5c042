// Detection over a corpus of small real-looking files, one folder per true language. Each file's
// answer under the current rules is recorded in answers.tsv; the share of answers that name the true
// language is printed and may not fall below the recorded baseline.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "langdetect/detect.h"

namespace tw::langdetect {
namespace {

namespace fs = std::filesystem;

const fs::path kCorpus = TARNWICK_CORPUS_DIR;

// Files whose answer is their true language, when the answers were recorded.
constexpr std::size_t kBaselineCorrect = 101;  // of 108

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::map<std::string, std::string> recorded_answers() {
  std::map<std::string, std::string> answers;
  std::ifstream in(kCorpus / "answers.tsv");
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line.front() == '#') continue;
    const auto tab = line.find('\t');
    if (tab != std::string::npos) answers[line.substr(0, tab)] = line.substr(tab + 1);
  }
  return answers;
}

TEST(Corpus, AnswersAsRecordedAndAccuracyHeld) {
  const auto answers = recorded_answers();
  std::size_t files = 0;
  std::size_t correct = 0;
  std::map<std::string, std::pair<std::size_t, std::size_t>> per_language;  // correct, files
  std::vector<std::string> seen;
  for (const auto& entry : fs::recursive_directory_iterator(kCorpus)) {
    if (!entry.is_regular_file() || entry.path().parent_path() == kCorpus) continue;
    const std::string relative = fs::relative(entry.path(), kCorpus).generic_string();
    const std::string truth = entry.path().parent_path().filename().string();
    const auto detected = detect(read_file(entry.path()), std::nullopt);
    const std::string answer = detected ? std::string(*detected) : "-";
    seen.push_back(relative);
    ++files;
    auto& [ok, total] = per_language[truth];
    ++total;
    if (answer == truth) {
      ++correct;
      ++ok;
    } else {
      std::cout << "  miss " << relative << ": " << answer << "\n";
    }
    const auto recorded = answers.find(relative);
    if (recorded == answers.end()) {
      ADD_FAILURE() << relative << " has no recorded answer (gives " << answer << ")";
    } else {
      EXPECT_EQ(answer, recorded->second) << relative;
    }
  }
  for (const auto& [path, answer] : answers) {
    EXPECT_NE(std::find(seen.begin(), seen.end(), path), seen.end()) << path << " is recorded but missing";
  }
  for (const auto& [language, counts] : per_language) {
    std::cout << "  " << language << " " << counts.first << "/" << counts.second << "\n";
  }
  std::cout << "corpus accuracy: " << correct << " of " << files << " files ("
            << (files == 0 ? 0.0 : 100.0 * static_cast<double>(correct) / static_cast<double>(files)) << " %)\n";
  EXPECT_GE(files, 100u);
  EXPECT_GE(correct, kBaselineCorrect);
}

}  // namespace
}  // namespace tw::langdetect
