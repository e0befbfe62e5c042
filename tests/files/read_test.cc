#include "files/read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

#include "files/atomic_write.h"
#include "files/bytes.h"
#include "files/temp_dir.h"

namespace tw::files {
namespace {

using test::bytes;
using test::repeat;
using test::TempDir;
using test::write_file;

const std::function<bool()> kDefaultLf = [] { return false; };

// Reads in parts of a few bytes on three threads, so that small fixtures put a cut anywhere.
PartedReadOptions small_parts(std::size_t part_bytes, std::size_t chunk_bytes) {
  PartedReadOptions options;
  options.from_bytes = 0;
  options.part_bytes = part_bytes;
  options.chunk_bytes = chunk_bytes;
  options.threads = 3;
  return options;
}

PartedReadOptions one_pass() {
  PartedReadOptions options;
  options.from_bytes = std::numeric_limits<std::size_t>::max();
  return options;
}

Result<DecodedFile, ReadFileError> read(const std::string& path, std::optional<TextEncoding> encoding = std::nullopt,
                                        const std::function<bool()>& default_crlf = kDefaultLf) {
  std::atomic<bool> cancelled{false};
  return read_document_text(path, cancelled, encoding, default_crlf, one_pass());
}

std::string message_of(const Result<DecodedFile, ReadFileError>& r) {
  return r.ok() ? "(read succeeded)" : r.error().message;
}

TEST(ReadDocumentText, EmptyFileIsUtf8WithTheDefaultLineEnding) {
  TempDir dir;
  write_file(dir.file("empty.txt"), "");
  for (bool crlf : {false, true}) {
    Result<DecodedFile, ReadFileError> r = read(dir.file("empty.txt"), std::nullopt, [crlf] { return crlf; });
    ASSERT_TRUE(r.ok()) << message_of(r);
    EXPECT_EQ(r->text, "");
    EXPECT_EQ(r->encoding, TextEncoding::kUtf8);
    EXPECT_EQ(r->line_ending, crlf ? LineEnding::kCrlf : LineEnding::kLf);
  }
}

TEST(ReadDocumentText, DecodesDetectsAndKeepsLineBreaks) {
  TempDir dir;
  write_file(dir.file("utf16.txt"), bytes({0xFF, 0xFE, 'a', 0, '\r', 0, '\n', 0, 'b', 0}));
  Result<DecodedFile, ReadFileError> r = read(dir.file("utf16.txt"));
  ASSERT_TRUE(r.ok()) << message_of(r);
  EXPECT_EQ(r->text, "a\r\nb");
  EXPECT_EQ(r->encoding, TextEncoding::kUtf16Le);
  EXPECT_EQ(r->line_ending, LineEnding::kCrlf);

  // Links are followed like any open.
  std::filesystem::create_symlink(dir.file("utf16.txt"), dir.file("link.txt"));
  EXPECT_TRUE(read(dir.file("link.txt")).ok());
}

TEST(ReadDocumentText, DecodesAcrossTheEndsOfReadChunks) {
  TempDir dir;
  // UTF-16 LE with its mark: a surrogate pair straddles the first chunk end, a CRLF the second.
  const std::size_t filler = (kReadChunkBytes - 4) / 2;
  const std::string x = repeat(bytes({'x', 0}), filler);
  const std::string utf16 = bytes({0xFF, 0xFE}) + x + bytes({0x3D, 0xD8, 0x00, 0xDE}) + x + bytes({'\r', 0, '\n', 0, 'y', 0});
  ASSERT_EQ(utf16.substr(kReadChunkBytes - 2, 4), bytes({0x3D, 0xD8, 0x00, 0xDE}));
  write_file(dir.file("utf16.txt"), utf16);
  Result<DecodedFile, ReadFileError> r = read(dir.file("utf16.txt"));
  ASSERT_TRUE(r.ok()) << message_of(r);
  EXPECT_EQ(r->text, std::string(filler, 'x') + "\xF0\x9F\x98\x80" + std::string(filler, 'x') + "\r\ny");
  EXPECT_EQ(r->encoding, TextEncoding::kUtf16Le);
  EXPECT_EQ(r->line_ending, LineEnding::kCrlf);
  // An odd byte count spoils it all, even far from the faulty end.
  write_file(dir.file("odd.txt"), utf16 + "z");
  EXPECT_EQ(message_of(read(dir.file("odd.txt"))), "UTF-16 input has an incomplete trailing code unit.");

  // Windows-1252, asked for: a CRLF straddles the first chunk end.
  write_file(dir.file("latin.txt"), std::string(kReadChunkBytes - 1, 'a') + "\r\n\xE9");
  r = read(dir.file("latin.txt"), TextEncoding::kWindows1252);
  ASSERT_TRUE(r.ok()) << message_of(r);
  EXPECT_EQ(r->text, std::string(kReadChunkBytes - 1, 'a') + "\r\n\xC3\xA9");
  EXPECT_EQ(r->line_ending, LineEnding::kCrlf);
}

TEST(ReadDocumentText, EncodingChoiceAndNamedEncoding) {
  TempDir dir;
  write_file(dir.file("cafe.txt"), bytes({'c', 'a', 'f', 0xE9, '\n'}));
  Result<DecodedFile, ReadFileError> detected = read(dir.file("cafe.txt"));
  ASSERT_FALSE(detected.ok());
  EXPECT_EQ(read_file_error_to_json(detected.error()).dump(),
            R"({"kind":"encodingChoiceRequired","suggestedEncoding":"windows-1252","reason":"legacySingleByte"})");

  Result<DecodedFile, ReadFileError> chosen = read(dir.file("cafe.txt"), TextEncoding::kWindows1252);
  ASSERT_TRUE(chosen.ok()) << message_of(chosen);
  EXPECT_EQ(chosen->text, "caf\xC3\xA9\n");
  EXPECT_EQ(chosen->encoding, TextEncoding::kWindows1252);

  Result<DecodedFile, ReadFileError> wrong = read(dir.file("cafe.txt"), TextEncoding::kUtf8);
  ASSERT_FALSE(wrong.ok());
  EXPECT_EQ(read_file_error_to_json(wrong.error()).dump(), R"({"kind":"error","message":"The file is not valid UTF-8."})");
}

TEST(ReadDocumentText, DefaultIsAskedOnlyAfterASuccessfulDecode) {
  TempDir dir;
  write_file(dir.file("binary.bin"), bytes({'a', 0, 'b'}));
  int asked = 0;
  std::function<bool()> count = [&asked] { return ++asked, false; };
  EXPECT_FALSE(read(dir.file("binary.bin"), std::nullopt, count).ok());
  EXPECT_EQ(asked, 0);
  write_file(dir.file("text.txt"), "a\nb");
  EXPECT_TRUE(read(dir.file("text.txt"), std::nullopt, count).ok());
  EXPECT_EQ(asked, 1);
}

TEST(ReadDocumentText, SizeLimitIsExact) {
  TempDir dir;
  // Exactly the limit, as text: read in full.
  {
    std::string block = test::repeat("line of text\n", 1024 * 1024 / 13 + 1).substr(0, 1024 * 1024);
    std::ofstream out(dir.file("limit.txt"), std::ios::binary);
    for (int i = 0; i < 200; ++i) out << block;
  }
  ASSERT_EQ(std::filesystem::file_size(dir.file("limit.txt")), kMaxTextBytes);
  Result<DecodedFile, ReadFileError> at_limit = read(dir.file("limit.txt"));
  ASSERT_TRUE(at_limit.ok()) << message_of(at_limit);
  EXPECT_EQ(at_limit->text.size(), kMaxTextBytes);
  EXPECT_TRUE(inspect_document_file(dir.file("limit.txt")).ok());

  // One byte more (a sparse file): refused before anything is read.
  ASSERT_EQ(::truncate(dir.file("limit.txt").c_str(), kMaxTextBytes + 1), 0);
  const std::string too_large = "File is too large (200.0 MB). The maximum allowed size is 200 MB.";
  EXPECT_EQ(inspect_document_file(dir.file("limit.txt")).error().message, too_large);
  EXPECT_EQ(message_of(read(dir.file("limit.txt"))), too_large);
  EXPECT_EQ(file_too_large_message(314'572'800), "File is too large (300.0 MB). The maximum allowed size is 200 MB.");
}

TEST(ReadDocumentText, OnlyRegularFilesAndNeverBlocks) {
  TempDir dir;
  ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
  std::filesystem::create_directory(dir.file("folder"));
  for (const std::string& path : {dir.file("fifo"), dir.file("folder"), std::string("/dev/null")}) {
    EXPECT_EQ(inspect_document_file(path).error().message, "Path is not a regular file.") << path;
    // A FIFO without a writer would block a plain open; this must answer at once.
    EXPECT_EQ(message_of(read(path)), "Path is not a regular file.") << path;
  }
  EXPECT_EQ(inspect_document_file(dir.file("missing")).error().message, "Cannot access file: No such file or directory");
  EXPECT_EQ(message_of(read(dir.file("missing"))), "Failed to open authorized document: No such file or directory");
}

TEST(ReadCancellation, ACancelledReadNeverAnswersText) {
  TempDir dir;
  write_file(dir.file("a.txt"), "text");
  std::atomic<bool> cancelled{true};
  Result<DecodedFile, ReadFileError> r = read_document_text(dir.file("a.txt"), cancelled, std::nullopt, kDefaultLf);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message, "File read cancelled.");
}

TEST(ReadCancellation, ACancelBetweenChunksStopsTheRead) {
  // A pipe lets the test set the flag while the reader waits for its next chunk.
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::atomic<bool> cancelled{false};
  Result<std::string> result = std::string();
  std::thread reader([&] { result = read_all_bytes(fds[0], cancelled, 0); });
  ASSERT_EQ(::write(fds[1], "first", 5), 5);
  cancelled = true;
  ASSERT_EQ(::write(fds[1], "second", 6), 6);
  ::close(fds[1]);
  reader.join();
  ::close(fds[0]);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message, "File read cancelled.");
}

TEST(ReadAllBytes, AFileThatGrowsPastTheLimitIsRefused) {
  // The reported size said little; the bytes actually read decide.
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::thread writer([&] {
    std::string block(1 << 20, 'x');
    std::size_t left = kMaxTextBytes + 1;
    while (left > 0) {
      ssize_t n = ::write(fds[1], block.data(), std::min(left, block.size()));
      if (n <= 0) break;  // the reader gave up and closed its end
      left -= static_cast<std::size_t>(n);
    }
    ::close(fds[1]);
  });
  std::atomic<bool> cancelled{false};
  Result<std::string> result = read_all_bytes(fds[0], cancelled, 10);
  ::close(fds[0]);
  writer.join();
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message, "File exceeds the maximum supported size of 200 MB");
}

// Everything a read answers, for comparing two reads.
std::string outcome(const Result<DecodedFile, ReadFileError>& r) {
  if (!r.ok()) {
    return read_file_error_to_json(r.error()).dump() + " kind " + std::string(error_kind_name(r.error().error_kind));
  }
  return std::string(encoding_name(r->encoding)) + " " + std::string(line_ending_name(r->line_ending)) + " " +
         testing::PrintToString(r->text);
}

TEST(ReadInParts, AgreesWithOnePassWhereverTheCutsFall) {
  const std::string pair_le = bytes({0x3D, 0xD8, 0x00, 0xDE});
  struct Case {
    const char* name;
    std::string body;  // behind a filler that shifts it across the cuts
    std::optional<TextEncoding> encoding;
    bool utf16le = false;
  };
  const std::vector<Case> cases = {
      {"two-byte UTF-8", "caf\xC3\xA9\n", std::nullopt},
      {"three-byte UTF-8", "\xE2\x82\xAC 5\r\n", std::nullopt},
      {"four-byte UTF-8", "\xF0\x9F\x98\x80!", std::nullopt},
      {"four-byte UTF-8 asked", "\xF4\x8F\xBF\xBF", TextEncoding::kUtf8},
      {"invalid bytes", bytes({'a', 0xE2, 0x82, 'b', 0x80, 0x80, 0x80, 0x80}), std::nullopt},
      {"invalid bytes, UTF-8 asked", bytes({0xF0, 0x9F, 0x98, 'z'}), TextEncoding::kUtf8},
      {"undefined Windows-1252 bytes found by detection", bytes({'a', 0xE9, 0x81}), std::nullopt},
      {"CRLF", "a\r\nb\r\nc\n", std::nullopt},
      {"Windows-1252", bytes({'a', '\r', '\n', 0x80, 0xE9, 0x9F}), TextEncoding::kWindows1252},
      {"Windows-1252 undefined byte", bytes({'a', 0xE9, 0x8D}), TextEncoding::kWindows1252},
      {"UTF-16 LE pairs and CRLF", pair_le + bytes({'\r', 0, '\n', 0}) + pair_le, std::nullopt, true},
      {"UTF-16 LE unpaired high", bytes({'a', 0, 0x3D, 0xD8, 'b', 0}), std::nullopt, true},
      {"UTF-16 LE unpaired low", bytes({'a', 0, 0x00, 0xDE}), std::nullopt, true},
      {"UTF-16 LE high at the end", pair_le + bytes({0x3D, 0xD8}), std::nullopt, true},
      {"UTF-16 LE odd last byte", pair_le + bytes({'\r', 0, '\n', 0, 'z'}), std::nullopt, true},
      {"UTF-16 BE pair, asked", bytes({0xFE, 0xFF, 0, 'a', 0xD8, 0x3D, 0xDE, 0x00, 0, '\r', 0, '\n'}), TextEncoding::kUtf16Be},
      {"UTF-16 BE asked, LE mark", bytes({0xFF, 0xFE, 'a', 0}), TextEncoding::kUtf16Be},
  };
  TempDir dir;
  const std::string path = dir.file("cut.txt");
  for (const Case& c : cases) {
    for (std::size_t shift = 0; shift < 8; ++shift) {
      // UTF-16 LE files carry their mark and shift by whole units; the others shift by bytes. A BE
      // body brings its own mark, so its filler follows the body.
      std::string content;
      if (c.utf16le) content = bytes({0xFF, 0xFE}) + repeat(bytes({'x', 0}), shift) + c.body + c.body;
      else if (c.encoding == TextEncoding::kUtf16Be) content = c.body + repeat(bytes({0, 'x'}), shift) + c.body.substr(2);
      else content = std::string(shift, 'x') + c.body + c.body;
      write_file(path, content);
      const std::string expected = outcome(read(path, c.encoding, kDefaultLf));
      std::atomic<bool> cancelled{false};
      for (std::size_t part_bytes : {4, 6, 10}) {
        for (std::size_t chunk_bytes : {1, 3, 64}) {
          ASSERT_EQ(outcome(read_document_text(path, cancelled, c.encoding, kDefaultLf, small_parts(part_bytes, chunk_bytes))), expected)
              << c.name << ", shift " << shift << ", parts of " << part_bytes << ", chunks of " << chunk_bytes;
        }
      }
    }
  }
}

// What the writer saved in an encoding reads back in it as the same text, in one pass and in parts, also
// where the file's first bytes look like another encoding's mark.
TEST(ReadDocumentText, WhatTheWriterSavedReadsBackInItsEncoding) {
  const std::vector<std::pair<const char*, std::string>> texts = {
      {"U+0000 first", std::string("\0hi\n", 4)},
      {"U+FEFF first", "\xEF\xBB\xBFhi\n"},
  };
  TempDir dir;
  const std::string path = dir.file("saved.txt");
  std::atomic<bool> cancelled{false};
  for (const auto& [name, text] : texts) {
    for (TextEncoding encoding : {TextEncoding::kUtf8, TextEncoding::kUtf8Bom, TextEncoding::kUtf16Le, TextEncoding::kUtf16Be,
                                  TextEncoding::kWindows1252}) {
      if (!save_text_file_atomic(path, text, LineEnding::kLf, encoding)) continue;  // Windows-1252 has no U+FEFF
      const std::string what = std::string(name) + " in " + std::string(encoding_name(encoding));
      for (const PartedReadOptions& options : {one_pass(), small_parts(4, 3)}) {
        auto r = read_document_text(path, cancelled, encoding, kDefaultLf, options);
        ASSERT_TRUE(r.ok()) << what << ": " << r.error().message;
        EXPECT_EQ(r->text, text) << what;
      }
    }
  }
  // Detection reads a UTF-16 LE mark followed by U+0000 as UTF-16 LE, not as UTF-32.
  ASSERT_TRUE(save_text_file_atomic(path, texts[0].second, LineEnding::kLf, TextEncoding::kUtf16Le));
  auto detected = read(path);
  ASSERT_TRUE(detected.ok()) << detected.error().message;
  EXPECT_EQ(detected->text, texts[0].second);
  EXPECT_EQ(detected->encoding, TextEncoding::kUtf16Le);
}

// Stops the read at the `at`th chunk (any thread's), as a cancel from the page would.
struct CancelAt {
  std::atomic<bool> cancelled{false};
  std::atomic<int> chunks{0};
  int at;
  std::function<void()> hook() {
    return [this] {
      if (chunks.fetch_add(1) + 1 == at) cancelled = true;
    };
  }
};

TEST(ReadInParts, ACancelStopsEveryThreadAtItsNextChunk) {
  TempDir dir;
  const std::string text = repeat("a line of text\n", 4096);  // 60 KiB in parts of 4 KiB
  write_file(dir.file("utf8.txt"), text);
  write_file(dir.file("latin.txt"), text);
  write_file(dir.file("utf16.txt"), bytes({0xFF, 0xFE}) + repeat(bytes({'a', 0, '\n', 0}), 15'360));
  struct Case {
    const char* file;
    std::optional<TextEncoding> encoding;
    int chunks_per_round;  // decoding reads every part twice
  };
  for (const Case& c : {Case{"utf8.txt", std::nullopt, 120}, Case{"latin.txt", TextEncoding::kWindows1252, 120},
                        Case{"utf16.txt", std::nullopt, 120}}) {
    const bool decodes = std::string(c.file) != "utf8.txt";
    for (int at : {1, 60, c.chunks_per_round + 5}) {
      if (!decodes && at > c.chunks_per_round) continue;
      CancelAt cancel;
      cancel.at = at;
      PartedReadOptions options = small_parts(4096, 512);
      options.threads = 4;
      options.after_chunk = cancel.hook();
      Result<DecodedFile, ReadFileError> r = read_document_text(dir.file(c.file), cancel.cancelled, c.encoding, kDefaultLf, options);
      ASSERT_FALSE(r.ok()) << c.file << " cancelled at chunk " << at;
      EXPECT_EQ(r.error().message, "File read cancelled.") << c.file << " cancelled at chunk " << at;
      // Each of the other threads finishes the chunk it was reading, no more.
      EXPECT_LE(cancel.chunks.load(), at + 3) << c.file << " cancelled at chunk " << at;
    }
  }
}

// The file changes once, after the `at`th chunk (any thread's): the hook holds every thread that
// finishes a chunk meanwhile, so each has read at most one chunk of the round before the change.
struct ChangeAt {
  std::mutex mu;
  int chunks = 0;
  int at;
  std::function<void()> change;
  std::function<void()> hook() {
    return [this] {
      std::lock_guard lock(mu);
      if (++chunks == at) change();
    };
  }
};

TEST(ReadInParts, AFileThatChangesMeanwhileIsReadAgainInOnePass) {
  TempDir dir;
  const std::string path = dir.file("changing.txt");
  const std::string text = repeat("caf\xC3\xA9 au lait\n", 2048);  // 32 KiB in 64 parts of 512
  struct Case {
    const char* name;
    std::optional<TextEncoding> encoding;
    int at;  // a later chunk than every thread's first of the round
    std::function<void()> change;
    std::string after;  // the file's bytes once changed
  };
  const std::string latin = repeat("caf\xE9 au lait\r\n", 2048);
  std::string latin_rewritten = latin;
  latin_rewritten.replace(latin.size() - 64, 4, "\xE9\xE9\xE9\xE9");
  const int chunks = 64;
  const std::vector<Case> cases = {
      {"UTF-8 grows", std::nullopt, 5, [&] { std::ofstream(path, std::ios::app) << "more\n"; }, text + "more\n"},
      {"UTF-8 shrinks", std::nullopt, 5, [&] { ASSERT_EQ(::truncate(path.c_str(), 1000), 0); }, text.substr(0, 1000)},
      {"Windows-1252 grows", TextEncoding::kWindows1252, 5, [&] { std::ofstream(path, std::ios::app) << "\xE9"; }, latin + "\xE9"},
      {"Windows-1252 shrinks while written", TextEncoding::kWindows1252, chunks + 5, [&] { ASSERT_EQ(::truncate(path.c_str(), 1000), 0); },
       latin.substr(0, 1000)},
      // Same size, longer text: the parts written after the change no longer fit their places.
      {"Windows-1252 rewritten between measure and writing", TextEncoding::kWindows1252, chunks + 5,
       [&] {
         const int fd = ::open(path.c_str(), O_WRONLY);
         ASSERT_EQ(::pwrite(fd, "\xE9\xE9\xE9\xE9", 4, static_cast<off_t>(latin.size() - 64)), 4);
         ::close(fd);
       },
       latin_rewritten},
  };
  for (const Case& c : cases) {
    write_file(path, c.encoding ? latin : text);
    ChangeAt change;
    change.at = c.at;
    change.change = c.change;
    PartedReadOptions options = small_parts(512, 512);
    options.after_chunk = change.hook();
    std::atomic<bool> cancelled{false};
    const std::string parted = outcome(read_document_text(path, cancelled, c.encoding, kDefaultLf, options));
    ASSERT_EQ(change.chunks >= c.at, true) << c.name << ": the file never changed";
    write_file(dir.file("expected.txt"), c.after);
    EXPECT_EQ(parted, outcome(read(dir.file("expected.txt"), c.encoding))) << c.name;
  }
}

}  // namespace
}  // namespace tw::files
