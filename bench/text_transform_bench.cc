// Plain-text and encoder transformations on about 100 MB of text, each through its body as a run
// would call it, counting the progress events the bodies send. gzip and Base64 are compared with
// `gzip -6` and `base64 -w0` on the same bytes in the same run when those tools are installed. Last, the
// time from a cancel to the answer of text.sort-lines on 200 MB.
//
//   text_transform_bench [MEGABYTES]   (default 100)

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "transform/catalogue.h"
#include "transform/run.h"

namespace {

using Clock = std::chrono::steady_clock;
using tw::transform::TransformationContext;

// Lines of words in several scripts and cases, with a few HTML-sensitive characters and CR LF endings.
std::string make_text(std::size_t target) {
  static const char* const kWords[] = {"parseXMLDocument", "user_id", "Stra\xC3\x9F" "e", "\xCE\xA3\xCE\x9F\xCE\xA6\xCE\x9F\xCE\xA3",
                                       "<tag>", "a&b", "caf\xC3\xA9", "\xE6\x9D\xB1\xE4\xBA\xAC", "version 2", "\"quoted\""};
  std::string text;
  text.reserve(target + 64);
  std::uint32_t state = 7;
  while (text.size() < target) {
    for (int w = 0; w < 8; ++w) {
      state = state * 1664525u + 1013904223u;
      text += kWords[(state >> 8) % 10];
      text += ' ';
    }
    text += (state & 1) ? "\r\n" : "  \n";
  }
  return text;
}

struct Run {
  double seconds = 0;
  std::size_t events = 0;
  std::size_t output = 0;
  std::string status;
};

Run run(std::string_view id, std::string_view text) {
  std::atomic<bool> cancelled{false};
  TransformationContext ctx{text, cancelled};
  Run r;
  ctx.report = [&r](uint32_t, uint32_t) { ++r.events; };
  const auto start = Clock::now();
  tw::transform::TransformationOutcome o = tw::transform::run_transformation_body(*tw::transform::transformation_index(id), ctx);
  r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (auto* t = std::get_if<tw::transform::ReplaceText>(&o)) {
    r.output = t->output.size();
    r.status = t->message.value_or("");
  } else if (auto* f = std::get_if<tw::transform::Failure>(&o)) {
    r.status = "failed: " + f->message;
  }
  return r;
}

std::string output_of(std::string_view id, std::string_view text) {
  std::atomic<bool> cancelled{false};
  TransformationContext ctx{text, cancelled};
  auto o = tw::transform::run_transformation_body(*tw::transform::transformation_index(id), ctx);
  return std::get<tw::transform::ReplaceText>(o).output;
}

// A cancel raised `after` into a run of `id`: the time until the body answers, and its answer.
std::pair<double, std::string> cancel_latency(std::string_view id, std::string_view text, std::chrono::milliseconds after) {
  std::atomic<bool> cancelled{false};
  TransformationContext ctx{text, cancelled};
  std::string answer;
  Clock::time_point answered;
  std::thread running([&] {
    auto o = tw::transform::run_transformation_body(*tw::transform::transformation_index(id), ctx);
    answered = Clock::now();
    auto* f = std::get_if<tw::transform::Failure>(&o);
    answer = f ? f->message : "finished before the cancel";
  });
  std::this_thread::sleep_for(after);
  const auto raised = Clock::now();
  cancelled = true;
  running.join();
  return {std::chrono::duration<double>(answered - raised).count(), answer};
}

// Seconds for a shell command, or a negative number when it fails (tool missing).
double time_command(const std::string& command) {
  const auto start = Clock::now();
  const int rc = std::system(command.c_str());
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return rc == 0 ? seconds : -1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100;
  const std::string text = make_text(megabytes << 20);
  std::printf("input: %zu bytes\n", text.size());
  std::printf("%-32s %9s %9s %7s %12s  %s\n", "transformation", "seconds", "MB/s", "events", "output", "message");
  auto print = [&](std::string_view id, std::string_view input) {
    const Run r = run(id, input);
    std::printf("%-32.*s %9.3f %9.1f %7zu %12zu  %s\n", static_cast<int>(id.size()), id.data(), r.seconds,
                input.size() / 1048576.0 / r.seconds, r.events, r.output, r.status.c_str());
    return r;
  };
  for (const char* id : {"text.trim-trailing-whitespace", "text.collapse-blank-lines", "text.uppercase", "text.lowercase",
                         "text.sort-lines", "text.reverse-string", "text.snake-case", "text.sponge-case",
                         "url.encode", "encoding.html-encode", "convert.ascii-to-hex", "encoding.base64-encode"}) {
    print(id, text);
  }
  const std::string html = output_of("encoding.html-encode", text);
  print("encoding.html-decode", html);
  const std::string hex = output_of("convert.ascii-to-hex", text);
  print("convert.hex-to-ascii", hex);
  const std::string base64 = output_of("encoding.base64-encode", text);
  print("encoding.base64-decode", base64);
  const Run gz = print("encoding.gzip-to-base64", text);
  const std::string packed = output_of("encoding.gzip-to-base64", text);
  print("encoding.gzip-from-base64", packed);

  const auto dir = std::filesystem::temp_directory_path() / "text_transform_bench";
  std::filesystem::create_directories(dir);
  const std::string plain = (dir / "input.txt").string();
  std::ofstream(plain, std::ios::binary) << text;
  std::ofstream((dir / "input.b64").string(), std::ios::binary) << base64;
  const double gzip_tool = time_command("gzip -6 -n -c '" + plain + "' | base64 -w0 > /dev/null");
  if (gzip_tool > 0) std::printf("gzip -6 | base64 -w0: %.3f s; ours / tool = %.2f\n", gzip_tool, gz.seconds / gzip_tool);
  // Five turns each, alternating, on a shared machine: the medians' ratio.
  const std::string base64_command = "base64 -d '" + (dir / "input.b64").string() + "' > /dev/null";
  std::vector<double> ours_decode;
  std::vector<double> tool_decode;
  for (int turn = 0; turn < 5; ++turn) {
    const double tool = time_command(base64_command);
    if (tool < 0) break;
    tool_decode.push_back(tool);
    ours_decode.push_back(run("encoding.base64-decode", base64).seconds);
  }
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  if (!tool_decode.empty()) {
    std::printf("base64 -d: median %.3f s, ours %.3f s; ours / tool = %.2f\n", median(tool_decode), median(ours_decode),
                median(ours_decode) / median(tool_decode));
  }
  std::filesystem::remove_all(dir);

  const std::string large = make_text(200u << 20);
  for (int after_ms : {500, 1500, 3000}) {
    const auto [latency, answer] = cancel_latency("text.sort-lines", large, std::chrono::milliseconds(after_ms));
    std::printf("text.sort-lines on 200 MiB, cancel after %d ms: answered in %.3f s (%s)\n", after_ms, latency,
                answer.c_str());
  }
  return 0;
}
