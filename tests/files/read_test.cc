#include "files/read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "files/bytes.h"
#include "files/temp_dir.h"

namespace tw::files {
namespace {

using test::bytes;
using test::repeat;
using test::TempDir;
using test::write_file;

const std::function<bool()> kDefaultLf = [] { return false; };

Result<DecodedFile, ReadFileError> read(const std::string& path, std::optional<TextEncoding> encoding = std::nullopt,
                                        const std::function<bool()>& default_crlf = kDefaultLf) {
  std::atomic<bool> cancelled{false};
  return read_document_text(path, cancelled, encoding, default_crlf);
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

}  // namespace
}  // namespace tw::files
