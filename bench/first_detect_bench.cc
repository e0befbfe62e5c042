// The first language detection in a fresh process, as the window meets it at the first paste.
//
//   first_detect_bench cold [SNIPPET]           no warm-up: the first call builds every list itself
//   first_detect_bench warm DELAY_MS [SNIPPET]  the program's background warm-up starts with the process;
//                                               the first call comes DELAY_MS later (until a first paste)
// SNIPPET is "ascii" (the default) or "unicode", code whose identifiers hold non-ASCII letters.
//
// Prints "<warm-up ms> <first call ms> <later call ms> <first call CPU ms>"; the warm-up figure is -1 in
// cold mode. The CPU figure is the calling thread's own time: on a loaded machine the wall figures mostly
// measure the wait for a core.
// bench/first_detect_bench.sh runs each mode in fresh processes and prints medians.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>

#include "langdetect/detect.h"
#include "langdetect/warm_up.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double thread_cpu_ms() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// A pasted snippet that reaches the profile scoring.
const std::string kPaste =
    "import os\nimport sys\n\nclass Walker:\n    def __init__(self, root):\n        self.root = root\n\n"
    "    def files(self):\n        for name in os.listdir(self.root):\n            yield os.path.join(self.root, name)\n";

// The same with non-ASCII word characters, which the Unicode forms of the patterns must read.
const std::string kUnicodePaste =
    "import os\nimport sys\n\nclass Wanderer:\n    def __init__(self, wurzel):\n        self.wurzel = wurzel\n\n"
    "    def dateien(self):\n        for größe in os.listdir(self.wurzel):\n            yield os.path.join(self.wurzel, größe)\n";

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  const int snippet_arg = mode == "warm" ? 3 : 2;
  const std::string snippet = argc > snippet_arg ? argv[snippet_arg] : "ascii";
  if ((mode != "cold" && mode != "warm") || (snippet != "ascii" && snippet != "unicode")) {
    std::fprintf(stderr, "usage: first_detect_bench cold [ascii|unicode] | first_detect_bench warm DELAY_MS [ascii|unicode]\n");
    return 2;
  }
  const std::string& paste = snippet == "ascii" ? kPaste : kUnicodePaste;
  double warm_up_ms = -1;
  if (mode == "warm") {
    const int delay_ms = argc > 2 ? std::atoi(argv[2]) : 0;
    // Measured on a thread of its own so the figure is the warm-up's, not the first call's.
    std::thread([&warm_up_ms] {
      const auto start = Clock::now();
      tw::langdetect::warm_up_detection();
      warm_up_ms = ms_since(start);
    }).detach();
    std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
  }
  auto start = Clock::now();
  const double cpu_start = thread_cpu_ms();
  auto first = tw::langdetect::detect(paste, std::nullopt);
  const double first_cpu_ms = thread_cpu_ms() - cpu_start;
  const double first_ms = ms_since(start);
  start = Clock::now();
  auto later = tw::langdetect::detect(paste + "\n", std::nullopt);
  const double later_ms = ms_since(start);
  if (!first || !later) {
    std::fprintf(stderr, "detection gave no language\n");
    return 1;
  }
  // The warm-up may still be finishing work the first call did not need.
  for (int i = 0; i < 2000 && mode == "warm" && warm_up_ms < 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::printf("%.2f %.2f %.2f %.2f\n", warm_up_ms, first_ms, later_ms, first_cpu_ms);
  std::fflush(stdout);
  std::_Exit(0);
}
