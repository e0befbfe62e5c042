// Reading large documents end to end: bytes from disk to UTF-8 text with encoding and line-ending
// detection. bench/read_bench.sh runs it next to `wc -l` on the same files.
//
//   read_bench make DIR               writes utf8.txt, utf16le.txt and windows1252.txt into DIR
//   read_bench read FILE [ENC] [RUNS]  prints "<first s> <median s> <peak RSS KiB> <text bytes> <median CPU s>"
//                                      (CPU: all the process's threads, which a loaded machine skews less)
//   read_bench command FILE [ENC] [RUNS]  the same through the `read_file_content` command: grant,
//                                      blocking read, bookkeeping and the raw-bytes answer

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/setup.h"
#include "files/encode.h"
#include "files/read.h"
#include "platform/headless/headless.h"
#include "store/document_registry.h"

namespace {

using tw::files::LineEnding;
using tw::files::TextEncoding;

// Plausible prose: mostly ASCII, every seventh line with accented Latin letters (all of which
// Windows-1252 holds), every thirteenth with CJK for the Unicode encodings.
std::string make_text(std::size_t target_bytes, bool latin_only) {
  static const char* const kWords[] = {"the", "vellum", "notes", "folder", "grant", "save", "lock", "window",
                                       "scratchpad", "developer", "encoding", "line", "ending", "atomic", "text"};
  std::string text;
  text.reserve(target_bytes + 256);
  std::uint32_t state = 12345;
  auto next = [&state] { return state = state * 1664525u + 1013904223u; };
  for (std::size_t line = 0; text.size() < target_bytes; ++line) {
    std::size_t words = 4 + next() % 12;
    for (std::size_t w = 0; w < words; ++w) {
      if (w > 0) text += ' ';
      text += kWords[next() % (sizeof kWords / sizeof *kWords)];
    }
    if (line % 7 == 0) text += " na\xC3\xAFve caf\xC3\xA9 \xE2\x80\x94 \xE2\x82\xAC";
    if (!latin_only && line % 13 == 0) text += " \xE6\x9D\xB1\xE4\xBA\xAC";
    text += '\n';
  }
  text.resize(target_bytes);
  // Cut on a character boundary.
  while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) text.pop_back();
  if (!text.empty() && static_cast<unsigned char>(text.back()) >= 0xC0) text.pop_back();
  return text;
}

bool write_document(const std::string& path, const std::string& text, TextEncoding encoding) {
  tw::Result<std::string> bytes = tw::files::encode_text_as(text, encoding);
  if (!bytes) {
    std::fprintf(stderr, "%s: %s\n", path.c_str(), bytes.error().message.c_str());
    return false;
  }
  std::ofstream(path, std::ios::binary).write(bytes->data(), static_cast<std::streamsize>(bytes->size()));
  return true;
}

int make(const std::string& dir) {
  const std::size_t mb200 = 200'000'000;
  bool ok = write_document(dir + "/utf8.txt", make_text(mb200, false), TextEncoding::kUtf8) &&
            write_document(dir + "/utf16le.txt", make_text(mb200 / 2, false), TextEncoding::kUtf16Le) &&
            write_document(dir + "/windows1252.txt", make_text(mb200, true), TextEncoding::kWindows1252);
  return ok ? 0 : 1;
}

// One timed read: the text's size, or none after printing why it failed.
using ReadOnce = std::function<std::optional<std::size_t>()>;

double process_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

int report(int runs, const ReadOnce& read_once) {
  std::vector<double> times;
  std::vector<double> cpu_times;
  std::size_t text_bytes = 0;
  for (int run = 0; run < runs; ++run) {
    const double cpu_start = process_cpu_seconds();
    auto start = std::chrono::steady_clock::now();
    std::optional<std::size_t> size = read_once();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!size) return 1;
    text_bytes = *size;
    times.push_back(seconds);
    cpu_times.push_back(process_cpu_seconds() - cpu_start);
  }
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  std::printf("%.4f %.4f %ld %zu %.4f\n", times.front(), median(times), usage.ru_maxrss, text_bytes, median(cpu_times));
  return 0;
}

int read(const std::string& path, std::optional<TextEncoding> encoding, int runs) {
  return report(runs, [&]() -> std::optional<std::size_t> {
    std::atomic<bool> cancelled{false};
    auto result = tw::files::read_document_text(path, cancelled, encoding, [] { return false; });
    if (!result) {
      std::fprintf(stderr, "%s: %s\n", path.c_str(), tw::files::read_file_error_to_json(result.error()).dump().c_str());
      return std::nullopt;
    }
    return result->text.size();
  });
}

// Through the command as the page calls it, with a database in a throw-away data folder.
int read_command(const std::string& path, std::optional<TextEncoding> encoding, int runs) {
  std::string data = (std::filesystem::temp_directory_path() / "read-bench-XXXXXX").string();
  if (!mkdtemp(data.data())) return 1;
  setenv("XDG_DATA_HOME", data.c_str(), 1);
  auto app = tw::make_headless_app();
  if (auto s = tw::setup_app(*app); !s) {
    std::fprintf(stderr, "%s\n", s.error().message.c_str());
    return 1;
  }
  auto granted = tw::issue_document_grant(*app->state<tw::DocumentRegistry>(), "main", std::filesystem::absolute(path),
                                          tw::DocumentSource::kLocal,
                                          tw::permissions_for_source(tw::DocumentSource::kLocal));
  if (!granted) {
    std::fprintf(stderr, "%s\n", granted.error().message.c_str());
    return 1;
  }
  std::uint64_t request_id = 0;
  tw::Json args{{"documentId", granted->document_id},
                {"documentGeneration", granted->generation},
                {"encoding", encoding ? tw::Json(std::string(tw::files::encoding_name(*encoding))) : tw::Json(nullptr)}};
  int status = report(runs, [&]() -> std::optional<std::size_t> {
    args["requestId"] = ++request_id;
    tw::CallResult result = tw::call_command(*app, "read_file_content", args);
    if (result.answer.is_error()) {
      std::fprintf(stderr, "%s: %s\n", path.c_str(), result.answer.json.dump().c_str());
      return std::nullopt;
    }
    return result.answer.bytes.size();
  });
  app.reset();
  std::filesystem::remove_all(data);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "make" && argc == 3) return make(argv[2]);
  if ((mode == "read" || mode == "command") && argc >= 3) {
    std::optional<TextEncoding> encoding;
    if (argc > 3 && std::string(argv[3]) != "auto") {
      auto parsed = tw::files::parse_encoding_name(argv[3]);
      if (!parsed) {
        std::fprintf(stderr, "%s\n", parsed.error().message.c_str());
        return 2;
      }
      encoding = *parsed;
    }
    int runs = argc > 4 ? std::atoi(argv[4]) : 5;
    return mode == "read" ? read(argv[2], encoding, runs) : read_command(argv[2], encoding, runs);
  }
  std::fprintf(stderr, "usage: read_bench make DIR | read_bench read|command FILE [ENCODING|auto] [RUNS]\n");
  return 2;
}
