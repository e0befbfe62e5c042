// The web extension the program carries (the large-body road): written once per build into the user's
// runtime folder, whose path the web context is given, so the program stays one file. Without it the
// page gets every body by the scheme's stream.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/gtk/gtk_shell.h"
#include "platform/navigation.h"

extern const unsigned char tw_web_extension[];
extern const std::size_t tw_web_extension_size;

namespace tw::gtk {
namespace {

std::string fnv1a_hex(const unsigned char* data, size_t size) {
  uint64_t h = 14695981039346656037ull;
  for (size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 1099511628211ull;
  char out[17];
  std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(h));
  return out;
}

// Only a folder of our own that nobody else may write into is fit to load code from.
bool own_private_dir(const std::filesystem::path& dir) {
  struct stat st{};
  return ::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 022) == 0;
}

bool make_private_dir(const std::filesystem::path& dir) {
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
  return own_private_dir(dir);
}

bool write_file(const std::filesystem::path& file) {
  const std::string temporary = file.string() + ".tmp." + std::to_string(::getpid());
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  size_t at = 0;
  while (at < tw_web_extension_size) {
    ssize_t n = ::write(fd, tw_web_extension + at, tw_web_extension_size - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    at += static_cast<size_t>(n);
  }
  const bool written = at == tw_web_extension_size && ::close(fd) == 0;
  if (at != tw_web_extension_size) ::close(fd);
  // A second instance writing at the same time renames the same bytes over it.
  if (!written || ::rename(temporary.c_str(), file.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

std::optional<std::filesystem::path> extension_dir() {
  // Without a runtime folder GLib names the cache folder, which a fresh account may not have yet.
  const char* runtime = g_get_user_runtime_dir();
  if (g_mkdir_with_parents(runtime, 0700) != 0) return std::nullopt;
  const std::filesystem::path base = std::filesystem::path(runtime) / "app.tarnwick.Tarnwick";
  const std::filesystem::path dir = base / ("web-extension-" + fnv1a_hex(tw_web_extension, tw_web_extension_size));
  if (!make_private_dir(base) || !make_private_dir(dir)) return std::nullopt;
  const std::filesystem::path file = dir / "tarnwick-web-extension.so";
  struct stat st{};
  // Named by the bytes' hash: a file of the right size there is this build's.
  if (::lstat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && static_cast<size_t>(st.st_size) == tw_web_extension_size)
    return dir;
  if (!write_file(file)) return std::nullopt;
  return dir;
}

}  // namespace

void use_web_extension(WebKitWebContext* context) {
  std::optional<std::filesystem::path> dir = extension_dir();
  if (!dir) {
    std::fprintf(stderr, "tarnwick: the web extension could not be written; large files open more slowly\n");
    return;
  }
  webkit_web_context_set_web_extensions_directory(context, dir->c_str());
  webkit_web_context_set_web_extensions_initialization_user_data(context,
                                                                 g_variant_new_string(std::string(kPageOrigin).c_str()));
}

}  // namespace tw::gtk
