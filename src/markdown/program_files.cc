/*
 * Decides whether opening a file would run it, from its first 4096 bytes and then its name.
 * Leading signatures settle the clear cases; otherwise GIO guesses a content type, which is
 * compared with the program types and their sub-types.
 */
#include "markdown/program_files.h"

#include <gio/gio.h>
#include <unistd.h>

#include <array>
#include <string_view>

#include "markdown/local_files.h"

namespace tw::markdown {
namespace {

// Scripts of every language the desktop knows are sub-types of application/x-executable.
constexpr std::array<const char*, 9> kProgramTypes = {
    "application/x-executable",       "application/x-sharedlib",     "application/x-desktop",
    "application/x-ms-dos-executable", "application/x-msdownload",   "application/x-msi",
    "application/x-java-archive",      "application/x-java-jnlp-file", "text/x-script",
};

bool has_program_magic(std::string_view head) {
  // The ELF literal is split because "E" is a hex digit and would be absorbed into the \x7F
  // escape.
  return head.starts_with("#!") || head.starts_with("\x7F" "ELF") || head.starts_with("MZ") ||
         head.starts_with("[Desktop Entry]");
}

}  // namespace

bool launches_program(const std::filesystem::path& path, const struct stat& entry) {
  auto file = open_checked_file(path, entry);
  // Failing to open or read counts as a program, so doubt leads to refusal.
  if (!file) return true;
  std::array<char, 4096> head{};
  const ssize_t got = ::read(file->get(), head.data(), head.size());
  if (got < 0) return true;
  // An empty file gives an empty view, leaving the name to decide.
  const std::string_view data(head.data(), static_cast<std::size_t>(got));
  if (has_program_magic(data)) return true;

  const std::string name = path.filename().string();
  gchar* type = g_content_type_guess(name.c_str(), reinterpret_cast<const guchar*>(data.data()), data.size(), nullptr);
  bool program = false;
  for (const char* kind : kProgramTypes) {
    if (g_content_type_is_a(type, kind)) program = true;
  }
  g_free(type);
  return program;
}

}  // namespace tw::markdown
