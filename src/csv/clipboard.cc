/*
 * Converts line ends if asked, checks that a clipboard service exists, then writes the text and
 * returns its final size: "a\nb" gives 3 bytes unconverted and 4 converted.
 */
#include "csv/clipboard.h"

#include "platform/services.h"

namespace tw {

Result<uint64_t> write_clipboard_text(App& app, std::string text, bool convert_to_crlf) {
  if (convert_to_crlf) {
    size_t lf = 0;
    // Counted first so that the reserve fits the converted text exactly.
    for (char c : text) lf += c == '\n';
    std::string converted;
    converted.reserve(text.size() + lf);
    for (char c : text) {
      if (c == '\n') converted.push_back('\r');
      converted.push_back(c);
    }
    text = std::move(converted);
  }
  if (!app.services() || !app.services()->clipboard) return fail("Failed to write to clipboard: no clipboard is available");
  if (auto s = app.services()->clipboard->write_text(text); !s) return fail("Failed to write to clipboard: " + s.error().message);
  return static_cast<uint64_t>(text.size());
}

}  // namespace tw
