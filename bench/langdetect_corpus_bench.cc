// Detection accuracy on real files that installed Debian and npm packages ship, given as content without
// their names. The files are listed with their true language in bench/langdetect_corpus.tsv (written by
// bench/langdetect_corpus_pick.py); a listed file that this machine lacks is skipped and counted.
//
//   langdetect_corpus_bench [MANIFEST]
//
// Prints the share of right answers per language, the whole share, and the commonest confusions.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "langdetect/detect.h"

namespace {

namespace fs = std::filesystem;

struct Tally {
  int right = 0;
  int files = 0;
};

}  // namespace

int main(int argc, char** argv) {
  const fs::path manifest = argc > 1 ? fs::path(argv[1]) : fs::path(TARNWICK_SOURCE_DIR) / "bench/langdetect_corpus.tsv";
  std::ifstream in(manifest);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", manifest.c_str());
    return 2;
  }
  std::map<std::string, Tally> per_language;
  std::map<std::pair<std::string, std::string>, int> confusions;
  int missing = 0;
  const bool verbose = std::getenv("TW_BENCH_VERBOSE") != nullptr;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line.front() == '#') continue;
    const auto tab = line.find('\t');
    if (tab == std::string::npos) continue;
    fs::path path = line.substr(0, tab);
    const std::string truth = line.substr(tab + 1);
    if (path.string().starts_with("./")) path = fs::path(TARNWICK_SOURCE_DIR) / path.string().substr(2);
    std::ifstream file(path, std::ios::binary);
    if (!file) {
      ++missing;
      continue;
    }
    std::ostringstream content;
    content << file.rdbuf();
    const auto detected = tw::langdetect::detect(content.str(), std::nullopt);
    const std::string answer = detected ? std::string(*detected) : "none";
    Tally& tally = per_language[truth];
    ++tally.files;
    if (answer == truth) {
      ++tally.right;
    } else {
      ++confusions[{truth, answer}];
      if (verbose) std::printf("  miss %s: %s\n", path.c_str(), answer.c_str());
    }
  }
  int right = 0, files = 0;
  std::printf("%-12s %6s %6s\n", "language", "right", "files");
  for (const auto& [language, tally] : per_language) {
    std::printf("%-12s %6d %6d\n", language.c_str(), tally.right, tally.files);
    right += tally.right;
    files += tally.files;
  }
  std::printf("accuracy: %d of %d files (%.1f %%), %d listed files missing here\n", right, files,
              files == 0 ? 0.0 : 100.0 * right / files, missing);
  std::vector<std::pair<int, std::string>> ranked;
  for (const auto& [pair, n] : confusions) ranked.emplace_back(n, pair.first + "->" + pair.second);
  std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::printf("confusions:");
  for (std::size_t i = 0; i < ranked.size() && i < 15; ++i) std::printf(" %s %d", ranked[i].second.c_str(), ranked[i].first);
  std::printf("\n");
  return 0;
}
