#include "files/read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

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

// One read(2) of up to `want` bytes after a cancel check, retried when interrupted: 0 at the end. With
// `at`, a positioned read that leaves the descriptor's offset alone.
Result<std::size_t> read_some(int fd, const std::atomic<bool>& cancelled, char* into, std::size_t want,
                              std::optional<std::size_t> at = std::nullopt) {
  for (;;) {
    if (Status s = check_read_cancelled(cancelled); !s) return fail(s.error());
    ssize_t got = at ? ::pread(fd, into, want, static_cast<off_t>(*at)) : ::read(fd, into, want);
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
// is shorter. Read into `chunk`, whose size is the most asked for; `positioned`: from the file's start
// whatever the descriptor's offset, which stays.
Result<std::size_t> read_head(int fd, const std::atomic<bool>& cancelled, std::string& chunk, bool positioned = false) {
  std::size_t head = 0;
  while (head < 4) {
    Result<std::size_t> got = read_some(fd, cancelled, chunk.data() + head, chunk.size() - head,
                                        positioned ? std::optional<std::size_t>(head) : std::nullopt);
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

namespace {

bool may_be_utf8(std::optional<TextEncoding> asked) {
  return !asked || *asked == TextEncoding::kUtf8 || *asked == TextEncoding::kUtf8Bom;
}

// The bytes of a file read whole, as `asked` or detected.
Result<DecodedText, ReadFileError> decode_read_bytes(std::string bytes, std::optional<TextEncoding> asked,
                                                     KnownUtf8Validity valid_utf8) {
  if (asked) {
    Result<std::string> text = decode_text_as(std::move(bytes), *asked, valid_utf8);
    if (!text) return fail(std::move(text).error());
    return DecodedText{std::move(text).value(), *asked};
  }
  return detect_and_decode(std::move(bytes), valid_utf8);
}

Result<DecodedText, ReadFileError> read_in_one_pass(int fd, const std::atomic<bool>& cancelled,
                                                    std::optional<TextEncoding> encoding, std::size_t expected_size) {
  std::string chunk(kReadChunkBytes, '\0');
  Result<std::size_t> head = read_head(fd, cancelled, chunk);
  if (!head) return fail(std::move(head).error());

  if (std::optional<TextEncoding> streamed = streamed_encoding(encoding, std::string_view(chunk).substr(0, *head))) {
    Result<std::string> text = read_and_decode(fd, cancelled, chunk, *head, StreamingDecoder(*streamed, expected_size));
    if (!text) return fail(std::move(text).error());
    return DecodedText{std::move(text).value(), *streamed};
  }
  // UTF-8 is checked as the chunks arrive, while each is in cache: the decoding needs no pass of its own.
  text::Utf8Validator utf8;
  ChunkObserver check_utf8;
  if (may_be_utf8(encoding)) check_utf8 = [&utf8](std::string_view so_far) { utf8.add(so_far); };
  std::string content = document_buffer(expected_size);
  content.append(chunk, 0, *head);
  if (check_utf8 && *head > 0) check_utf8(content);
  chunk = std::string();
  Result<std::string> bytes = read_rest(fd, cancelled, std::move(content), check_utf8);
  if (!bytes) return fail(std::move(bytes).error());
  if (Status s = check_read_cancelled(cancelled); !s) return fail(s.error());
  KnownUtf8Validity valid_utf8;
  if (may_be_utf8(encoding)) valid_utf8 = utf8.finish(*bytes);
  return decode_read_bytes(std::move(bytes).value(), encoding, valid_utf8);
}

unsigned part_threads(const PartedReadOptions& options) {
  if (options.threads != 0) return options.threads;
  return std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
}

// Runs job(worker, i) for every i below `count` on up to `workers` threads, the calling one (worker 0)
// among them; a thread the system refuses leaves its share to the others.
template <class Job>
void run_side_by_side(unsigned workers, std::size_t count, const Job& job) {
  std::atomic<std::size_t> next{0};
  auto work = [&](unsigned worker) {
    for (std::size_t i = next.fetch_add(1); i < count; i = next.fetch_add(1)) job(worker, i);
  };
  std::vector<std::jthread> helpers;
  const auto helper_count = static_cast<unsigned>(std::min<std::size_t>(workers, std::max<std::size_t>(count, 1)) - 1);
  helpers.reserve(helper_count);
  for (unsigned w = 1; w <= helper_count; ++w) {
    try {
      helpers.emplace_back(work, w);
    } catch (const std::system_error&) {
      break;
    }
  }
  work(0);
}

// The file's range [begin, end) cut every `part_bytes` bytes.
std::vector<std::size_t> part_starts(std::size_t begin, std::size_t end, std::size_t part_bytes) {
  std::vector<std::size_t> starts;
  for (std::size_t at = begin; at < end; at += part_bytes) starts.push_back(at);
  return starts;
}

std::size_t part_size(const PartedReadOptions& options) {
  const std::size_t size = std::max<std::size_t>(options.part_bytes, 4);
  return size + size % 2;
}

std::size_t chunk_size(const PartedReadOptions& options) { return std::max<std::size_t>(options.chunk_bytes, 1); }

// How the read of one part ended. A part stops early once another has failed or found the file shorter.
struct PartRead {
  enum class End : std::uint8_t { kWhole, kShort, kFailed, kAbandoned };
  End end = End::kWhole;
  std::optional<Error> error;  // when kFailed
};

// What the parts' reads come to: the error of the first part in file order that failed, or none
// when the file's size changed (it is then read again in one pass).
struct PartsVerdict {
  bool whole = true;
  std::optional<Error> error;
};

PartsVerdict judge_parts(const std::vector<PartRead>& reads) {
  for (const PartRead& read : reads) {
    if (read.end == PartRead::End::kFailed) return {false, *read.error};
    if (read.end == PartRead::End::kShort) return {false, std::nullopt};
  }
  // A part is abandoned only once another has failed or come up short, which the loop finds.
  return {};
}

// Everything one round of part reads shares.
struct PartReader {
  int fd;
  const std::atomic<bool>& cancelled;
  const PartedReadOptions& options;
  std::atomic<bool> abandon{false};

  // Reads the file's bytes [begin, end) in chunks, each into `into(bytes of the part read so far)`
  // (room for a chunk) and then handed to `arrived(chunk, bytes of the part read so far)`.
  template <class Into, class Arrived>
  PartRead read(std::size_t begin, std::size_t end, const Into& into, const Arrived& arrived) {
    std::size_t done = 0;
    while (begin + done < end) {
      const std::size_t want = std::min(chunk_size(options), end - begin - done);
      char* chunk = into(done);
      for (std::size_t got = 0; got < want;) {
        if (abandon.load(std::memory_order_relaxed)) return {PartRead::End::kAbandoned, std::nullopt};
        Result<std::size_t> n = read_some(fd, cancelled, chunk + got, want - got, begin + done + got);
        if (!n) return give_up(PartRead::End::kFailed, std::move(n).error());
        if (*n == 0) return give_up(PartRead::End::kShort, std::nullopt);
        got += *n;
      }
      done += want;
      arrived(std::string_view(chunk, want), done);
      if (options.after_chunk) options.after_chunk();
    }
    return {};
  }

  PartRead give_up(PartRead::End end, std::optional<Error> error) {
    abandon.store(true, std::memory_order_relaxed);
    return {end, std::move(error)};
  }

  // Whether the file still ends at `size`, as a read to the end would have found (a read that finds
  // more bytes reads them all, and the parts did not).
  Result<bool> ends_at(std::size_t size) {
    char byte;
    Result<std::size_t> n = read_some(fd, cancelled, &byte, 1, size);
    if (!n) return fail(std::move(n).error());
    return *n == 0;
  }
};

// The first bytes of the file, which decide the encoding a read decodes while reading.
Result<std::string> read_mark_bytes(int fd, const std::atomic<bool>& cancelled) {
  std::string head(4, '\0');
  Result<std::size_t> got = read_head(fd, cancelled, head, /*positioned=*/true);
  if (!got) return fail(std::move(got).error());
  head.resize(*got);
  return head;
}

// Answer of a read in parts: none when the file's size changed under it.
template <class T>
using PartedAnswer = std::optional<Result<T, ReadFileError>>;

// Gives each part's pages of `buffer` (its capacity, past its size) to the thread that maps them, then
// sizes the buffer: the zero fill of resize() then runs over memory already mapped. Fresh pages cost
// more than anything a read does with them, and one thread alone takes their faults one by one.
// REQUIRES: `size` <= buffer.capacity(). The writes land in the string's own reserved storage before
// resize() overwrites them, which C++23's resize_and_overwrite makes standard; C++20 has no such call.
void map_in_parts(std::string& buffer, std::size_t size, const std::vector<std::size_t>& offsets, unsigned workers) {
  char* base = buffer.data();
  run_side_by_side(workers, offsets.size(), [&](unsigned, std::size_t k) {
    const std::size_t end = k + 1 < offsets.size() ? offsets[k + 1] : size;
    map_pages(base + offsets[k], base + end);
  });
  buffer.resize(size);
}

// The bytes straight into the buffer, each part checked as UTF-8 while it arrives.
PartedAnswer<DecodedText> read_bytes_in_parts(PartReader& reader, std::optional<TextEncoding> encoding,
                                              std::size_t size, unsigned workers) {
  const std::vector<std::size_t> starts = part_starts(0, size, part_size(reader.options));
  std::string bytes = document_buffer(size);
  map_in_parts(bytes, size, starts, workers);
  char* base = bytes.data();
  const bool check_utf8 = may_be_utf8(encoding);
  std::vector<text::Utf8PartValidator> validators(starts.size());
  std::vector<PartRead> reads(starts.size());
  run_side_by_side(workers, starts.size(), [&](unsigned, std::size_t k) {
    const std::size_t begin = starts[k];
    const std::size_t end = k + 1 < starts.size() ? starts[k + 1] : size;
    reads[k] = reader.read(
        begin, end, [&](std::size_t done) { return base + begin + done; },
        [&](std::string_view, std::size_t done) {
          if (check_utf8) validators[k].add(std::string_view(base + begin, done));
        });
  });
  const PartsVerdict verdict = judge_parts(reads);
  if (verdict.error) return Result<DecodedText, ReadFileError>(fail(*verdict.error));
  if (!verdict.whole) return std::nullopt;
  Result<bool> ends = reader.ends_at(size);
  if (!ends) return Result<DecodedText, ReadFileError>(fail(std::move(ends).error()));
  if (!*ends) return std::nullopt;
  if (Status s = check_read_cancelled(reader.cancelled); !s) return Result<DecodedText, ReadFileError>(fail(s.error()));
  KnownUtf8Validity valid_utf8;
  if (check_utf8) valid_utf8 = text::join_utf8_parts(bytes, starts, validators);
  return decode_read_bytes(std::move(bytes), encoding, valid_utf8);
}

// UTF-16 or Windows-1252 through a chunk buffer per thread, twice: the parts are measured, the text is
// laid out, and each part is read again and decoded into its place. Reading from the page cache again
// costs less than the memory a second copy of the text would take.
PartedAnswer<std::string> decode_in_parts(PartReader& reader, TextEncoding encoding, std::string_view mark_bytes,
                                          std::size_t size, unsigned workers) {
  const PartedDecoding decoding(encoding, mark_bytes);
  const std::size_t text_start = std::min(decoding.text_start(), size);
  const std::vector<std::size_t> starts = part_starts(text_start, size, part_size(reader.options));
  const std::size_t chunk_bytes = chunk_size(reader.options);
  std::vector<std::unique_ptr<char[]>> chunks(std::min<std::size_t>(workers, std::max<std::size_t>(starts.size(), 1)));
  for (auto& chunk : chunks) chunk = std::make_unique_for_overwrite<char[]>(chunk_bytes);
  auto part_end = [&](std::size_t k) { return k + 1 < starts.size() ? starts[k + 1] : size; };
  auto fail_with = [](auto error) { return PartedAnswer<std::string>(Result<std::string, ReadFileError>(fail(std::move(error)))); };

  std::vector<PartedDecoding::Measure> measures;
  measures.reserve(starts.size());
  for (std::size_t k = 0; k < starts.size(); ++k) measures.push_back(decoding.measure());
  std::vector<PartRead> reads(starts.size());
  run_side_by_side(workers, starts.size(), [&](unsigned worker, std::size_t k) {
    char* chunk = chunks[worker].get();
    reads[k] = reader.read(
        starts[k], part_end(k), [chunk](std::size_t) { return chunk; },
        [&](std::string_view bytes, std::size_t) { measures[k].add(bytes); });
  });
  PartsVerdict verdict = judge_parts(reads);
  if (verdict.error) return fail_with(*verdict.error);
  if (!verdict.whole) return std::nullopt;
  Result<bool> ends = reader.ends_at(size);
  if (!ends) return fail_with(std::move(ends).error());
  if (!*ends) return std::nullopt;
  Result<PartedDecoding::Layout> layout = decoding.lay_out(measures);
  if (!layout) return fail_with(std::move(layout).error());

  std::vector<std::size_t> offsets;
  offsets.reserve(layout->places.size());
  for (const PartedDecoding::Place& place : layout->places) offsets.push_back(place.offset);
  std::string text;
  reserve_large(text, layout->text_bytes);
  map_in_parts(text, layout->text_bytes, offsets, workers);
  char* base = text.data();
  std::vector<char> written(starts.size(), 0);
  reads.assign(starts.size(), PartRead{});
  run_side_by_side(workers, starts.size(), [&](unsigned worker, std::size_t k) {
    char* chunk = chunks[worker].get();
    PartedDecoding::Writer writer = decoding.writer(layout->places[k], base);
    reads[k] = reader.read(
        starts[k], part_end(k), [chunk](std::size_t) { return chunk; },
        [&writer](std::string_view bytes, std::size_t) { writer.add(bytes); });
    written[k] = writer.finish();
  });
  verdict = judge_parts(reads);
  if (verdict.error) return fail_with(*verdict.error);
  if (!verdict.whole || std::find(written.begin(), written.end(), 0) != written.end()) return std::nullopt;
  return Result<std::string, ReadFileError>(std::move(text));
}

PartedAnswer<DecodedText> read_in_parts(int fd, const std::atomic<bool>& cancelled, std::optional<TextEncoding> encoding,
                                        std::size_t expected_size, const PartedReadOptions& options) {
  Result<std::string> mark_bytes = read_mark_bytes(fd, cancelled);
  if (!mark_bytes) return Result<DecodedText, ReadFileError>(fail(std::move(mark_bytes).error()));
  PartReader reader{fd, cancelled, options};
  const unsigned workers = part_threads(options);
  if (std::optional<TextEncoding> streamed = streamed_encoding(encoding, *mark_bytes)) {
    PartedAnswer<std::string> text = decode_in_parts(reader, *streamed, *mark_bytes, expected_size, workers);
    if (!text) return std::nullopt;
    if (!*text) return Result<DecodedText, ReadFileError>(Err<ReadFileError>{std::move(*text).error()});
    return Result<DecodedText, ReadFileError>(DecodedText{std::move(*text).value(), *streamed});
  }
  return read_bytes_in_parts(reader, encoding, expected_size, workers);
}

}  // namespace

Result<DecodedFile, ReadFileError> read_document_text(const std::string& path, const std::atomic<bool>& cancelled,
                                                      std::optional<TextEncoding> encoding,
                                                      const std::function<bool()>& default_line_ending_is_crlf,
                                                      const PartedReadOptions& parts) {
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
  std::optional<Result<DecodedText, ReadFileError>> decoded;
  if (expected_size >= parts.from_bytes && part_threads(parts) >= 2) {
    // Every read in parts is positioned: a read in one pass after it still starts at the beginning.
    decoded = read_in_parts(fd.get(), cancelled, encoding, expected_size, parts);
  }
  if (!decoded) decoded = read_in_one_pass(fd.get(), cancelled, encoding, expected_size);
  if (!*decoded) return Err<ReadFileError>{std::move(*decoded).error()};
  DecodedText text = std::move(*decoded).value();
  if (text.text.size() > kMaxTextBytes) return fail("Decoded text exceeds the maximum supported size of 200 MB.");
  // Decoding 200 MB takes a moment; a cancel that arrived meanwhile wins.
  if (Status s = check_read_cancelled(cancelled); !s) return fail(s.error());

  LineEnding fallback = default_line_ending_is_crlf() ? LineEnding::kCrlf : LineEnding::kLf;
  LineEnding line_ending = detect_line_ending(text.text, fallback);
  return DecodedFile{std::move(text.text), text.encoding, line_ending};
}

}  // namespace tw::files
