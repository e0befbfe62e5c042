/*
 * Suggests file names, either for content sent with the request or for a managed document on disk.
 * The document path authorises first, then reads a bounded prefix of the file, turns it into valid
 * UTF-8 and passes it to the same suggest_file_name that serves the content command.
 */
#include "langnaming/commands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unicode/ustring.h>

#include <cerrno>

#include "command/arguments.h"
#include "langnaming/naming.h"

namespace tw::langnaming {
namespace {

// Opened without blocking so that a FIFO or device swapped in after authorisation is refused on the
// open descriptor instead of stalling the main thread.
std::string read_leading_bytes(const std::filesystem::path& path, std::size_t limit) {
  std::string bytes;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return bytes;
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    // The buffer takes its full size first, then shrinks to what arrived. Reads may come back
    // short, so the loop runs until the limit, end of file or an error; an error keeps the bytes
    // already read.
    bytes.resize(limit);
    std::size_t used = 0;
    while (used < limit) {
      const ssize_t got = ::read(fd, bytes.data() + used, limit - used);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      used += static_cast<std::size_t>(got);
    }
    bytes.resize(used);
  }
  ::close(fd);
  return bytes;
}

// Goes through UTF-16 so that malformed bytes become U+FFFD, including a character cut in half by
// the read limit.
std::string decode_utf8_lossy(const std::string& bytes) {
  UErrorCode status = U_ZERO_ERROR;
  std::int32_t wide_length = 0;
  // One unit per byte is enough: a four-byte character needs two units, and a replacement stands
  // for at least one byte. ASCII fills the buffer exactly, leaving no room for a terminator, which
  // ICU reports as a warning that U_FAILURE ignores.
  std::u16string wide(bytes.size(), u'\0');
  u_strFromUTF8WithSub(wide.data(), static_cast<std::int32_t>(wide.size()), &wide_length, bytes.data(),
                       static_cast<std::int32_t>(bytes.size()), 0xFFFD, nullptr, &status);
  if (U_FAILURE(status)) return {};
  // A UTF-16 unit needs at most three UTF-8 bytes; a surrogate pair needs four for its two units.
  std::string text(static_cast<std::size_t>(wide_length) * 3, '\0');
  std::int32_t text_length = 0;
  u_strToUTF8(text.data(), static_cast<std::int32_t>(text.size()), &text_length, wide.data(), wide_length, &status);
  if (U_FAILURE(status)) return {};
  text.resize(static_cast<std::size_t>(text_length));
  return text;
}

Answer suggest_vellum_name_command(App&, Request& req) {
  TW_ARG(content, read_string_argument("suggest_vellum_name", "content", req));
  TW_ARG(hint, read_string_argument("suggest_vellum_name", "languageHint", req));
  SuggestedName name = suggest_file_name(content, hint);
  return Answer::ok(Json{{"filename", std::move(name.filename)}, {"detectedLanguage", std::move(name.language)}});
}

Answer suggest_name_for_file_command(App& app, Request& req) {
  TW_ARG(document_id, read_string_argument("suggest_name_for_file", "documentId", req));
  TW_ARG(generation, read_u64_argument("suggest_name_for_file", "documentGeneration", req));
  auto storage = app.state<AppStorage>();
  auto registry = app.state<DocumentRegistry>();
  if (!storage || !registry) return Answer::error("The document store is not available.");
  Result<std::string> name = suggest_name_for_document(*storage, *registry, req.window, document_id, generation);
  if (!name) return Answer::error(name.error());
  return Answer::ok(std::move(name).value());
}

constexpr Command kCommands[] = {
    sync_command("suggest_vellum_name", suggest_vellum_name_command),
    sync_command("suggest_name_for_file", suggest_name_for_file_command),
};

}  // namespace

// The span points into a constant array with static storage, so callers may keep it.
std::span<const Command> naming_commands() { return kCommands; }

// A file that can't be opened or isn't regular gives the same empty text as an empty file.
std::string read_naming_text(const std::filesystem::path& path) {
  return decode_utf8_lossy(read_leading_bytes(path, kFileNamingBytes));
}

// Reads the path that authorisation returned, not one from the request. Only a refused
// authorisation is an error; a failed read still gets a name, suggested from empty text.
Result<std::string> suggest_name_for_document(const AppStorage& storage, DocumentRegistry& registry,
                                              const std::string& window_label, const std::string& document_id,
                                              std::uint64_t generation) {
  auto document =
      authorize_managed_document(storage, registry, window_label, document_id, generation, DocumentOperation::kRead);
  if (!document) return fail(document.error());
  return suggest_file_name(read_naming_text(document->canonical_path), "auto").filename;
}

}  // namespace tw::langnaming
