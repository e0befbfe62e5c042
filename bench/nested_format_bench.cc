// xml.format and json.format on deeply nested documents, whose formatted output grows with the square of
// the depth: each case runs in a child process of its own, which prints its outcome, time and peak
// resident memory. `xmllint --huge --format` and Python's json module (jq stops at 256 levels) run on
// the same bytes in the same way when installed, as references.
//
//   nested_format_bench
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <variant>

#include "transform/catalogue.h"
#include "transform/run.h"

namespace {

namespace fs = std::filesystem;
using namespace tw::transform;
using tw::Json;

std::string nested(std::size_t depth, std::string_view open, std::string_view inner, std::string_view close) {
  std::string s;
  s.reserve(depth * (open.size() + close.size()) + inner.size());
  for (std::size_t i = 0; i < depth; ++i) s += open;
  s += inner;
  for (std::size_t i = 0; i < depth; ++i) s += close;
  return s;
}

// Runs `work` in a child and prints its line with the child's peak memory.
void in_child(const std::string& label, const std::function<std::string()>& work) {
  std::fflush(stdout);
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) std::abort();
  const pid_t pid = fork();
  if (pid == 0) {
    close(pipe_fds[0]);
    const auto start = std::chrono::steady_clock::now();
    const std::string outcome = work();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    char line[512];
    const int n = std::snprintf(line, sizeof line, "%8.3f s  %s", seconds, outcome.c_str());
    if (write(pipe_fds[1], line, static_cast<std::size_t>(n)) < 0) _exit(1);
    _exit(0);
  }
  close(pipe_fds[1]);
  std::string said;
  char buffer[512];
  for (ssize_t n; (n = read(pipe_fds[0], buffer, sizeof buffer)) > 0;) said.append(buffer, static_cast<std::size_t>(n));
  close(pipe_fds[0]);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  if (!WIFEXITED(status)) said += " (child ended by signal " + std::to_string(WTERMSIG(status)) + ")";
  std::printf("%-44s peak %7ld MiB  %s\n", label.c_str(), usage.ru_maxrss / 1024, said.c_str());
}

std::string run_body(const char* id, const std::string& text, const Json* params) {
  std::atomic<bool> cancelled{false};
  TransformationContext ctx{text, cancelled, params};
  const TransformationOutcome outcome = run_transformation_body(*transformation_index(id), ctx);
  if (auto* r = std::get_if<ReplaceText>(&outcome)) {
    return r->message.value_or("") + " (" + std::to_string(r->output.size() >> 20) + " MiB of output)";
  }
  if (auto* f = std::get_if<Failure>(&outcome)) return "failed: " + f->message;
  return std::get<ShowMessage>(outcome).message;
}

std::string run_tool(const std::string& command) {
  return std::system(command.c_str()) == 0 ? "done" : "failed";
}

}  // namespace

int main() {
  const fs::path dir = fs::temp_directory_path() / ("tw-nested-bench-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const Json eight = {{"indentConfig", {{"indentMode", "spaces"}, {"indentSize", 8}}}};
  struct Case {
    std::string label;
    const char* id;
    std::string text;
    const Json* params;
    std::string tool;  // the reference's command line up to the file
  };
  const Case cases[] = {
      {"xml.format, 100,000 nested elements", "xml.format", nested(100'000, "<e>", "", "</e>"), nullptr,
       "xmllint --huge --format"},
      {"xml.format, 20,000 nested elements", "xml.format", nested(20'000, "<e>", "", "</e>"), nullptr,
       "xmllint --huge --format"},
      // About 2 MB: a million numbers at the bottom of 500 arrays.
      {"json.format, 500 deep, indentation 8", "json.format",
       nested(500, "[", [] {
         std::string inner;
         for (int i = 0; i < 1'000'000; ++i) inner += "1,";
         return inner + "1";
       }(), "]"),
       &eight, "python3 -c 'import json, sys; json.dump(json.load(open(sys.argv[1])), sys.stdout, indent=8)'"},
  };
  const bool have_xmllint = std::system("command -v xmllint >/dev/null 2>&1") == 0;
  const bool have_python = std::system("command -v python3 >/dev/null 2>&1") == 0;
  for (const Case& c : cases) {
    std::printf("%s: %.1f KB of input\n", c.label.c_str(), static_cast<double>(c.text.size()) / 1000);
    in_child("  ours", [&] { return run_body(c.id, c.text, c.params); });
    const bool have = c.tool.starts_with("xmllint") ? have_xmllint : have_python;
    if (!have) {
      std::printf("  %s is not installed: no reference\n", c.tool.c_str());
      continue;
    }
    const fs::path file = dir / "input";
    std::ofstream(file, std::ios::binary) << c.text;
    in_child(c.tool.starts_with("xmllint") ? "  " + c.tool : "  python3 json.dump(indent=8)", [&] { return run_tool(c.tool + " '" + file.string() + "' > /dev/null"); });
  }
  fs::remove_all(dir);
  return 0;
}
