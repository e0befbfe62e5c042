// Detection cost on 50 KB of code, English prose and non-ASCII prose, and on a 200 MB buffer, where the
// 50,000-byte cap must keep the cost at that of 50 KB.
#include <benchmark/benchmark.h>

#include <string>

#include "langdetect/detect.h"

namespace {

// Appends whole units only, so a multi-byte character is never cut and the result may be longer
// than asked: a 3-byte unit and size 10 give 12 bytes. `unit` must not be empty, or the loop would
// not end.
std::string repeat_to(std::string_view unit, std::size_t size) {
  std::string out;
  out.reserve(size + unit.size());
  while (out.size() < size) out += unit;
  return out;
}

// Ends in a blank line, as the prose and the other code samples do, so that each repeat starts
// cleanly as a new block.
constexpr std::string_view kCode =
    "import os\nimport sys\n\nclass Walker:\n    def __init__(self, root):\n        self.root = root\n\n"
    "    def files(self):\n        for name in os.listdir(self.root):\n            path = os.path.join(self.root, name)\n"
    "            if os.path.isfile(path) and not name.startswith('.'):\n                yield path\n\n";

constexpr std::string_view kProse =
    "Hi team,\n\nI wanted to let you know that the release is ready. We've tested it on every machine we have, "
    "and it looks good to me. Could you have a look at the notes before Friday? If anything is missing, "
    "please tell me and I'll add it.\n\n";

// Mixes German with a Greek sentence, so the non-ASCII letters come from two scripts.
constexpr std::string_view kNonAsciiProse =
    "Liebe Kolleginnen und Kollegen,\n\ndie Größe der Änderungen ist überschaubar. Wir haben alle Prüfungen "
    "durchgeführt und möchten die Veröffentlichung am Freitag freigeben. Können Sie bitte die Hinweise lesen? "
    "Ελπίζουμε ότι όλα είναι σωστά.\n\n";

// Code with non-ASCII identifiers: every word-sensitive profile pattern runs on PCRE2.
constexpr std::string_view kNonAsciiCode =
    "def größe(wert):\n    return wert * 2\n\nclass Fläche:\n    def __init__(self, breite, höhe):\n"
    "        self.breite = breite\n        self.höhe = höhe\n\n    def inhalt(self):\n"
    "        return größe(self.breite) * self.höhe\n\n";

// Texts that the custom detectors decide: a Markdown document (a late detector after the family scores),
// YAML (the last late detector, after every other has said no) and JSON Lines (the first early detector).
constexpr std::string_view kMarkdown =
    "## Release notes\n\nThis release makes **search faster** and adds a [settings page](/settings).\n\n"
    "- Find counts update while you type\n- The sidebar keeps its width\n\n```sh\nnpm run build\n```\n\n";

// Holds only indented list items; BM_Detect50KYaml puts their parent key in front once, so the key
// is not repeated with each item.
constexpr std::string_view kYaml =
    "  - name: api\n    image: registry.example.com/notes-api:1.4.0\n    ports:\n      - containerPort: 8000\n"
    "    env:\n      LOG_LEVEL: debug\n      REGION: eu-west\n";

// One complete object per line, so the text stays valid JSON Lines at any number of repeats.
constexpr std::string_view kJsonLines =
    "{\"ts\": \"2026-03-01T10:02:13Z\", \"event\": \"open\", \"user\": \"anna\", \"file\": \"notes.md\"}\n";

// The callers build `content` before the loop starts, so generating it is not timed, even for the
// 200 MB case.
void run(benchmark::State& state, const std::string& content) {
  for (auto _ : state) benchmark::DoNotOptimize(tw::langdetect::detect(content, std::nullopt));
  // Counts no more bytes than the detection limit. At the 50,000-byte cap, the 200 MB buffer
  // (209,715,200 bytes) would otherwise show a throughput about 4,194 times too high, and its rate
  // could not be compared with the 50 KB cases.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(std::min(content.size(), tw::langdetect::kDetectionByteLimit)));
}

// The repeated text is at least 50,000 bytes long, so this and the other 50 KB cases all reach the
// cap.
void BM_Detect50KCode(benchmark::State& state) { run(state, repeat_to(kCode, 50'000)); }
void BM_Detect50KProse(benchmark::State& state) { run(state, repeat_to(kProse, 50'000)); }
void BM_Detect50KNonAsciiProse(benchmark::State& state) { run(state, repeat_to(kNonAsciiProse, 50'000)); }
void BM_Detect50KNonAsciiCode(benchmark::State& state) { run(state, repeat_to(kNonAsciiCode, 50'000)); }
void BM_Detect50KMarkdown(benchmark::State& state) { run(state, repeat_to(kMarkdown, 50'000)); }
void BM_Detect50KYaml(benchmark::State& state) { run(state, "services:\n" + repeat_to(kYaml, 50'000)); }
void BM_Detect50KJsonLines(benchmark::State& state) { run(state, repeat_to(kJsonLines, 50'000)); }
// Uses the same unit as BM_Detect50KCode, so any difference in time between the two comes from the
// buffer's size and not from its content.
void BM_Detect200MB(benchmark::State& state) { run(state, repeat_to(kCode, 200u << 20)); }
// The folders and the upper-case extension make the lookup deal with more than a bare lower-case
// name. No content is passed, so no byte rate is set.
void BM_DetectFromFileName(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(tw::langdetect::detect_from_file_name("src/Components/Widget.TSX"));
}

}  // namespace

BENCHMARK(BM_Detect50KCode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Detect50KProse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Detect50KNonAsciiProse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Detect50KNonAsciiCode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Detect50KMarkdown)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Detect50KYaml)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Detect50KJsonLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Detect200MB)->Unit(benchmark::kMillisecond);
// Keeps the library's default unit, nanoseconds, as a lookup by name alone would be hard to read
// in milliseconds.
BENCHMARK(BM_DetectFromFileName);

BENCHMARK_MAIN();
