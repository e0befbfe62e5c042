// Editor find counts on TW_BENCH_FIND_MB megabytes of text (default 200) against `grep -o … | wc -l`
// and `rg --count-matches` on the same bytes in the same run. Every tool runs once to warm the page
// cache, then the three take turns TW_BENCH_ROUNDS times (default 3); the medians and their ratios are
// printed, with each tool's count so that a differing count shows. TW_BENCH_KIND picks kinds by name,
// TW_BENCH_THREADS sets our count's threads (default one per processor).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "search/find_stats.h"

namespace {

namespace fs = std::filesystem;

std::size_t env_size(const char* name, std::size_t fallback) {
  const char* value = std::getenv(name);
  return value && *value ? static_cast<std::size_t>(std::strtoull(value, nullptr, 10)) : fallback;
}

double seconds(const std::function<void()>& run) {
  const auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The number a shell command prints.
std::uint64_t shell_count(const std::string& command) {
  FILE* out = popen(command.c_str(), "r");
  if (!out) std::abort();
  unsigned long long n = 0;
  if (std::fscanf(out, "%llu", &n) != 1) n = 0;
  pclose(out);
  return n;
}

// Prose-like lines of words drawn from a small vocabulary with some non-ASCII words, as notes have
// them, and a rare word now and then.
std::string generated_text(std::size_t bytes) {
  static const std::vector<std::string> words = {
      "the",     "plan",    "budget",  "meeting", "notes",    "release", "planning", "team",   "review",
      "draft",   "café",    "and",     "of",      "to",       "design",  "query",    "server", "client",
      "The",     "build",   "test",    "report",  "schedule", "word",    "words",    "sword",  "мир",
      "update",  "fix",     "issue",   "branch",  "merge",    "deploy",  "metric",   "alert",  "ticket"};
  std::mt19937 random(7);
  std::uniform_int_distribution<std::size_t> pick(0, words.size() - 1);
  std::uniform_real_distribution<double> chance(0.0, 1.0);
  std::string out;
  out.reserve(bytes + 128);
  while (out.size() < bytes) {
    std::size_t line_end = out.size() + 60 + pick(random);
    while (out.size() < line_end) {
      out += words[pick(random)];
      out += ' ';
    }
    if (chance(random) < 0.01) out += "zanzibar ";
    out.back() = '\n';
  }
  return out;
}

}  // namespace

int main() {
  if (std::system("command -v rg >/dev/null 2>&1") != 0) {
    std::fprintf(stderr, "rg is not installed: the reference is missing\n");
    return 1;
  }
  const std::size_t mb = env_size("TW_BENCH_FIND_MB", 200);
  const std::size_t rounds = std::max<std::size_t>(1, env_size("TW_BENCH_ROUNDS", 3));
  std::string dir_pattern = (fs::temp_directory_path() / "tarnwick-find-XXXXXX").string();
  const fs::path dir = fs::canonical(mkdtemp(dir_pattern.data()));
  const std::string text = generated_text(mb * 1'000'000);
  const fs::path file = dir / "find.txt";
  std::ofstream(file, std::ios::binary) << text;
  std::printf("find text: %.0f MB, medians of %zu rounds\n", static_cast<double>(text.size()) / 1e6, rounds);

  struct Kind {
    const char* name;
    tw::search::FindQuery query;
    const char* grep_args;
    const char* rg_args;
  };
  const Kind kinds[] = {
      {"literal, case-sensitive, common", {"the", true, false, false}, "-F the", "-F the"},
      {"literal, case-insensitive, common", {"the", false, false, false}, "-i -F the", "-i -F the"},
      {"literal, case-insensitive, rare", {"zanzibar", false, false, false}, "-i -F zanzibar", "-i -F zanzibar"},
      // No hit in text with non-ASCII words: the case-sensitive scan runs at the speed of the bytes.
      {"literal, case-sensitive, rare", {"Zanzibar", true, false, false}, "-F Zanzibar", "-F Zanzibar"},
      {"whole word, case-insensitive", {"word", false, true, false}, "-i -w -F word", "-i -w -F word"},
      {"regex, case-insensitive", {"plan\\w+ing", false, false, true}, "-i -P 'plan\\w+ing'", "-i 'plan\\w+ing'"},
      {"regex, no match", {"zanzibar\\d", true, false, true}, "-P 'zanzibar\\d'", "'zanzibar\\d'"},
  };
  const std::string quoted = " '" + file.string() + "'";
  const char* only = std::getenv("TW_BENCH_KIND");  // runs only the kinds whose name contains it
  for (const Kind& kind : kinds) {
    if (only && *only && std::string(kind.name).find(only) == std::string::npos) continue;
    std::atomic<bool> cancel{false};
    tw::search::FindLimits limits;
    limits.time_budget = std::chrono::hours(1);
    // One thread shows the scan's own cost beside a single-threaded reference on a shared machine.
    limits.threads = static_cast<unsigned>(env_size("TW_BENCH_THREADS", 0));
    std::uint64_t ours_count = 0;
    auto ours = [&] {
      auto counted = tw::search::editor_find_scan_blocking(text, kind.query, 0, 0, cancel, limits);
      if (!counted) {
        std::fprintf(stderr, "%s: %s\n", kind.name, counted.error().message.c_str());
        std::abort();
      }
      ours_count = counted->scan.match_count;
    };
    const std::string grep = std::string("grep -o ") + kind.grep_args + quoted + " | wc -l";
    const std::string rg = std::string("rg --count-matches ") + kind.rg_args + quoted;
    std::uint64_t grep_count = 0;
    std::uint64_t rg_count = 0;
    ours();
    grep_count = shell_count(grep);
    rg_count = shell_count(rg);
    std::vector<double> t_ours, t_grep, t_rg;
    for (std::size_t r = 0; r < rounds; ++r) {
      t_ours.push_back(seconds(ours));
      t_grep.push_back(seconds([&] { shell_count(grep); }));
      t_rg.push_back(seconds([&] { shell_count(rg); }));
    }
    const double o = median(t_ours);
    const double g = median(t_grep);
    const double q = median(t_rg);
    std::printf("%-36s ours %7.3f s  grep -o|wc -l %7.3f s (ratio %5.2f)  rg --count-matches %7.3f s (ratio %5.2f)"
                "  counts %llu/%llu/%llu%s\n",
                kind.name, o, g, o / g, q, o / q, static_cast<unsigned long long>(ours_count),
                static_cast<unsigned long long>(grep_count), static_cast<unsigned long long>(rg_count),
                ours_count == rg_count ? "" : "  COUNTS DIFFER");
    std::fflush(stdout);
  }
  fs::remove_all(dir);
  return 0;
}
