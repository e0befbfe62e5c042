// The sidebar's recent list: what one get_recent_files costs with 1,000 and 10,000 tracked files (nine
// in ten vellums in the notes folder, the rest local files elsewhere), once nothing changed (as after an
// autosave, which records the file's new size and time itself) and once after a file changed behind the
// program's back (its row is refreshed: one write, and the checkpoint when the connection closes). The
// reference is the floor of the work: one lstat of every tracked file, timed in the same run;
// each case prints its ratio to it. Aim: 10 ms for 1,000 files, 100 ms for 10,000.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "store/document_registry.h"
#include "store/recent_files.h"
#include "store/storage.h"
#include "store/tracked_files.h"

namespace {

namespace fs = std::filesystem;

struct Library {
  explicit Library(int files) {
    std::string pattern = (fs::temp_directory_path() / "tarnwick-recent-bench-XXXXXX").string();
    dir = fs::canonical(mkdtemp(pattern.data()));
    notes = dir / "notes";
    fs::create_directories(notes);
    fs::create_directories(dir / "local");
    app = tw::make_headless_app();
    storage = std::make_shared<tw::AppStorage>(tw::AppStorage{dir / tw::kDatabaseFileName});
    auto conn = tw::open_connection(storage->database_path);
    if (!conn || !tw::apply_schema(*conn) || !tw::persist_app_setting(*storage, "notes_root", notes.string())) abort();
    app->manage(storage);
    app->manage(std::make_shared<tw::DocumentRegistry>());
    for (int i = 0; i < files; ++i) {
      const bool local = i % 10 == 9;
      fs::path path = (local ? dir / "local" : notes) / ("note-" + std::to_string(i) + ".md");
      std::ofstream(path) << "# note " << i << "\n";
      paths.push_back(path);
      if (local && !tw::track_file_if_absent(*storage, path, true)) abort();
    }
    call();  // the first call tracks every vellum
  }
  ~Library() {
    app.reset();
    fs::remove_all(dir);
  }
  void call() {
    auto result = tw::call_command(*app, "get_recent_files", {{"limit", 120}});
    if (result.answer.is_error() || result.answer.json.size() != 120) abort();
  }

  fs::path dir, notes;
  std::shared_ptr<tw::AppStorage> storage;
  std::unique_ptr<tw::App> app;
  std::vector<fs::path> paths;
};

std::map<int64_t, double>& reference_ms() {
  static std::map<int64_t, double> per_size;
  return per_size;
}

void report(benchmark::State& state, double total_ms) {
  const double per_call = total_ms / static_cast<double>(state.iterations());
  state.counters["ms_per_call"] = per_call;
  if (auto it = reference_ms().find(state.range(0)); it != reference_ms().end() && it->second > 0)
    state.counters["x_lstat_floor"] = per_call / it->second;
}

template <class F>
double timed_ms(F&& f) {
  auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The floor: one lstat of every tracked file.
void BM_LstatEveryFile(benchmark::State& state) {
  Library lib(static_cast<int>(state.range(0)));
  double total = 0;
  for (auto _ : state) {
    total += timed_ms([&] {
      for (const fs::path& p : lib.paths) {
        struct stat st {};
        benchmark::DoNotOptimize(::lstat(p.c_str(), &st));
      }
    });
  }
  reference_ms()[state.range(0)] = total / static_cast<double>(state.iterations());
  report(state, total);
}

// Nothing changed since the last call: everything is read, nothing is written. The page's reload after
// an autosave is this case.
void BM_RecentFilesUnchanged(benchmark::State& state) {
  Library lib(static_cast<int>(state.range(0)));
  double total = 0;
  for (auto _ : state) total += timed_ms([&] { lib.call(); });
  report(state, total);
}

// One vellum was written by another program since the last call.
void BM_RecentFilesAfterAnOutsideEdit(benchmark::State& state) {
  Library lib(static_cast<int>(state.range(0)));
  double total = 0;
  int n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::ofstream(lib.paths[0]) << "# note 0\n" << std::string(static_cast<size_t>(++n % 64 + 1), 'x');
    state.ResumeTiming();
    total += timed_ms([&] { lib.call(); });
  }
  report(state, total);
}

BENCHMARK(BM_LstatEveryFile)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RecentFilesUnchanged)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RecentFilesAfterAnOutsideEdit)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
