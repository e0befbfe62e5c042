// Sidebar search over a generated notes folder of 3,000 files (~6 MB): a literal word, a regular
// expression and a file-name glob, each through the dispatcher with its grants. The reference is
// ripgrep counting the same word in the same folder, run only when `rg` is on the PATH.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/setup.h"
#include "platform/headless/headless.h"
#include "store/storage.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 3'000;

struct Corpus {
  Corpus() {
    std::string pattern = (fs::temp_directory_path() / "tarnwick-bench-XXXXXX").string();
    dir = mkdtemp(pattern.data());
    notes = fs::canonical(dir) / "notes";
    const std::string prose =
        "Meeting notes about the quarterly plan, the budget and the hiring pipeline for the platform team.\n";
    for (int i = 0; i < kFiles; ++i) {
      fs::path folder = notes / ("area-" + std::to_string(i % 30));
      fs::create_directories(folder);
      std::ofstream out(folder / ("note-" + std::to_string(i) + (i % 3 == 0 ? ".txt" : ".md")));
      for (int line = 0; line < 20; ++line) {
        out << prose;
        if ((i + line) % 97 == 0) out << "the release checklist is here\n";
      }
    }
    // The application as it starts, with its data folder and home inside the corpus folder.
    setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    setenv("HOME", dir.c_str(), 1);
    app = tw::make_headless_app();
    if (!tw::setup_app(*app) || !tw::persist_app_setting(*app->state<tw::AppStorage>(), "notes_root", notes.string())) {
      abort();
    }
  }
  ~Corpus() {
    app.reset();
    fs::remove_all(dir);
  }
  fs::path dir, notes;
  std::unique_ptr<tw::App> app;
};

Corpus& corpus() {
  static Corpus c;
  return c;
}

void run_search(benchmark::State& state, const char* query, bool use_regex) {
  Corpus& c = corpus();
  tw::Json args{{"query", query}, {"filterMode", "unified"}, {"requestId", 1}, {"useRegex", use_regex}};
  std::size_t hits = 0;
  for (auto _ : state) {
    tw::CallResult result = tw::call_command(*c.app, "search_sidebar_files", args);
    if (result.answer.is_error()) {
      state.SkipWithError(result.answer.json.dump().c_str());
      return;
    }
    hits = result.answer.json.size();
  }
  state.counters["results"] = static_cast<double>(hits);
  state.counters["files/s"] = benchmark::Counter(kFiles, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_SidebarSearchLiteral(benchmark::State& state) { run_search(state, "checklist", false); }
void BM_SidebarSearchRegex(benchmark::State& state) { run_search(state, "release\\s+check\\w+", true); }
void BM_SidebarSearchGlob(benchmark::State& state) { run_search(state, "*-12*.md", false); }

// The reference: ripgrep counting the literal over the same files, process start included.
void BM_RipgrepReference(benchmark::State& state) {
  if (std::system("command -v rg >/dev/null 2>&1") != 0) {
    state.SkipWithError("rg is not installed: no reference in this run");
    return;
  }
  const std::string command = "rg --count-matches --no-messages checklist '" + corpus().notes.string() + "' >/dev/null";
  for (auto _ : state) {
    if (std::system(command.c_str()) == -1) state.SkipWithError("rg could not be started");
  }
  state.counters["files/s"] = benchmark::Counter(kFiles, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_SidebarSearchLiteral)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SidebarSearchRegex)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SidebarSearchGlob)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RipgrepReference)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
