/*
 * Decides what a clicked link may lead to: it screens text for characters that would distort its
 * display, strips attachment fields from mail links and resolves relative links to files. A
 * relative link is resolved to a canonical path first; the launch test and the recheck then work
 * on that path. Nothing is remembered between calls, so the file's status is read anew each time,
 * and the recheck belongs right before opening.
 */
#include "markdown/markdown_links.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "markdown/local_files.h"
#include "markdown/program_files.h"
#include "text/unicode.h"
#include "text/utf8.h"

namespace tw::markdown {
namespace {

std::string lower_ascii(std::string text) {
  std::ranges::transform(text, text.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
  return text;
}

bool is_regular_entry(const struct stat& entry) { return S_ISREG(entry.st_mode); }

}  // namespace

bool has_unsafe_display_characters(std::string_view text) {
  // The loop has no step of its own: next_code_point moves `i` past the character it returns. Tabs
  // and line breaks count as control characters here.
  for (std::size_t i = 0; i < text.size();) {
    const char32_t c = text::next_code_point(text, i);
    if (c <= 0x1F || (c >= 0x7F && c <= 0x9F) || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
        (c >= 0x2066 && c <= 0x2069)) {
      return true;
    }
  }
  return false;
}

void drop_mailto_attachments(text::Url& url) {
  if (url.scheme != "mailto" || !url.query) return;
  std::string kept;
  // `query` views the URL's own string, so the result is collected in `kept` and assigned only
  // after the last field is read.
  std::string_view query = *url.query;
  while (true) {
    const std::size_t amp = query.find('&');
    const std::string_view field = query.substr(0, amp);
    // Only the name is decoded for the comparison; kept fields are copied as written.
    // "subject=Hi&%41ttach=x&body=y" becomes "subject=Hi&body=y". A field without "=" is all name.
    const std::string name = lower_ascii(text::percent_decode(field.substr(0, field.find('='))));
    if (name != "attach" && name != "attachment") {
      if (!kept.empty()) kept += '&';
      kept += field;
    }
    // Leaving here matters: npos + 1 wraps to 0, so the prefix removal would take nothing and the
    // loop would not end.
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  if (kept.empty()) url.query.reset();
  else url.query = std::move(kept);
}

// For "/n/d/doc.md", the link "..\a%20b.png#x" is cut to "..\a%20b.png", decoded, given forward
// slashes and joined as "/n/d/../a b.png", which resolves to "/n/a b.png". An encoded zero byte is
// refused with the other control characters; otherwise it would end the path early at c_str().
Result<std::filesystem::path> resolve_relative_markdown_link(const std::filesystem::path& document_path,
                                                             std::string_view href) {
  const std::string_view link = text::trim(cut_query_and_fragment(href));
  if (link.empty()) return fail("The relative Markdown link is empty.");
  auto decoded = decode_path_reference(link);
  if (!decoded) return fail("The relative Markdown link has invalid encoding.");
  // Decoding may bring back what the check of the raw link could not see.
  if (has_unsafe_display_characters(*decoded)) return fail("Markdown link contains unsafe display characters.");
  std::ranges::replace(*decoded, '\\', '/');
  // Must come before the join, since joining a rooted path discards the folder.
  if (is_absolute_reference(*decoded)) return fail("Markdown file links must be relative to the current document.");
  const std::filesystem::path folder = document_path.parent_path();
  // A bare file name has an empty parent, and the parent of "/" is "/" itself.
  if (folder.empty() || folder == document_path) return fail("The Markdown document has no parent directory.");
  const std::filesystem::path joined = folder / *decoded;
  struct stat entry {};
  // lstat describes a final symlink itself, so it is refused below; after canonical_path the link
  // would no longer be visible.
  if (::lstat(joined.c_str(), &entry) != 0) return fail("Cannot inspect linked file: " + system_error_text(errno));
  if (!is_regular_entry(entry)) return fail("Markdown links may open only regular, non-symlink files.");
  auto canonical = canonical_path(joined);
  if (!canonical) return fail("Cannot resolve linked file: " + canonical.error().message);
  return canonical;
}

Result<bool> linked_file_launches_program(const std::filesystem::path& path) {
  struct stat entry {};
  if (::lstat(path.c_str(), &entry) != 0) return fail("Cannot revalidate linked file: " + system_error_text(errno));
  return launches_program(path, entry);
}

// Expects the canonical path from resolve_relative_markdown_link. Comparing the paths again also
// catches a parent folder that has since become a link, which the lstat of the file alone would
// not show.
Status recheck_linked_file(const std::filesystem::path& path) {
  struct stat entry {};
  if (::lstat(path.c_str(), &entry) != 0) return fail("Cannot revalidate linked file: " + system_error_text(errno));
  if (!is_regular_entry(entry)) return fail("The linked file changed before it could be opened.");
  auto canonical = canonical_path(path);
  if (!canonical) return fail("Cannot revalidate linked file: " + canonical.error().message);
  if (*canonical != path) return fail("The linked file changed before it could be opened.");
  return {};
}

}  // namespace tw::markdown
