// csv_initialize's work (the parse of a generated CSV of TW_BENCH_CSV_MB megabytes, default 100, into a
// session stored in the registry) against Python's csv module and, when installed, miller, on the same
// file in the same run; prints the times, the ratios and the peak memory beside the text's size. Then
// csv_get_rows's work: pages of 200 rows from the middle of that table.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "csv/parser.h"
#include "csv/session_registry.h"

namespace {

namespace fs = std::filesystem;

std::size_t env_size(const char* name, std::size_t fallback) {
  const char* value = std::getenv(name);
  return value && *value ? static_cast<std::size_t>(std::strtoull(value, nullptr, 10)) : fallback;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The best of `runs` runs (the file was just written, so it is in the page cache).
double best_seconds(const std::function<void()>& run, int runs = 2) {
  double best = 1e30;
  for (int i = 0; i < runs; ++i) {
    auto start = std::chrono::steady_clock::now();
    run();
    best = std::min(best, seconds_since(start));
  }
  return best;
}

bool shell_ok(const std::string& command) { return std::system(command.c_str()) == 0; }

// A status field of this process in kB (VmRSS, VmHWM).
std::size_t status_kb(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field, 0) == 0) return std::strtoull(line.c_str() + std::strlen(field) + 1, nullptr, 10);
  return 0;
}

void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Rows of ids, names, numbers, dates and now and then a quoted field holding the delimiter or a quote.
std::string generated_csv(std::size_t bytes) {
  std::mt19937 random(7);
  static const char* names[] = {"Ann", "Bo", "Chidi", "Dana", "Émile", "Farah", "Gus", "Hana"};
  std::uniform_int_distribution<int> pick(0, 7), amount(0, 99999), chance(0, 19);
  std::string out = "id,name,city,amount,date,note,status,score\n";
  out.reserve(bytes + 256);
  for (std::size_t id = 0; out.size() < bytes; ++id) {
    out += std::to_string(id) + "," + names[pick(random)] + ",Springfield," + std::to_string(amount(random)) +
           ".50,2026-12-" + std::to_string(10 + pick(random)) + ",";
    int c = chance(random);
    out += c == 0 ? "\"said \"\"hi\"\", twice\"" : c == 1 ? "\"a, b\"" : "plain note";
    out += ",open," + std::to_string(pick(random)) + "\n";
  }
  return out;
}

}  // namespace

int main() {
  using namespace tw;
  const std::size_t megabytes = env_size("TW_BENCH_CSV_MB", 100);
  const fs::path dir = fs::temp_directory_path() / ("tarnwick-csv-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path file = dir / "table.csv";

  const std::size_t base_kb = status_kb("VmRSS:");
  std::string text = generated_csv(megabytes << 20);
  std::ofstream(file, std::ios::binary) << text;
  const double text_mb = text.size() / 1048576.0;
  std::printf("text: %.1f MB\n", text_mb);

  CsvSessionRegistry registry;
  auto initialize = [&](std::string t) {
    std::atomic<bool> cancel{false};
    auto start = std::chrono::steady_clock::now();
    auto parsed = csv::parse_csv_session(std::move(t), cancel, [](uint64_t) {});
    if (!parsed.ok() || !registry.store("main", std::move(parsed.value()))) std::abort();
    return seconds_since(start);
  };

  // Warm-up, then the best of three; the peak is that of one parse with the text it was given.
  initialize(text);
  registry.dispose("main");
  double ours = 1e30;
  std::size_t peak_kb = 0;
  for (int i = 0; i < 3; ++i) {
    std::string copy = text;
    reset_peak();
    ours = std::min(ours, initialize(std::move(copy)));
    peak_kb = std::max(peak_kb, status_kb("VmHWM:"));
    if (i < 2) registry.dispose("main");
  }
  const double text_kb = text.size() / 1024.0;
  // The program's own memory (what the process held before the text existed and the benchmark's own
  // copy of the text) is left out: what remains is the text the command was given plus the session.
  const double parse_kb = static_cast<double>(peak_kb) - static_cast<double>(base_kb) - text_kb;
  std::printf("csv_initialize: %.3f s (%.0f MB/s), peak %.0f MB = %.2fx the text\n", ours, text_mb / ours,
              parse_kb / 1024.0, parse_kb / text_kb);

  const std::string quoted = "'" + file.string() + "'";
  const double python = best_seconds([&] {
    shell_ok("python3 -c \"import csv,sys\nwith open(sys.argv[1], newline='', encoding='utf-8') as f: rows = list(csv.reader(f))\" " + quoted);
  });
  std::printf("python csv.reader (list of rows): %.3f s; ours is %.1fx faster\n", python, python / ours);
  if (shell_ok("command -v mlr >/dev/null 2>&1")) {
    const double miller = best_seconds([&] { shell_ok("mlr --icsv --ojson count " + quoted + " >/dev/null"); });
    std::printf("miller (count): %.3f s; ours is %.1fx faster\n", miller, miller / ours);
  } else {
    std::printf("miller: not installed\n");
  }

  // A page of 200 rows from the middle of the table, as the grid asks for it while scrolling.
  const uint64_t mid = registry.counters("main")->row_count / 2;
  const int calls = 500;
  auto start = std::chrono::steady_clock::now();
  std::size_t bytes = 0;
  for (int i = 0; i < calls; ++i) {
    auto page = registry.rows_page("main", mid + i, mid + i + 199);
    if (!page.ok() || (*page)["rows"].size() != 200) std::abort();
    bytes += json_text(*page).size();  // the answer as the bridge writes it
  }
  std::printf("csv_get_rows of 200 rows (with its JSON text, %zu bytes): %.3f ms per call\n", bytes / calls,
              seconds_since(start) * 1000.0 / calls);
  fs::remove_all(dir);
  return 0;
}
