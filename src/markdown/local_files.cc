/*
 * Turns a path reference from a document into a real file in separate steps that callers combine:
 * cut, decode, test for a root, resolve, compare, open. The steps share no state. Cutting must
 * precede decoding, so that an encoded "%23" stays part of a file name instead of starting a
 * fragment.
 */
#include "markdown/local_files.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "text/url.h"
#include "text/utf8.h"

namespace tw::markdown {

std::string_view cut_query_and_fragment(std::string_view reference) {
  return reference.substr(0, reference.find_first_of("?#"));
}

// "a%20b.md" gives "a b.md", while "%FF" decodes to a byte that is not UTF-8 and gives none.
std::optional<std::string> decode_path_reference(std::string_view reference) {
  std::string decoded = text::percent_decode(reference);
  if (!text::is_valid_utf8(decoded)) return std::nullopt;
  return decoded;
}

bool is_absolute_reference(std::string_view path) {
  if (!path.empty() && (path[0] == '/' || path[0] == '\\')) return true;
  // The length test comes first so that path[1] and path[2] exist. "C:x" has a drive but no root
  // and is not matched here.
  const bool drive = path.size() >= 3 && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) &&
                     path[1] == ':';
  return drive && (path[2] == '/' || path[2] == '\\');
}

std::string system_error_text(int err) { return std::error_code(err, std::generic_category()).message(); }

// realpath needs the whole path to exist, and allocates its result, which has to be freed here.
Result<std::filesystem::path> canonical_path(const std::filesystem::path& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (!resolved) return fail(system_error_text(errno));
  std::filesystem::path out(resolved);
  ::free(resolved);
  return out;
}

// Links and ".." are not resolved, so both paths should already be canonical. "/a/bc" is not
// within "/a/b", because "bc" and "b" differ as whole components.
bool lies_within(const std::filesystem::path& path, const std::filesystem::path& folder) {
  auto p = path.begin();
  for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
    if (f->empty() && std::next(f) == folder.end()) break;  // a folder written with a final "/"
    if (p == path.end() || *p != *f) return false;
  }
  return true;
}

FileHandle::~FileHandle() {
  if (fd_ >= 0) ::close(fd_);
}

Result<FileHandle> open_checked_file(const std::filesystem::path& path, const struct stat& checked) {
  FileHandle file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (file.get() < 0) return fail("Failed to open authorized document: " + system_error_text(errno));
  struct stat opened {};
  if (::fstat(file.get(), &opened) != 0) return fail("Failed to open authorized document: " + system_error_text(errno));
  // O_NOFOLLOW covers just the last component; a replaced parent folder shows up here as another
  // device or inode. The handle closes the descriptor on each failure.
  if (!S_ISREG(opened.st_mode) || opened.st_dev != checked.st_dev || opened.st_ino != checked.st_ino) {
    return fail(std::string("Failed to open authorized document: the file changed before it could be opened"));
  }
  return file;
}

}  // namespace tw::markdown
