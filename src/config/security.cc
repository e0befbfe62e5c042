/*
 * Holds the base policy and fits it to one HTML document by inserting script hashes at the end of
 * the script-src directive. The search for that directive relies on "; " as the exact separator,
 * so the base text must keep it.
 */
#include "config/security.h"

namespace tw {

namespace {

// The command bridge answers fetches to ipc://localhost/<command>; WebKit refuses them unless listed here.
constexpr std::string_view kPolicy =
    "default-src 'self'; "
    "script-src 'self'; "
    "style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data: blob:; "
    "font-src 'self' data:; "
    "connect-src 'self' ipc: ipc://localhost; "
    "object-src 'none'; "
    "base-uri 'none'; "
    "form-action 'none'; "
    "frame-src 'none'; "
    "frame-ancestors 'none'; "
    "worker-src 'none'; "
    "media-src 'none'";

}  // namespace

SecuritySettings default_security_settings() {
  return {
      .csp = std::string(kPolicy),
      .headers = {{"X-Content-Type-Options", "nosniff"}},
      .capabilities = {"default"},
  };
}

std::string document_csp(std::string_view csp, const EmbeddedPage& page, std::string_view key) {
  // A space goes before each hash, so the text can directly follow the directive's last source.
  std::string extra;
  for (auto hash : page.hashes.scripts) extra.append(" ").append(hash);
  for (auto hash : page.inline_hashes(key)) extra.append(" ").append(hash);

  // The trailing space keeps longer names such as "script-src-elem" from matching.
  constexpr std::string_view kDirective = "script-src ";
  std::string out(csp);
  for (size_t start = 0; start < out.size();) {
    size_t end = out.find("; ", start);
    // The last directive has no separator after it and ends with the text.
    if (end == std::string::npos) end = out.size();
    if (std::string_view(out).substr(start, end - start).starts_with(kDirective)) {
      out.insert(end, extra);
      break;
    }
    start = end + 2;
  }
  // A policy without script-src comes back unchanged.
  return out;
}

}  // namespace tw
