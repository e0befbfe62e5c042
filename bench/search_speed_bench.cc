// Sidebar search against ripgrep on the same data in the same run; prints each time and the ratio
// (editor find counts: find_bench). Size: a notes folder of TW_BENCH_FILES files (default 2,000,
// ~100 MB; 10,000 gives the ~500 MB folder).
// Every tool runs once to warm the page cache, then the best of three runs counts.
// TW_BENCH_KIND=<name's start> runs one kind. TW_BENCH_DUMP=<file> also writes every file's
// content hits for a set of queries, paths relative to the folder, so two builds can be compared.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/setup.h"
#include "platform/headless/headless.h"
#include "search/content_search.h"
#include "search/query.h"
#include "store/storage.h"

namespace {

namespace fs = std::filesystem;

std::size_t env_size(const char* name, std::size_t fallback) {
  const char* value = std::getenv(name);
  return value && *value ? static_cast<std::size_t>(std::strtoull(value, nullptr, 10)) : fallback;
}

double best_seconds(const std::function<void()>& run) {
  run();
  double best = 1e30;
  for (int i = 0; i < 3; ++i) {
    auto start = std::chrono::steady_clock::now();
    run();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

double shell_seconds(const std::string& command) {
  return best_seconds([&] {
    if (std::system(command.c_str()) == -1) std::abort();
  });
}

// Prose-like lines of words drawn from a small vocabulary, with a rare word now and then.
std::string generated_text(std::size_t bytes, std::mt19937& random, double rare_per_line) {
  static const std::vector<std::string> words = {
      "the",     "plan",    "budget",  "meeting", "notes",    "release", "planning", "team",   "review",
      "draft",   "café",    "and",     "of",      "to",       "design",  "query",    "server", "client",
      "The",     "build",   "test",    "report",  "schedule", "word",    "words",    "sword",  "мир",
      "update",  "fix",     "issue",   "branch",  "merge",    "deploy",  "metric",   "alert",  "ticket"};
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
    if (chance(random) < rare_per_line) out += "zanzibar ";
    out.back() = '\n';
  }
  return out;
}

struct Row {
  std::string what;
  double ours;
  std::vector<std::pair<std::string, double>> references;
};

void print(const Row& row) {
  std::printf("%-44s %9.3f s", row.what.c_str(), row.ours);
  for (const auto& [name, seconds] : row.references) {
    std::printf("   %s %7.3f s (ratio %.2f)", name.c_str(), seconds, row.ours / seconds);
  }
  std::printf("\n");
  std::fflush(stdout);
}

// Every file's hits for each query, in path order, with the folder's own path left out.
void dump_content_hits(const fs::path& notes, const std::string& out_path) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(notes)) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  struct Query {
    const char* text;
    tw::search::SearchOptions options;
  };
  const Query queries[] = {
      {"zanzibar", {}},
      {"the", {}},
      {"word", {.whole_word = true}},
      {"plan\\w+ing", {.use_regex = true}},
      {"The", {.case_sensitive = true}},
      {"word", {.case_sensitive = true, .whole_word = true}},
      {"the plan zanzibar the", {}},
      {"café мир", {}},
      {"sword tests", {.whole_word = true}},
      {"^the\\s+\\w+$|мир", {.use_regex = true}},
  };
  std::ofstream out(out_path, std::ios::binary);
  std::atomic<bool> cancel{false};
  const std::string prefix = notes.string() + "/";
  for (const Query& q : queries) {
    auto hits = tw::search::search_file_content(files, tw::search::analyze_search_query(q.text, q.options), cancel);
    if (!hits) {
      std::fprintf(stderr, "%s: %s\n", q.text, hits.error().message.c_str());
      std::abort();
    }
    std::map<std::string, const tw::search::FileContentHits*> sorted;
    for (const auto& [key, file_hits] : *hits) sorted.emplace(key.substr(prefix.size()), &file_hits);
    out << "query " << q.text << " " << q.options.case_sensitive << q.options.whole_word << q.options.use_regex << "\n";
    for (const auto& [key, file_hits] : sorted) {
      out << key << " count " << file_hits->match_count;
      for (const auto& [term, n] : std::map<std::string, std::uint64_t>(file_hits->term_counts.begin(), file_hits->term_counts.end())) {
        out << " " << term << "=" << n << "/" << file_hits->document_frequencies.at(term);
      }
      out << "\n";
      for (const auto& line : file_hits->kept_lines) out << "  " << line.line_number.value_or(0) << ": " << line.text << "\n";
    }
  }
}

}  // namespace

int main() {
  if (std::system("command -v rg >/dev/null 2>&1") != 0) {
    std::fprintf(stderr, "rg is not installed: the references are missing\n");
    return 1;
  }
  const std::size_t files = env_size("TW_BENCH_FILES", 2'000);
  // TW_BENCH_DIR keeps the folder and reuses it, so two builds rank the same files with the same times.
  const char* kept_dir = std::getenv("TW_BENCH_DIR");
  const bool keep = kept_dir && *kept_dir;
  std::string pattern = (fs::temp_directory_path() / "tarnwick-speed-XXXXXX").string();
  if (keep) fs::create_directories(kept_dir);
  const fs::path dir = fs::canonical(keep ? kept_dir : mkdtemp(pattern.data()));
  const fs::path notes = dir / "notes";
  const bool reuse = keep && fs::exists(notes);
  std::mt19937 random(7);
  std::size_t total = 0;
  for (std::size_t i = 0; i < files && !reuse; ++i) {
    fs::path folder = notes / ("area-" + std::to_string(i % 40));
    fs::create_directories(folder);
    std::string text = generated_text(50'000, random, 0.0005);
    total += text.size();
    std::ofstream(folder / ("note-" + std::to_string(i) + ".md"), std::ios::binary) << text;
  }
  if (reuse) {
    for (const auto& entry : fs::recursive_directory_iterator(notes)) total += entry.is_regular_file() ? entry.file_size() : 0;
  }
  std::printf("notes folder: %zu files, %.0f MB\n", files, static_cast<double>(total) / 1e6);
  if (const char* dump = std::getenv("TW_BENCH_DUMP"); dump && *dump) dump_content_hits(notes, dump);

  setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
  setenv("HOME", dir.c_str(), 1);
  auto app = tw::make_headless_app();
  if (!tw::setup_app(*app) || !tw::persist_app_setting(*app->state<tw::AppStorage>(), "notes_root", notes.string())) {
    std::abort();
  }
  struct Kind {
    const char* name;
    const char* query;
    bool whole_word;
    bool use_regex;
    const char* rg_args;  // after `rg -c`, or after `rg` for a name-only kind
    bool name_only = false;
  };
  const Kind kinds[] = {
      // By name only: a glob, no content; `rg --files -g` lists the same names.
      {"name only", "note-1*.md", false, false, "--files -g 'note-1*.md'", true},
      {"rare word", "zanzibar", false, false, "-i -F zanzibar"},
      {"common word, case-insensitive", "the", false, false, "-i -F the"},
      {"whole word", "word", true, false, "-i -w -F word"},
      {"regex", "plan\\w+ing", false, true, "-i 'plan\\w+ing'"},
  };
  for (const Kind& kind : kinds) {
    if (const char* only = std::getenv("TW_BENCH_KIND"); only && *only && !std::string(kind.name).starts_with(only)) {
      continue;
    }
    tw::Json args{{"query", kind.query}, {"filterMode", "unified"}, {"requestId", 1},
                  {"wholeWord", kind.whole_word}, {"useRegex", kind.use_regex}};
    tw::Json answer;
    const double ours = best_seconds([&] {
      tw::CallResult result = tw::call_command(*app, "search_sidebar_files", args);
      if (result.answer.is_error()) {
        std::fprintf(stderr, "%s: %s\n", kind.name, result.answer.json.dump().c_str());
        std::abort();
      }
      answer = std::move(result.answer.json);
    });
    if (const char* dump = std::getenv("TW_BENCH_DUMP"); dump && *dump) {
      // Scores follow the clock (freshness), so only what each result shows is written.
      std::ofstream out(std::string(dump) + ".answers", std::ios::app);
      out << "query " << kind.name << "\n";
      for (const tw::Json& r : answer) {
        out << r["path"].get<std::string>().substr(notes.string().size()) << " " << r["match_count"].dump() << " "
            << r["matched_lines"].dump() << " " << r["filename_fragments"].dump() << "\n";
      }
    }
    const std::string tool = kind.name_only ? "rg" : "rg -c";
    const std::string rg = "rg " + std::string(kind.name_only ? "" : "-c ") + "--no-messages " + kind.rg_args + " '" +
                           notes.string() + "' >/dev/null";
    print({std::string("sidebar search: ") + kind.name, ours,
           {{tool, shell_seconds(rg)}, {tool + " -j1", shell_seconds("rg -j1 " + rg.substr(3))}}});
  }
  app.reset();
  if (!keep) fs::remove_all(dir);
  return 0;
}
