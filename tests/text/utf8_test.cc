/*
 * Checks the UTF-8 decoder, repairer and validators, first on hand-picked limits and then on
 * random bytes. The random tests lean on a second, slow decoder written here from the table of
 * well-formed sequences, which gives both the expected code points and the verdict. The
 * whole-input check is held against that decoder, and then serves as the yardstick for validating
 * a buffer in separate parts. The growing-prefix validator is compared with the slow decoder
 * directly.
 */
#include "text/utf8.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

namespace tw::text {
namespace {

// Takes ints because a braced list of char would reject values above 7F where char is signed; each
// is cut to one byte.
std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

// The loop has no step of its own: next_code_point moves i past what it consumed.
std::vector<char32_t> decode_all(std::string_view input) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < input.size();) {
    const std::size_t before = i;
    out.push_back(next_code_point(input, i));
    // Without this check a decoder that stands still would loop forever, and one that overruns
    // would hide it by ending the loop.
    if (i <= before || i > input.size()) {
      ADD_FAILURE() << "decoder did not advance within the input at " << before;
      break;
    }
  }
  return out;
}

constexpr char32_t R = kReplacementCharacter;

TEST(StrictUtf8, AcceptsWellFormedAndRefusesTheRest) {
  struct Case {
    const char* name;
    std::string input;
    bool valid;
  };
  // Most limits appear with their neighbour on the wrong side. E0 A0 80 is U+0800, the first to
  // need three bytes; E0 9F BF would be U+07FF, which fits in two, so it is overlong.
  const std::vector<Case> cases = {
      {"empty", "", true},
      {"two-byte lowest", bytes({0xC2, 0x80}), true},
      {"three-byte lowest", bytes({0xE0, 0xA0, 0x80}), true},
      {"last before surrogates", bytes({0xED, 0x9F, 0xBF}), true},
      {"first after surrogates", bytes({0xEE, 0x80, 0x80}), true},
      {"U+FFFF", bytes({0xEF, 0xBF, 0xBF}), true},
      {"four-byte lowest", bytes({0xF0, 0x90, 0x80, 0x80}), true},
      {"U+10FFFF", bytes({0xF4, 0x8F, 0xBF, 0xBF}), true},
      {"overlong NUL", bytes({0xC0, 0x80}), false},
      {"overlong two-byte", bytes({0xC1, 0xBF}), false},
      {"overlong three-byte", bytes({0xE0, 0x9F, 0xBF}), false},
      {"overlong four-byte", bytes({0xF0, 0x8F, 0xBF, 0xBF}), false},
      {"high surrogate", bytes({0xED, 0xA0, 0x80}), false},
      {"low surrogate", bytes({0xED, 0xBF, 0xBF}), false},
      {"above U+10FFFF", bytes({0xF4, 0x90, 0x80, 0x80}), false},
      {"F5 lead", bytes({0xF5, 0x80, 0x80, 0x80}), false},
      {"FF byte", bytes({0xFF}), false},
      {"stray continuation", bytes({0x80}), false},
      {"truncated two-byte", bytes({0xC3}), false},
      {"truncated four-byte", bytes({0xF0, 0x9F, 0x98}), false},
      {"ASCII where a continuation belongs", bytes({0xC3, 0x41}), false},
  };
  // The same sequence behind 37 ASCII bytes runs through the word-at-a-time path first.
  const std::string ascii_run(37, 'a');
  for (const Case& c : cases) {
    EXPECT_EQ(is_valid_utf8(c.input), c.valid) << c.name;
    // 37 is a multiple of neither 8 nor 16, so the sequence does not start on a block boundary
    // counted from the front. The run behind it means that a truncated sequence meets ASCII
    // instead of the end.
    EXPECT_EQ(is_valid_utf8(ascii_run + c.input + ascii_run), c.valid) << c.name << " after ASCII";
  }
}

// One U+FFFD per maximal subpart, as the Unicode standard recommends and TextDecoder does.
TEST(Utf8Decoder, ReplacesEachMaximalSubpartOnce) {
  struct Case {
    const char* name;
    std::string input;
    std::vector<char32_t> expected;
  };
  // A byte that breaks a sequence is not swallowed: F0 9F 98 x gives one replacement and keeps the
  // x. E2 82 is a valid beginning and counts once, but 80 may not follow E0, so E0 80 AF falls
  // apart into three.
  const std::vector<Case> cases = {
      {"ASCII", "aZ", {U'a', U'Z'}},
      {"each length", bytes({0xC3, 0xA9, 0xE2, 0x82, 0xAC, 0xF0, 0x9F, 0x98, 0x80}), {0xE9, 0x20AC, 0x1F600}},
      {"limits", bytes({0xC2, 0x80, 0xEF, 0xBF, 0xBF, 0xF4, 0x8F, 0xBF, 0xBF}), {0x80, 0xFFFF, 0x10FFFF}},
      {"truncated three-byte then ASCII", bytes({0xE2, 0x82, 'A'}), {R, U'A'}},
      {"truncated three-byte at the end", bytes({0xE2, 0x82}), {R}},
      {"lone lead at the end", bytes({0xE2}), {R}},
      {"truncated four-byte then ASCII", bytes({0xF0, 0x9F, 0x98, 'x'}), {R, U'x'}},
      {"truncated four-byte at the end", bytes({0xF0, 0x9F}), {R}},
      {"two-byte lead then a lead", bytes({0xC3, 0xC3, 0xA9}), {R, 0xE9}},
      {"stray continuations", bytes({0x80, 0xBF}), {R, R}},
      {"overlong two-byte", bytes({0xC0, 0xAF}), {R, R}},
      {"overlong three-byte", bytes({0xE0, 0x80, 0xAF}), {R, R, R}},
      {"overlong four-byte", bytes({0xF0, 0x80, 0x80, 0xAF}), {R, R, R, R}},
      {"high surrogate", bytes({0xED, 0xA0, 0x80}), {R, R, R}},
      {"low surrogate", bytes({0xED, 0xBF, 0xBF}), {R, R, R}},
      {"above U+10FFFF", bytes({0xF4, 0x90, 0x80, 0x80}), {R, R, R, R}},
      {"F5 lead", bytes({0xF5, 0x80}), {R, R}},
      {"FE and FF", bytes({0xFE, 0xFF}), {R, R}},
      // The example of the Unicode standard's table 3-8.
      {"standard's example", bytes({0x61, 0xF1, 0x80, 0x80, 0xE1, 0x80, 0xC2, 0x62, 0x80, 0x63, 0x80, 0xBF, 0x64}),
       {U'a', R, R, R, U'b', R, U'c', R, R, U'd'}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decode_all(c.input), c.expected) << c.name;
    // The expected text is built from the code points, so the repair is checked against the same
    // table as the decoder.
    std::string expected_text;
    for (char32_t cp : c.expected) append_utf8(expected_text, cp);
    EXPECT_EQ(to_valid_utf8(c.input), expected_text) << c.name;
    // Repaired text must itself pass the strict check.
    EXPECT_TRUE(is_valid_utf8(to_valid_utf8(c.input))) << c.name;
  }
}

// A plain reading of the standard's table of well-formed sequences: each lead byte allows a number of
// trailing bytes, the first in its own range; a sequence that breaks off is replaced as far as it got.
struct Reference {
  std::vector<char32_t> code_points;
  bool malformed = false;
};

// Kept simple and apart from the tested code, so that a mistake there is not repeated here. Each
// round takes one sequence, or one broken beginning, and moves on by at least one byte.
Reference reference_decode(const std::string& input) {
  Reference out;
  const auto at = [&](std::size_t k) { return static_cast<unsigned>(static_cast<unsigned char>(input[k])); };
  for (std::size_t i = 0; i < input.size();) {
    const unsigned c = at(i);
    // The range for the next trailing byte; some leads narrow it for their first one only.
    unsigned low = 0x80;
    unsigned high = 0xBF;
    std::size_t trail = 0;
    char32_t cp = c;
    if (c < 0x80) {
      trail = 0;
    } else if (c >= 0xC2 && c <= 0xDF) {
      // C0 and C1 are left out above because they could only encode values below 80, which take
      // one byte.
      trail = 1, cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      trail = 2, cp = c & 0x0F;
      // After E0 a lower byte would give a value that fits in two bytes; after ED a higher one
      // would give a surrogate, from U+D800 on.
      if (c == 0xE0) low = 0xA0;
      if (c == 0xED) high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      trail = 3, cp = c & 0x07;
      // The same for four bytes: F0 must reach U+10000, and F4 must not pass U+10FFFF.
      if (c == 0xF0) low = 0x90;
      if (c == 0xF4) high = 0x8F;
    } else {
      // A stray continuation or an impossible lead is replaced alone, and the byte after it gets a
      // fresh start.
      out.code_points.push_back(R);
      out.malformed = true;
      ++i;
      continue;
    }
    std::size_t taken = 1;
    // The step restores the full range, so a narrowed one holds for the first trailing byte alone.
    for (std::size_t k = 0; k < trail; ++k, low = 0x80, high = 0xBF) {
      // The offending byte is left untaken and is read as the start of the next sequence.
      if (i + taken >= input.size() || at(i + taken) < low || at(i + taken) > high) break;
      // Each trailing byte adds six bits: E2 82 AC goes from 2 to 82 to 20AC.
      cp = (cp << 6) | (at(i + taken) & 0x3F);
      ++taken;
    }
    // The count includes the lead, so an ASCII byte, with no trail, is whole at 1.
    const bool whole = taken == trail + 1;
    out.code_points.push_back(whole ? cp : R);
    out.malformed |= !whole;
    i += taken;
  }
  return out;
}

TEST(Utf8Decoder, AgreesWithAPlainReadingOfTheStandardOnRandomBytes) {
  // A fixed seed gives the same inputs on each run. Plain remainders are used because the results
  // of the library's distributions may differ between implementations.
  std::mt19937 random(20261218);
  // Bytes drawn mostly from the interesting edges: leads, continuation limits and ASCII.
  const int pool[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1, 0xC2, 0xDF,
                      0xE0, 0xE1, 0xEC, 0xED, 0xEE, 0xEF, 0xF0, 0xF1, 0xF3, 0xF4, 0xF5, 0xFE, 0xFF};
  for (int round = 0; round < 20'000; ++round) {
    std::string input;
    const std::size_t length = random() % 12;
    for (std::size_t k = 0; k < length; ++k) {
      // One byte in four comes from the full range, so values outside the pool turn up too.
      input.push_back(static_cast<char>(random() % 4 == 0 ? random() % 256 : pool[random() % std::size(pool)]));
    }
    const Reference expected = reference_decode(input);
    ASSERT_EQ(decode_all(input), expected.code_points) << testing::PrintToString(input);
    ASSERT_EQ(is_valid_utf8(input), !expected.malformed) << testing::PrintToString(input);
  }
}

// A file read chunk by chunk: the validator sees growing prefixes cut anywhere, inside a sequence
// too, and must agree with the standard on the whole; long ASCII runs take the 16-byte path.
TEST(Utf8Validator, AgreesWithTheStandardWhateverTheCuts) {
  std::mt19937 random(20261219);
  const int pool[] = {0x41, 0x80, 0xBF, 0xC2, 0xDF, 0xE0, 0xA0, 0xE1, 0xED, 0x9F, 0xEF, 0xF0, 0x90, 0xF4, 0x8F, 0xC3, 0xA9};
  const std::string whole[] = {bytes({0xC3, 0xA9}), bytes({0xE2, 0x82, 0xAC}), bytes({0xE0, 0xA0, 0x80}),
                               bytes({0xED, 0x9F, 0xBF}), bytes({0xF0, 0x9F, 0x98, 0x80}), bytes({0xF4, 0x8F, 0xBF, 0xBF})};
  for (int round = 0; round < 20'000; ++round) {
    std::string input;
    const std::size_t pieces = random() % 6;
    for (std::size_t k = 0; k < pieces; ++k) {
      input.append(random() % 40, 'a');
      // Seven pieces in eight are well formed; with random bytes throughout, hardly any longer
      // input would be valid and the accepting side would go untested.
      if (random() % 8 != 0) {
        input += whole[random() % std::size(whole)];
        continue;
      }
      const std::size_t length = 1 + random() % 4;
      for (std::size_t b = 0; b < length; ++b) input.push_back(static_cast<char>(pool[random() % std::size(pool)]));
    }
    const bool valid = !reference_decode(input).malformed;
    ASSERT_EQ(is_valid_utf8(input), valid) << testing::PrintToString(input);
    Utf8Validator validator;
    // Each call passes the whole prefix so far, not just the new bytes. The first is empty, and
    // the last stops short of the full input, which leaves a remainder for finish to check.
    for (std::size_t end = 0; end < input.size(); end += 1 + random() % 7) validator.add(std::string_view(input).substr(0, end));
    ASSERT_EQ(validator.finish(input), valid) << testing::PrintToString(input);
  }
}

// A buffer read in parts side by side: each part is checked on its own and the cuts between parts are
// settled at the join. Parts of four or five bytes put a cut inside every kind of sequence, and each
// part is given its bytes in pieces as a read would.
TEST(Utf8PartValidator, AgreesWithTheWholeWhereverThePartsAreCut) {
  struct Case {
    const char* name;
    std::string sequence;
  };
  const std::vector<Case> cases = {
      {"two-byte", bytes({0xC3, 0xA9})},
      {"three-byte", bytes({0xE2, 0x82, 0xAC})},
      {"four-byte", bytes({0xF0, 0x9F, 0x98, 0x80})},
      {"highest four-byte", bytes({0xF4, 0x8F, 0xBF, 0xBF})},
      {"three continuation bytes", bytes({0x80, 0xBF, 0x80})},
      {"four continuation bytes", bytes({0x80, 0x80, 0x80, 0x80})},
      {"truncated four-byte", bytes({0xF0, 0x9F, 0x98})},
      {"overlong", bytes({0xE0, 0x9F, 0xBF})},
      {"encoded surrogate", bytes({0xED, 0xA0, 0x80})},
      {"above U+10FFFF", bytes({0xF4, 0x90, 0x80, 0x80})},
      {"lead before ASCII", bytes({0xE2, 0x82, 'a'})},
      {"FF byte", bytes({0xFF})},
  };
  // Cuts the input every part_bytes and gives each part its own validator, which sees that part as
  // prefixes growing by piece. Empty input yields no parts at all, and the join must accept that.
  auto parted = [](std::string_view input, std::size_t part_bytes, std::size_t piece) {
    // Entry k of both vectors describes the same part, so they must grow together.
    std::vector<std::size_t> starts;
    std::vector<Utf8PartValidator> parts;
    for (std::size_t at = 0; at < input.size(); at += part_bytes) {
      starts.push_back(at);
      parts.emplace_back();
      const std::string_view part = input.substr(at, part_bytes);
      // Clamping makes the last prefix the whole part, which is what ends the loop: a part of 5 in
      // pieces of 3 is given as 3, then 5 bytes.
      for (std::size_t end = std::min(piece, part.size());; end = std::min(end + piece, part.size())) {
        parts.back().add(part.substr(0, end));
        if (end == part.size()) break;
      }
    }
    // The join gets the input too, since a sequence lying across a cut is whole in neither part.
    return join_utf8_parts(input, starts, parts);
  };
  for (const Case& c : cases) {
    // The sequence twice, so that a cut falls inside it at every offset; once alone and once amid
    // ASCII long enough for the 16-byte path.
    for (const std::string& filler : {std::string(), std::string(40, 'a')}) {
      for (std::size_t shift = 0; shift < 6; ++shift) {
        const std::string input = std::string(shift, 'x') + c.sequence + filler + c.sequence + "yz" + filler;
        // With no part but the last under four bytes, a sequence can cross one cut at most.
        for (std::size_t part_bytes : {4, 5, 7, 16}) {
          for (std::size_t piece : {1, 3, 64}) {
            ASSERT_EQ(parted(input, part_bytes, piece), is_valid_utf8(input))
                << c.name << ", shift " << shift << ", parts of " << part_bytes << ", pieces of " << piece
                << (filler.empty() ? "" : ", amid ASCII");
          }
        }
      }
    }
  }
  // Inputs shorter than a part, or with a short last part.
  for (const std::string& input : {std::string(), bytes({0xC3}), bytes({0x80}), bytes({'a', 0xE2, 0x82, 0xAC, 0xC3})}) {
    // In the last input the first four bytes fill a part exactly, leaving a lone lead as the whole
    // of the second.
    EXPECT_EQ(parted(input, 4, 1), is_valid_utf8(input)) << testing::PrintToString(input);
  }
}

// Mostly well-formed text with a stray byte now and then, cut into random parts.
TEST(Utf8PartValidator, AgreesWithTheWholeOnRandomText) {
  std::mt19937 random(20261220);
  const int pool[] = {0x41, 0x80, 0xBF, 0xC2, 0xDF, 0xE0, 0xA0, 0xE1, 0xED, 0x9F, 0xEF, 0xF0, 0x90, 0xF4, 0x8F, 0xC3, 0xA9};
  const std::string whole[] = {bytes({0xC3, 0xA9}), bytes({0xE2, 0x82, 0xAC}), bytes({0xE0, 0xA0, 0x80}),
                               bytes({0xED, 0x9F, 0xBF}), bytes({0xF0, 0x9F, 0x98, 0x80}), bytes({0xF4, 0x8F, 0xBF, 0xBF})};
  for (int round = 0; round < 20'000; ++round) {
    std::string input;
    const std::size_t pieces = random() % 8;
    for (std::size_t k = 0; k < pieces; ++k) {
      input.append(random() % 20, 'a');
      // Nine pieces in ten are whole, so many inputs stay valid while their sequences still fall
      // across the cuts.
      if (random() % 10 != 0) {
        input += whole[random() % std::size(whole)];
        continue;
      }
      input.push_back(static_cast<char>(pool[random() % std::size(pool)]));
    }
    std::vector<std::size_t> starts;
    std::vector<Utf8PartValidator> parts;
    for (std::size_t at = 0; at < input.size();) {
      // Parts take 4 to 9 bytes; only the last may be shorter, when the input runs out.
      const std::size_t size = std::min<std::size_t>(4 + random() % 6, input.size() - at);
      starts.push_back(at);
      parts.emplace_back();
      parts.back().add(std::string_view(input).substr(at, size));
      at += size;
    }
    ASSERT_EQ(join_utf8_parts(input, starts, parts), is_valid_utf8(input)) << testing::PrintToString(input);
  }
}

}  // namespace
}  // namespace tw::text
