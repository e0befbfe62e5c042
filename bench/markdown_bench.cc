// The preview render (Markdown to sanitised HTML) of a generated document of TW_BENCH_MD_MB mebibytes
// (default 5), against `cmark-gfm -e table -e strikethrough -e tasklist` on the same file in the same run.
// Both read the file and write the HTML to /dev/null; the two sides alternate, and the medians of
// TW_BENCH_RUNS runs (default 7) are compared. The writer alone, and the parser's sanitiser over the whole
// written text (which the render must equal), are printed too.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "markdown/markdown_preview.h"
#include "markdown/sanitize.h"

namespace {

namespace fs = std::filesystem;

double seconds(const std::function<void()>& run) {
  const auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> values) {
  std::ranges::sort(values);
  return values[values.size() / 2];
}

// A notes file as people write them: headings, paragraphs with emphasis, code and links, lists, task
// lists, tables, fenced code, quotes, images, and now and then a little raw HTML.
std::string generated_document(std::size_t bytes) {
  std::mt19937 random(11);
  std::uniform_int_distribution<int> pick(0, 9);
  std::string out;
  out.reserve(bytes + 4096);
  for (std::size_t n = 0; out.size() < bytes; ++n) {
    const std::string k = std::to_string(n);
    out += "## Section " + k + "\n\n";
    out += "Some *emphasis*, **strong text**, `inline code` and a [link](https://example.com/" + k +
           " \"Title\") in a paragraph about caf\xC3\xA9 & things < 5 that\nwraps onto a second line with ~~old~~ "
           "words.\n\n";
    out += "- first item\n- second item with `code`\n  - nested item\n- [ ] open task\n- [x] done task\n\n";
    if (pick(random) < 5) {
      out += "| Name | Value | Note |\n|:-----|------:|:----:|\n";
      for (int r = 0; r < 4; ++r) out += "| row " + std::to_string(r) + " | " + k + " | *ok* |\n";
      out += "\n";
    }
    if (pick(random) < 4) out += "```cpp\nint main() {\n  return a < b && c > d;\n}\n```\n\n";
    if (pick(random) < 2) out += "> A quote with **strong** words\n> on two lines.\n\n";
    if (pick(random) < 2) out += "![diagram " + k + "](images/d" + k + ".png)\n\n";
    if (pick(random) < 1) out += "Press <kbd>Ctrl</kbd>+<kbd>S</kbd> to save.\n\n";
    out += "1. one\n2. two\n3. three\n\n";
  }
  return out;
}

std::string read_file(const fs::path& path) {
  std::string text(fs::file_size(path), '\0');
  std::ifstream(path, std::ios::binary).read(text.data(), static_cast<std::streamsize>(text.size()));
  return text;
}

void write_null(const std::string& text) {
  std::FILE* sink = std::fopen("/dev/null", "wb");
  std::fwrite(text.data(), 1, text.size(), sink);
  std::fclose(sink);
}

}  // namespace

int main() {
  const char* mb_env = std::getenv("TW_BENCH_MD_MB");
  const char* runs_env = std::getenv("TW_BENCH_RUNS");
  const std::size_t mb = mb_env && *mb_env ? std::strtoull(mb_env, nullptr, 10) : 5;
  const int runs = runs_env && *runs_env ? std::max(1, std::atoi(runs_env)) : 7;
  const fs::path dir = fs::temp_directory_path() / ("tw-markdown-bench-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path file = dir / "document.md";
  {
    const std::string doc = generated_document(mb << 20);
    std::ofstream(file, std::ios::binary).write(doc.data(), static_cast<std::streamsize>(doc.size()));
  }
  std::printf("document: %.1f MiB\n", static_cast<double>(fs::file_size(file)) / (1 << 20));

  std::atomic<bool> cancel{false};
  const bool have_reference = std::system("command -v cmark-gfm >/dev/null 2>&1") == 0;
  const std::string command =
      "cmark-gfm -e table -e strikethrough -e tasklist '" + file.string() + "' > /dev/null";
  std::vector<double> ours, writer, sanitiser, reference;
  bool same = true;
  for (int i = 0; i <= runs; ++i) {  // the first round warms up and is not counted
    std::string rendered;
    const double render = seconds([&] {
      auto html = tw::markdown::render_markdown_html(read_file(file), cancel);
      if (!html) std::abort();
      write_null(*html);
      rendered = std::move(*html);
    });
    std::string written;
    const double write = seconds([&] {
      auto html = tw::markdown::write_markdown_html(read_file(file), cancel);
      if (!html) std::abort();
      written = std::move(*html);
    });
    std::string parsed;
    const double sanitise = seconds([&] {
      parsed = tw::markdown::sanitize_preview_html(written);
      write_null(parsed);
    });
    same = same && parsed == rendered;
    const double cmark = have_reference ? seconds([&] {
      if (std::system(command.c_str()) != 0) std::abort();
    })
                                        : 0;
    if (i == 0) continue;
    ours.push_back(render);
    writer.push_back(write);
    sanitiser.push_back(sanitise);
    reference.push_back(cmark);
  }
  std::printf("render (write + sanitise) %8.3f s  (median of %d)\n", median(ours), runs);
  std::printf("  writer alone            %8.3f s\n", median(writer));
  std::printf("  the HTML parser's sanitiser on the whole written text %8.3f s; same result: %s\n", median(sanitiser),
              same ? "yes" : "NO");
  if (have_reference) {
    std::printf("cmark-gfm -e table -e strikethrough -e tasklist %8.3f s\n", median(reference));
    std::printf("render / cmark-gfm = %.2f; writer / cmark-gfm = %.2f; writer + the parser's sanitiser / cmark-gfm = %.2f\n",
                median(ours) / median(reference), median(writer) / median(reference),
                (median(writer) + median(sanitiser)) / median(reference));
  } else {
    std::printf("cmark-gfm not installed: no reference\n");
  }
  fs::remove_all(dir);
  return 0;
}
