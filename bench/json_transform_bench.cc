// The JSON transformations that report progress, each on about 100 MB of generated input: time, MB/s and
// the number of progress events. Where jq is installed it runs the same job on the same bytes and the
// ratio is printed. Usage: json_transform_bench [megabytes]
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "transform/catalogue.h"
#include "transform/run.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Lines are added until the size is reached, so the result can pass `bytes` by part of one line;
// the spare 256 bytes hold that. Each line ends in a line feed, which json_array relies on. For i
// = 1977 the name ends in 23 and the score is 977.25.
std::string json_lines(std::size_t bytes) {
  std::string out;
  out.reserve(bytes + 256);
  for (std::size_t i = 0; out.size() < bytes; ++i) {
    out += "{\"id\": " + std::to_string(i) + ", \"name\": \"caf\xC3\xA9 " + std::to_string(i % 977) +
           "\", \"score\": " + std::to_string(i % 1000) + ".25, \"tags\": [\"a\", \"b\"], \"ok\": true}\n";
  }
  return out;
}

std::string json_array(std::size_t bytes) {
  std::string lines = json_lines(bytes);
  std::string out = "[\n";
  // Each row gains one byte, the comma, and a row is at least 76 bytes long, so a fiftieth more is
  // enough to avoid a reallocation.
  out.reserve(lines.size() + lines.size() / 50);
  std::size_t start = 0;
  while (start < lines.size()) {
    const std::size_t lf = lines.find('\n', start);
    // The separator goes in front of each row but the first, which leaves no trailing comma before
    // the closing bracket.
    if (start > 0) out += ",\n";
    out.append(lines, start, lf - start);
    start = lf + 1;
  }
  out += "\n]";
  return out;
}

// The note field holds the delimiter and doubled quotes, so a parser must unescape it to `a,
// "quoted" note` and cannot simply split at commas.
std::string csv_table(std::size_t bytes) {
  std::string out = "id,name,note,score\n";
  out.reserve(bytes + 256);
  for (std::size_t i = 0; out.size() < bytes; ++i) {
    out += std::to_string(i) + ",caf\xC3\xA9 " + std::to_string(i % 977) + ",\"a, \"\"quoted\"\" note\"," +
           std::to_string(i % 1000) + "\n";
  }
  return out;
}

double run_reference(const std::string& command, const std::string& input) {
  const std::filesystem::path file = std::filesystem::temp_directory_path() / ("tw_json_bench_" + std::to_string(getpid()));
  // The temporary stream is closed at the end of this statement, so the whole input is in the file
  // before the clock starts and the command reads it.
  std::ofstream(file, std::ios::binary) << input;
  const auto start = Clock::now();
  const int status = std::system((command + " < " + file.string() + " > /dev/null").c_str());
  const double took = seconds_since(start);
  std::filesystem::remove(file);
  // A failed command gives -1, which bench takes as no reference time.
  return status == 0 ? took : -1;
}

// `id` must be in the catalogue, since the looked-up index is dereferenced directly. A null
// `reference` means that only our own time is printed.
void bench(const char* id, const std::string& input, const char* reference) {
  std::atomic<bool> cancelled{false};
  std::size_t events = 0;
  uint32_t last = 0;
  tw::transform::TransformationContext ctx{input, cancelled, nullptr, [&](uint32_t current, uint32_t) {
                                             ++events;
                                             last = current;
                                           }};
  const auto start = Clock::now();
  auto outcome = tw::transform::run_transformation_body(*tw::transform::transformation_index(id), ctx);
  const double took = seconds_since(start);
  const auto* replaced = std::get_if<tw::transform::ReplaceText>(&outcome);
  const double mb = static_cast<double>(input.size()) / (1 << 20);
  // The failure text is a temporary string that lives until printf returns, so its c_str() stays
  // valid for the call.
  std::printf("%-22s %7.1f MB in %6.2f s (%6.1f MB/s), %3zu progress events, last at %u, output %zu bytes%s\n", id, mb,
              took, mb / took, events, last, replaced ? replaced->output.size() : 0,
              replaced ? "" : (" FAILED: " + std::get<tw::transform::Failure>(outcome).message).c_str());
  if (reference && std::system("command -v jq > /dev/null 2>&1") == 0) {
    const double ref = run_reference(reference, input);
    // A ratio below 1 means ours was faster. The reference time also includes starting the shell
    // and jq.
    if (ref > 0) std::printf("%-22s reference `%s`: %.2f s, ratio ours/reference %.2f\n", "", reference, ref, took / ref);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100;
  const std::size_t bytes = megabytes << 20;
  {
    // Each input lives in its own block, so it is freed before the next one is generated.
    const std::string array = json_array(bytes);
    bench("json.minify", array, "jq -c .");
    // `tostring` is needed because @csv rejects arrays, and each row has one in `tags`.
    bench("json.to-csv", array, "jq -r '(.[0]|keys_unsorted) as $k | $k, (.[] | [.[$k[]]|tostring]) | @csv'");
  }
  {
    const std::string lines = json_lines(bytes);
    bench("json.lines-to-array", lines, "jq -s .");
  }
  {
    const std::string csv = csv_table(bytes);
    bench("csv.to-json", csv, nullptr);
  }
  return 0;
}
