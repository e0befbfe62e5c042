#include "files/read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <algorithm>

#include "files/decode.h"
#include "files/large_buffer.h"
#include "text/utf8.h"

namespace tw::files {

namespace {

constexpr char kExceedsWhileReading[] = "File exceeds the maximum supported size of 200 MB";

std::string system_error_text(int err) { return std::strerror(err); }

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

Result<std::uint64_t> check_status(const struct stat& st) {
  if (!S_ISREG(st.st_mode)) return fail("Path is not a regular file.");
  auto size = static_cast<std::uint64_t>(st.st_size);
  if (size > kMaxTextBytes) return fail(file_too_large_message(size));
  return size;
}

}  // namespace

Status check_read_cancelled(const std::atomic<bool>& cancelled) {
  if (cancelled.load()) return fail("File read cancelled.");
  return {};
}

std::string file_too_large_message(std::uint64_t size) {
  char megabytes[64];
  std::snprintf(megabytes, sizeof megabytes, "%.1f", static_cast<double>(size) / 1'048'576.0);
  return std::string("File is too large (") + megabytes + " MB). The maximum allowed size is 200 MB.";
}

Result<std::uint64_t> inspect_document_file(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return fail("Cannot access file: " + system_error_text(errno));
  return check_status(st);
}

namespace {

// One read(2) of up to `want` bytes after a cancel check, retried when interrupted: 0 at the end.
Result<std::size_t> read_some(int fd, const std::atomic<bool>& cancelled, char* into, std::size_t want) {
  for (;;) {
    if (Status s = check_read_cancelled(cancelled); !s) return fail(s.error());
    ssize_t got = ::read(fd, into, want);
    if (got >= 0) return static_cast<std::size_t>(got);
    int err = errno;
    if (err != EINTR) return fail("Failed to read file: " + system_error_text(err));
  }
}

// Reads the rest of `fd` after the bytes already in `content`, straight into it.
Result<std::string> read_rest(int fd, const std::atomic<bool>& cancelled, std::string content,
                              const ChunkObserver& on_chunk) {
  for (;;) {
    std::size_t used = content.size();
    // The spare byte reserved past the expected size lets the final read see the end of the file
    // without growing the buffer.
    if (content.capacity() == used) reserve_large(content, 2 * used);
    std::size_t want = std::min(kReadChunkBytes, content.capacity() - used);
    content.resize(used + want);
    Result<std::size_t> got = read_some(fd, cancelled, content.data() + used, want);
    content.resize(used + (got ? *got : 0));
    if (!got) return fail(std::move(got).error());
    if (*got == 0) break;
    if (content.size() > kMaxTextBytes) return fail(kExceedsWhileReading);
    if (on_chunk) on_chunk(content);
  }
  return content;
}

// Sized from the descriptor's report (already within the limit) and read into directly: growing by
// doubling would touch up to twice the memory, and page faults dominate a 200 MB read.
std::string document_buffer(std::size_t expected_size) {
  std::string content;
  reserve_large(content, std::min(expected_size, kMaxTextBytes) + 1);
  return content;
}

// The first bytes of a file: at least the four that tell every byte-order mark apart, unless the file
// is shorter. Read into `chunk`, whose size is the most asked for.
Result<std::size_t> read_head(int fd, const std::atomic<bool>& cancelled, std::string& chunk) {
  std::size_t head = 0;
  while (head < 4) {
    Result<std::size_t> got = read_some(fd, cancelled, chunk.data() + head, chunk.size() - head);
    if (!got) return fail(std::move(got).error());
    if (*got == 0) break;
    head += *got;
  }
  return head;
}

// The encoding a read decodes while the bytes arrive: the one asked for, or for detection a UTF-16
// byte-order mark (detection answers exactly that for such a file).
std::optional<TextEncoding> streamed_encoding(std::optional<TextEncoding> asked, std::string_view head) {
  if (asked) return StreamingDecoder::decodes(*asked) ? asked : std::nullopt;
  if (has_utf32_bom(head)) return std::nullopt;
  if (head.starts_with("\xFF\xFE")) return TextEncoding::kUtf16Le;
  if (head.starts_with("\xFE\xFF")) return TextEncoding::kUtf16Be;
  return std::nullopt;
}

// Decodes while reading through one small buffer that stays in cache, so that only the text's pages
// are ever touched: fresh pages cost more than the decoding itself.
Result<std::string> read_and_decode(int fd, const std::atomic<bool>& cancelled, std::string& chunk,
                                    std::size_t head, StreamingDecoder decoder) {
  decoder.add(std::string_view(chunk).substr(0, head));
  std::size_t total = head;
  for (;;) {
    Result<std::size_t> got = read_some(fd, cancelled, chunk.data(), chunk.size());
    if (!got) return fail(std::move(got).error());
    if (*got == 0) break;
    total += *got;
    if (total > kMaxTextBytes) return fail(kExceedsWhileReading);
    decoder.add(std::string_view(chunk).substr(0, *got));
  }
  return std::move(decoder).finish();
}

}  // namespace

Result<std::string> read_all_bytes(int fd, const std::atomic<bool>& cancelled, std::size_t expected_size,
                                   const ChunkObserver& on_chunk) {
  return read_rest(fd, cancelled, document_buffer(expected_size), on_chunk);
}

Result<DecodedFile, ReadFileError> read_document_text(const std::string& path, const std::atomic<bool>& cancelled,
                                                      std::optional<TextEncoding> encoding,
                                                      const std::function<bool()>& default_line_ending_is_crlf) {
  if (Status s = check_read_cancelled(cancelled); !s) return fail(s.error());
  // Non-blocking so that opening a FIFO never waits for a writer; regular files ignore the flag.
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (fd.get() < 0) {
    const int err = errno;
    const ErrorKind kind = err == ENOENT || err == ENOTDIR ? ErrorKind::kNotFound : ErrorKind::kIo;
    return fail(kind, "Failed to open authorized document: " + system_error_text(err));
  }
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return fail("Cannot access file: " + system_error_text(errno));
  if (Result<std::uint64_t> size = check_status(st); !size) return fail(size.error());

  const auto expected_size = static_cast<std::size_t>(st.st_size);
  std::string chunk(kReadChunkBytes, '\0');
  Result<std::size_t> head = read_head(fd.get(), cancelled, chunk);
  if (!head) return fail(std::move(head).error());

  DecodedText decoded;
  if (std::optional<TextEncoding> streamed = streamed_encoding(encoding, std::string_view(chunk).substr(0, *head))) {
    Result<std::string> text = read_and_decode(fd.get(), cancelled, chunk, *head, StreamingDecoder(*streamed, expected_size));
    if (!text) return fail(std::move(text).error());
    decoded = DecodedText{std::move(text).value(), *streamed};
  } else {
    // UTF-8 is checked as the chunks arrive, while each is in cache: the decoding needs no pass of its own.
    const bool may_be_utf8 = !encoding || *encoding == TextEncoding::kUtf8 || *encoding == TextEncoding::kUtf8Bom;
    text::Utf8Validator utf8;
    ChunkObserver check_utf8;
    if (may_be_utf8) check_utf8 = [&utf8](std::string_view so_far) { utf8.add(so_far); };
    std::string content = document_buffer(expected_size);
    content.append(chunk, 0, *head);
    if (check_utf8 && *head > 0) check_utf8(content);
    chunk = std::string();
    Result<std::string> bytes = read_rest(fd.get(), cancelled, std::move(content), check_utf8);
    if (!bytes) return fail(std::move(bytes).error());
    if (Status s = check_read_cancelled(cancelled); !s) return fail(s.error());
    KnownUtf8Validity valid_utf8;
    if (may_be_utf8) valid_utf8 = utf8.finish(*bytes);
    if (encoding) {
      Result<std::string> text = decode_text_as(std::move(bytes).value(), *encoding, valid_utf8);
      if (!text) return fail(std::move(text).error());
      decoded = DecodedText{std::move(text).value(), *encoding};
    } else {
      Result<DecodedText, ReadFileError> detected = detect_and_decode(std::move(bytes).value(), valid_utf8);
      if (!detected) return Err<ReadFileError>{std::move(detected).error()};
      decoded = std::move(detected).value();
    }
  }
  if (decoded.text.size() > kMaxTextBytes) return fail("Decoded text exceeds the maximum supported size of 200 MB.");
  // Decoding 200 MB takes a moment; a cancel that arrived meanwhile wins.
  if (Status s = check_read_cancelled(cancelled); !s) return fail(s.error());

  LineEnding fallback = default_line_ending_is_crlf() ? LineEnding::kCrlf : LineEnding::kLf;
  LineEnding line_ending = detect_line_ending(decoded.text, fallback);
  return DecodedFile{std::move(decoded.text), decoded.encoding, line_ending};
}

}  // namespace tw::files
