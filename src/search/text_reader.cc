/*
 * Turns files on disk into text for the content search, either into a buffer reused from file to
 * file or as a separate string per call. Both ways open the file without blocking, check the type
 * on the open descriptor, read to the end and let the first two or three bytes choose the
 * decoding. The buffer hands out a view rather than a copy, so its text lasts only until the next
 * read. Text without a UTF-16 mark is not validated here; the repair functions at the end of the
 * decoding group do that separately.
 */
#include "search/text_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>

#include "files/read.h"
#include "text/utf8.h"

namespace tw::search {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

void append_code_point(std::string& out, char32_t c) { text::append_utf8(out, c); }

// Decodes two bytes at a time and joins surrogate pairs: D83D DE00 gives 0x10000 + (0x3D << 10) +
// 0x200 = U+1F600.
std::string utf16_to_utf8_lossy(std::string_view bytes, bool little_endian) {
  auto unit_at = [&](std::size_t i) -> std::uint32_t {
    auto a = static_cast<unsigned char>(bytes[i]);
    auto b = static_cast<unsigned char>(bytes[i + 1]);
    return little_endian ? (a | (std::uint32_t{b} << 8)) : ((std::uint32_t{a} << 8) | b);
  };
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 2);
  std::size_t i = 0;
  for (; i + 1 < bytes.size(); i += 2) {
    std::uint32_t u = unit_at(i);
    // A pair needs four bytes from i, hence the i + 3 bound. When the second unit is not a low
    // surrogate it is not consumed, so the next round decodes it on its own.
    if (u >= 0xD800 && u <= 0xDBFF && i + 3 < bytes.size()) {
      std::uint32_t low = unit_at(i + 2);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        append_code_point(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
        i += 2;
        continue;
      }
    }
    append_code_point(out, u >= 0xD800 && u <= 0xDFFF ? kReplacement : static_cast<char32_t>(u));
  }
  if (i < bytes.size()) append_code_point(out, kReplacement);
  return out;
}

}  // namespace

std::string decode_by_byte_order_mark(std::string bytes) {
  std::string_view view = bytes;
  if (view.starts_with("\xEF\xBB\xBF")) return bytes.erase(0, 3);
  if (view.starts_with("\xFF\xFE")) return utf16_to_utf8_lossy(view.substr(2), true);
  if (view.starts_with("\xFE\xFF")) return utf16_to_utf8_lossy(view.substr(2), false);
  return bytes;
}

std::string lossy_utf8(std::string_view bytes) { return text::to_valid_utf8(bytes); }

std::optional<std::string> repaired_utf8(std::string_view bytes) {
  if (tw::text::is_valid_utf8(bytes)) return std::nullopt;
  return lossy_utf8(bytes);
}

// Growing discards the old bytes, so this may run only before a file's first byte is stored; the
// read loop copies when it has to grow midway.
void SearchTextBuffer::reserve(std::size_t bytes) {
  if (bytes <= capacity_) return;
  std::size_t grown = std::max(bytes, capacity_ * 2);
  auto bigger = std::make_unique_for_overwrite<char[]>(grown);
  storage_ = std::move(bigger);
  capacity_ = grown;
}

SearchTextBuffer::Outcome SearchTextBuffer::read(const std::filesystem::path& path, std::uint64_t max_bytes) {
  // Cleared before anything can fail: the old view may point into storage that is about to be
  // replaced, and a failed read must not show the previous file's text.
  text_ = {};
  metadata_.reset();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return Outcome::kUnreadable;
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return Outcome::kUnreadable;
  // Set before the size check so that a file refused as too large still reports its size and time.
  metadata_ = SearchFileMetadata{static_cast<std::uint64_t>(st.st_size), st.st_mtim};
  if (static_cast<std::uint64_t>(st.st_size) > max_bytes) return Outcome::kTooLarge;
  // One byte past the size tells a file that grew since the fstat; it is then read to its end.
  reserve(static_cast<std::size_t>(st.st_size) + 1);
  std::size_t filled = 0;
  for (;;) {
    // A full buffer does not prove the end of the file; only a read of 0 does. A 100-byte file in
    // a new 101-byte buffer leaves one byte free for that last read.
    if (filled == capacity_) {
      auto bigger = std::make_unique_for_overwrite<char[]>(capacity_ * 2);
      std::memcpy(bigger.get(), storage_.get(), filled);
      storage_ = std::move(bigger);
      capacity_ *= 2;
    }
    ssize_t n = ::read(fd, storage_.get() + filled, capacity_ - filled);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Outcome::kUnreadable;
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  const std::string_view view(storage_.get(), filled);
  if (view.starts_with("\xEF\xBB\xBF")) {
    text_ = view.substr(3);
  } else if (view.starts_with("\xFF\xFE") || view.starts_with("\xFE\xFF")) {
    // The transcoded text needs its own storage, and the member keeps it alive for the view.
    decoded_ = decode_by_byte_order_mark(std::string(view));
    text_ = decoded_;
  } else {
    text_ = view;
  }
  return Outcome::kRead;
}

Result<std::string> read_search_text(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return fail("The file cannot be opened.");
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return fail("Not a regular file.");
  // The content search checks its cancel flag between files, never inside one.
  static const std::atomic<bool> kNeverCancelled{false};
  auto bytes = files::read_all_bytes(fd, kNeverCancelled, static_cast<std::size_t>(st.st_size));
  if (!bytes) return fail(bytes.error());
  return decode_by_byte_order_mark(std::move(bytes).value());
}

}  // namespace tw::search
