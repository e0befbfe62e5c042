/*
 * Checks the digest and checksum bodies against known values, then their messages, progress and
 * cancellation. The bodies are passed as functions to a BodyRun, which calls them and keeps the
 * progress reports and the cancel flag, so tests that look at progress use a fresh one for each
 * text. Expected digests are lowercase hex of the text's bytes, with line endings left untouched.
 */
#include "transform/digests.h"

#include <gtest/gtest.h>

#include <string>

#include "transform/run_support.h"

namespace tw::transform {
namespace {

using testing::BodyRun;
using testing::outcome_text;

TEST(Digests, KnownDigestsOfKnownTexts) {
  struct Case {
    testing::Body body;
    std::string text;
    const char* expected;
  };
  // Long enough to need many blocks: at the 4096 bytes seen in the progress test below, 244 full
  // blocks and a last one of 576 bytes, so state carried between blocks and a partial end are both
  // covered.
  const std::string million_a(1'000'000, 'a');
  const Case cases[] = {
      {transform_hash_sha_256, "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {transform_hash_sha_256, "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {transform_hash_sha_256, million_a, "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
      {transform_hash_sha_512, "",
       "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce47d0d13c5d85f2b0ff8318d2877eec2f63b931bd47417a8"
       "1a538327af927da3e"},
      {transform_hash_sha_512, "abc",
       "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d4423643ce80"
       "e2a9ac94fa54ca49f"},
      {transform_hash_sha_1, "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {transform_hash_sha_1, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {transform_hash_md5, "", "d41d8cd98f00b204e9800998ecf8427e"},
      {transform_hash_md5, "abc", "900150983cd24fb0d6963f7d28e17f72"},
      {transform_hash_md5, "The quick brown fox jumps over the lazy dog", "9e107d9d372bb6826bd81d3542a419d6"},
      {transform_checksum_crc32, "", "00000000"},
      {transform_checksum_crc32, "123456789", "cbf43926"},
      {transform_checksum_crc32, "The quick brown fox jumps over the lazy dog", "414fa339"},
      // A checksum below 0x10000000 keeps its leading zeros.
      {transform_checksum_crc32, "33", "0a6216d9"},
      // The UTF-8 bytes of "é" (c3 a9), and line endings as they are.
      {transform_hash_md5, "\xC3\xA9", "66ddcd97cfdeabb2f6fb8a999b4bc76f"},
      {transform_checksum_crc32, "a\r\n", "e32fef56"},
      {transform_checksum_crc32, "a\n", "ddeaa107"},
  };
  for (const Case& c : cases) {
    BodyRun run;
    // For a replacement the text compared is the output alone, without message or level. The input
    // is cut to 40 bytes in the failure note so that the million-letter case stays readable.
    EXPECT_EQ(outcome_text(run(c.body, c.text)), c.expected) << c.text.substr(0, 40);
  }
}

TEST(Digests, MessagesAndTheAlreadyRule) {
  // One run serves the whole test, as only the returned outcomes are compared and not the progress
  // gathered along the way.
  BodyRun run;
  auto first = std::get<ReplaceText>(run(transform_hash_sha_256, "abc"));
  EXPECT_EQ(first.message, "Generated SHA-256 digest.");
  EXPECT_EQ(first.level, TransformationLevel::Success);
  // The digest of its own output is another digest, not the already message.
  auto second = std::get<ReplaceText>(run(transform_hash_sha_256, first.output));
  EXPECT_NE(second.output, first.output);
  EXPECT_EQ(second.message, "Generated SHA-256 digest.");
  EXPECT_EQ(std::get<ReplaceText>(run(transform_hash_sha_1, "")).message, "Generated legacy SHA-1 digest.");
  EXPECT_EQ(std::get<ReplaceText>(run(transform_hash_md5, "")).message, "Generated legacy MD5 digest.");
  EXPECT_EQ(std::get<ReplaceText>(run(transform_hash_sha_512, "")).message, "Generated SHA-512 digest.");
  EXPECT_EQ(std::get<ReplaceText>(run(transform_checksum_crc32, "")).message, "Generated CRC32 checksum.");
}

// Each report gives the end of the block about to be hashed, not the bytes already done. For
// 10,000 bytes that is 4096, 8192 and then the text's own length, as the last block is short.
// Empty text has no block and so no report.
TEST(Digests, ProgressBeforeEachBlockAndCancel) {
  struct Case {
    std::size_t size;
    std::vector<std::pair<uint32_t, uint32_t>> expected;
  };
  const Case cases[] = {
      {0, {}},
      {3, {{3, 3}}},
      {10'000, {{4096, 10'000}, {8192, 10'000}, {10'000, 10'000}}},
  };
  for (const Case& c : cases) {
    BodyRun run;
    run(transform_hash_sha_256, std::string(c.size, 'x'));
    EXPECT_EQ(run.progress, c.expected) << c.size;
  }
  // About one report per percent on a large text.
  BodyRun large;
  // A thousand blocks would give a thousand reports if none were held back; the bounds leave room
  // for rounding around one hundred.
  large(transform_checksum_crc32, std::string(4096 * 1000, 'y'));
  EXPECT_GE(large.progress.size(), 90u);
  EXPECT_LE(large.progress.size(), 101u);

  BodyRun cancelled;
  // Raised before the body starts, so the flag has to be looked at ahead of the first report. With
  // "abc" a late check would show up as a {3, 3} event.
  cancelled.cancelled = true;
  EXPECT_EQ(outcome_text(cancelled(transform_hash_md5, "abc")), "failure: Transformation cancelled.");
  EXPECT_TRUE(cancelled.progress.empty());
}

}  // namespace
}  // namespace tw::transform
