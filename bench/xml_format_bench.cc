// xml.format, xml.minify and xml.validate on a generated document of TW_BENCH_XML_MB megabytes
// (default 100), against `xmllint --format` on the same file in the same run when xmllint is installed.
// Ours reads the file and writes the result to /dev/null, as xmllint does. Best of three after a warm-up;
// prints the times, the ratio and the peak resident memory of each side.
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <variant>

#include "transform/run.h"
#include "transform/xml.h"

namespace {

namespace fs = std::filesystem;
using namespace tw::transform;

// The first call is a warm-up and stays untimed. The start value of 1e30 is larger than a real
// duration, so the first timed pass replaces it.
double best_seconds(const std::function<void()>& run) {
  run();
  double best = 1e30;
  for (int i = 0; i < 3; ++i) {
    auto start = std::chrono::steady_clock::now();
    run();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

// Records with attributes, text, references, comments and CDATA, on one line like a minified export.
std::string generated_document(std::size_t bytes) {
  // A fixed seed gives the same document for the same size on each run with one standard library,
  // so times from two runs can be compared.
  std::mt19937 random(7);
  std::uniform_int_distribution<int> pick(0, 9);
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><catalogue xmlns:x=\"urn:x\">";
  // The loop ends on a whole record, so the text passes the requested size by less than one record
  // plus the closing tag. The spare 1024 bytes hold that without a reallocation.
  out.reserve(bytes + 1024);
  for (std::size_t n = 0; out.size() < bytes; ++n) {
    out += "<record id=\"" + std::to_string(n) + "\" kind='entry' x:flag=\"" + (pick(random) ? "yes" : "no") + "\">";
    out += "<title>Record " + std::to_string(n) + " &amp; its caf\xC3\xA9 notes</title>";
    out += "<tags><tag>alpha</tag><tag>beta</tag><tag/></tags>";
    if (pick(random) == 0) out += "<!-- reviewed -->";
    // This is a second draw, separate from the one for the comment, so a record may hold a
    // comment, a CDATA section, both or neither.
    if (pick(random) == 1) out += "<raw><![CDATA[if (a < b) { return \"x\"; }]]></raw>";
    out += "<body xml:space=\"preserve\">Line one\n  line two &#x2603; <em>stress</em> end</body>";
    out += "<address><street>Main</street><city>Springfield</city><zip>0000" + std::to_string(pick(random)) +
           "</zip></address></record>";
  }
  out += "</catalogue>";
  return out;
}

std::string read_file(const fs::path& path) {
  // The string gets its full size before the read, so the bytes land in place without growth.
  // file_size throws when the file is missing.
  std::string text(fs::file_size(path), '\0');
  std::ifstream(path, std::ios::binary).read(text.data(), static_cast<std::streamsize>(text.size()));
  return text;
}

// Linux reports ru_maxrss in KiB as a high-water mark that does not fall when memory is freed. For
// RUSAGE_CHILDREN it is the largest single child already waited for, not a sum.
long peak_kib(int who) {
  rusage usage{};
  getrusage(who, &usage);
  return usage.ru_maxrss;
}

}  // namespace

int main() {
  const char* mb_env = std::getenv("TW_BENCH_XML_MB");
  // Unset or empty means 100. Text without leading digits parses as 0, which yields a document
  // with just the root element.
  const std::size_t mb = mb_env && *mb_env ? std::strtoull(mb_env, nullptr, 10) : 100;
  const fs::path dir = fs::temp_directory_path() / ("tw-xml-bench-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path file = dir / "document.xml";
  {
    // The scope frees the generated text before the timed passes begin.
    const std::string doc = generated_document(mb << 20);
    std::ofstream(file, std::ios::binary).write(doc.data(), static_cast<std::streamsize>(doc.size()));
  }
  std::printf("document: %.1f MB\n", static_cast<double>(fs::file_size(file)) / (1 << 20));

  std::atomic<bool> cancelled{false};
  auto body_seconds = [&](TransformationOutcome (*body)(TransformationContext&)) {
    return best_seconds([&] {
      // Reading inside the timed lambda charges file input to our side. The text is declared
      // before the context and the outcome, so it is destroyed after both.
      const std::string text = read_file(file);
      TransformationContext ctx{text, cancelled};
      TransformationOutcome outcome = body(ctx);
      // An outcome that is neither a replacement nor a failure writes nothing and is still timed.
      if (auto* r = std::get_if<ReplaceText>(&outcome)) {
        std::FILE* sink = std::fopen("/dev/null", "wb");
        std::fwrite(r->output.data(), 1, r->output.size(), sink);
        std::fclose(sink);
      } else if (auto* f = std::get_if<Failure>(&outcome)) {
        std::fprintf(stderr, "failed: %s\n", f->message.c_str());
        std::exit(1);
      }
    });
  };
  const double format = body_seconds(transform_xml_format);
  const double minify = body_seconds(transform_xml_minify);
  const double validate = body_seconds(transform_xml_validate);
  // Taken after all three bodies, so the figure covers the hungriest of them and the document's
  // generation too.
  const long our_peak = peak_kib(RUSAGE_SELF);

  std::printf("xml.format   %8.3f s  (%.0f MB/s)\n", format, static_cast<double>(mb) / format);
  std::printf("xml.minify   %8.3f s\n", minify);
  std::printf("xml.validate %8.3f s\n", validate);
  std::printf("peak memory, ours: %ld MiB\n", our_peak / 1024);

  if (std::system("command -v xmllint >/dev/null 2>&1") == 0) {
    // --huge lifts the parser's built-in size limits, which a large document could hit.
    const std::string command = "xmllint --huge --format '" + file.string() + "' > /dev/null";
    // Each pass includes starting a shell and the tool, costs our in-process calls do not have.
    const double xmllint = best_seconds([&] {
      if (std::system(command.c_str()) != 0) std::abort();
    });
    std::printf("xmllint --format %8.3f s; xml.format / xmllint = %.2f\n", xmllint, format / xmllint);
    std::printf("peak memory, xmllint: %ld MiB\n", peak_kib(RUSAGE_CHILDREN) / 1024);
  } else {
    std::printf("xmllint not installed: no reference\n");
  }
  fs::remove_all(dir);
  return 0;
}
