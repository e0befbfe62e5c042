// Runs one formatter transformation on a file, as the command does, and prints
// "<best seconds> <peak resident KiB> <output bytes>" (format_bench.sh compares with the reference tools).
//   format_bench <transformation id> <file> [runs]
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "transform/catalogue.h"
#include "transform/run.h"

using namespace tw::transform;

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: format_bench <transformation id> <file> [runs]\n");
    return 2;
  }
  const auto index = transformation_index(argv[1]);
  if (!index) return 2;
  std::ifstream in(argv[2], std::ios::binary);
  std::ostringstream buffer;
  buffer << in.rdbuf();
  const std::string text = std::move(buffer).str();
  const int runs = argc > 3 ? std::atoi(argv[3]) : 3;
  double best = 1e9;
  std::size_t out_size = 0;
  for (int i = 0; i < runs; ++i) {
    std::atomic<bool> cancelled{false};
    TransformationContext ctx{text, cancelled};
    const auto start = std::chrono::steady_clock::now();
    TransformationOutcome outcome = run_transformation_body(*index, ctx);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (auto* failure = std::get_if<Failure>(&outcome)) {
      std::fprintf(stderr, "%s\n", failure->message.c_str());
      return 1;
    }
    out_size = std::get<ReplaceText>(outcome).output.size();
    best = std::min(best, took.count());
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("%.4f %ld %zu\n", best, usage.ru_maxrss, out_size);
}
