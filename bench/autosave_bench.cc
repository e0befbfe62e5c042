// Autosave: how long a page's answer takes until a 10 MB vellum is durable on disk, and what the idle
// worker costs in processor time per minute.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "csv/session_registry.h"
#include "platform/headless/headless.h"
#include "store/autosave_registry.h"
#include "store/autosave_worker.h"
#include "store/document_registry.h"
#include "store/save_coordinator.h"
#include "store/storage.h"

namespace {

namespace fs = std::filesystem;

struct Bench {
  Bench() {
    std::string pattern = (fs::temp_directory_path() / "tarnwick-bench-XXXXXX").string();
    dir = mkdtemp(pattern.data());
    notes = fs::canonical(dir) / "notes";
    fs::create_directories(notes);
    app = tw::make_headless_app();
    auto storage = std::make_shared<tw::AppStorage>(tw::AppStorage{dir / tw::kDatabaseFileName});
    auto conn = tw::open_connection(storage->database_path);
    if (!conn || !tw::apply_schema(*conn) || !tw::persist_app_setting(*storage, "notes_root", notes.string())) abort();
    app->manage(storage);
    app->manage(std::make_shared<tw::DocumentRegistry>());
    app->manage(std::make_shared<tw::CsvSessionRegistry>());
    app->manage(std::make_shared<tw::AutosaveRegistry>());
    app->manage(std::make_shared<tw::SaveCoordinator>(app->runtime()));
  }
  ~Bench() {
    app.reset();
    fs::remove_all(dir);
  }
  fs::path dir, notes;
  std::unique_ptr<tw::App> app;
};

using Clock = std::chrono::steady_clock;

// The reference, as `cp` then `sync` would do it: the same bytes written to a new file in the same
// folder, flushed, and renamed over the target.
double write_sync_rename_ms(const fs::path& target, const std::string& content) {
  const auto start = Clock::now();
  const fs::path temporary = target.string() + ".reference";
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) abort();
  for (std::size_t done = 0; done < content.size();) {
    ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n <= 0) abort();
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) abort();
  fs::rename(temporary, target);
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// `cp` then `sync`, as a user would make a copy durable: the same bytes from a file into the notes
// folder, then every file system flushed (so it also waits for other programs' writes).
double cp_sync_ms(const fs::path& source, const fs::path& target) {
  const std::string command = "cp '" + source.string() + "' '" + target.string() + "' && sync";
  const auto start = Clock::now();
  if (std::system(command.c_str()) != 0) abort();
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// From the page's answer to the file renamed into place after fsync (the command answers only then),
// alternated with the references in the same run: counters project_ms, reference_ms (write, fsync,
// rename), cp_sync_ms and the ratios to both.
void BM_SubmitTenMegabyteVellum(benchmark::State& state) {
  Bench b;
  std::ofstream(b.notes / "big.txt") << "x";
  auto& documents = *b.app->state<tw::DocumentRegistry>();
  auto& registry = *b.app->state<tw::AutosaveRegistry>();
  auto grant = tw::issue_document_grant(documents, "main", b.notes / "big.txt", tw::DocumentSource::kVellums,
                                        tw::permissions_for_source(tw::DocumentSource::kVellums));
  registry.insert_entry("main", grant->canonical_path, tw::DocumentSource::kVellums, "auto", grant->document_id,
                        grant->generation, tw::files::LineEnding::kLf, tw::files::TextEncoding::kUtf8);
  std::string line = "The quick brown fox jumps over the lazy dog, again and again and again.\n";
  std::string content;
  while (content.size() < 10 * 1024 * 1024) content += line;
  std::ofstream(b.dir / "source.txt", std::ios::binary) << content;
  std::uint64_t generation = 0;
  double project_ms = 0;
  double reference_ms = 0;
  double cp_ms = 0;
  for (auto _ : state) {
    state.PauseTiming();
    registry.note_change("main", ++generation);
    auto begun = registry.try_begin_save("main");
    tw::Json args = {{"requestId", begun->request_id}, {"generation", generation}, {"content", content}};
    const auto start = Clock::now();
    state.ResumeTiming();
    auto result = tw::call_command(*b.app, "autosave_submit_content", std::move(args));
    state.PauseTiming();
    project_ms += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (result.answer.is_error()) state.SkipWithError(result.answer.json.dump().c_str());
    reference_ms += write_sync_rename_ms(b.notes / "reference.txt", content);
    cp_ms += cp_sync_ms(b.dir / "source.txt", b.notes / "copied.txt");
    state.ResumeTiming();
  }
  const auto runs = static_cast<double>(state.iterations());
  state.counters["project_ms"] = project_ms / runs;
  state.counters["reference_ms"] = reference_ms / runs;
  state.counters["ratio"] = project_ms / reference_ms;
  state.counters["cp_sync_ms"] = cp_ms / runs;
  state.counters["ratio_cp_sync"] = project_ms / cp_ms;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * content.size()));
}
// Five repetitions: read the median row.
BENCHMARK(BM_SubmitTenMegabyteVellum)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

double process_cpu_ms() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// The worker scanning 20 clean entries on its 500 ms tick, with nothing else running in the process.
void BM_IdleWorkerCpuPerMinute(benchmark::State& state) {
  Bench b;
  auto& registry = *b.app->state<tw::AutosaveRegistry>();
  for (int i = 0; i < 20; ++i)
    registry.insert_entry("w" + std::to_string(i), b.notes / "x.txt", tw::DocumentSource::kVellums, "auto", "id", 1,
                          tw::files::LineEnding::kLf, tw::files::TextEncoding::kUtf8);
  tw::start_autosave_worker(*b.app);
  const auto window = std::chrono::seconds(state.range(0));
  double cpu_ms = 0;
  for (auto _ : state) {
    double before = process_cpu_ms();
    std::this_thread::sleep_for(window);
    cpu_ms = process_cpu_ms() - before;
  }
  state.counters["cpu_ms_per_minute"] = cpu_ms * 60.0 / static_cast<double>(window.count());
}
BENCHMARK(BM_IdleWorkerCpuPerMinute)->Arg(10)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
