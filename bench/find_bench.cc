// Editor find over ~100 MB of text: a literal's count against a plain substring count of the same
// text (the reference), and a case-insensitive and a regular-expression count beside them.
#include <benchmark/benchmark.h>

#include <string>

#include "search/find_stats.h"

namespace {

constexpr std::size_t kTextBytes = 100u << 20;

// Prose-like lines with "needle" once in every eight lines.
const std::string& haystack() {
  static const std::string text = [] {
    const std::string lines[] = {
        "The quick brown fox jumps over the lazy dog near the river bank.\n",
        "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do.\n",
        "Ünïcödé text sits here too: naïve café, smörgåsbord and façade.\n",
        "fn main() { let values = vec![1, 2, 3]; println!(\"{values:?}\"); }\n",
        "A needle is hidden somewhere in this line of the large haystack.\n",
        "SELECT id, name FROM notes WHERE updated_at > now() - interval 1;\n",
        "    return self.cache.get(key).unwrap_or_else(|| compute(key));\n",
        "Plain words again, nothing to find, just filler for the scanner.\n",
    };
    std::string out;
    out.reserve(kTextBytes + 128);
    for (std::size_t i = 0; out.size() < kTextBytes; ++i) out += lines[i % 8];
    return out;
  }();
  return text;
}

void run_find(benchmark::State& state, tw::search::FindQuery query) {
  const std::string& text = haystack();
  std::atomic<bool> cancel{false};
  std::uint64_t count = 0;
  for (auto _ : state) {
    auto counted = tw::search::editor_find_scan_blocking(text, query, 0, 0, cancel);
    if (!counted) state.SkipWithError(counted.error().c_str());
    count = counted ? counted->scan.match_count : 0;
  }
  state.counters["matches"] = static_cast<double>(count);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_FindLiteral(benchmark::State& state) { run_find(state, {"needle", true, false, false}); }
BENCHMARK(BM_FindLiteral)->Unit(benchmark::kMillisecond);

void BM_FindLiteralIgnoringCase(benchmark::State& state) { run_find(state, {"needle", false, false, false}); }
BENCHMARK(BM_FindLiteralIgnoringCase)->Unit(benchmark::kMillisecond);

void BM_FindLiteralWholeWord(benchmark::State& state) { run_find(state, {"needle", true, true, false}); }
BENCHMARK(BM_FindLiteralWholeWord)->Unit(benchmark::kMillisecond);

void BM_FindRegex(benchmark::State& state) { run_find(state, {"n[e]+dle|haystack", true, false, true}); }
BENCHMARK(BM_FindRegex)->Unit(benchmark::kMillisecond);

// Reference: the plain substring count of the same literal.
void BM_SubstringCountReference(benchmark::State& state) {
  const std::string& text = haystack();
  std::uint64_t count = 0;
  for (auto _ : state) {
    count = 0;
    for (std::size_t at = text.find("needle"); at != std::string::npos; at = text.find("needle", at + 6)) ++count;
    benchmark::DoNotOptimize(count);
  }
  state.counters["matches"] = static_cast<double>(count);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_SubstringCountReference)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
