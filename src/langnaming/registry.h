// The namer registry: for each language id its default extension and the namer that proposes a raw
// name for a text of that language. Compiled in, built once on first use, read-only afterwards.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "langnaming/shared.h"

namespace tw::langnaming {

// A function namer sees at most the first 5,000 bytes of the text (cut on a character boundary, maybe
// empty) and returns a raw name (any text: the slug cleans it) or none. No side effects, no errors.
using FunctionNamer = std::optional<std::string> (*)(std::string_view content);

struct NamedWithKind {
  std::optional<std::string> name;
  NameKind kind = NameKind::kPlain;
};

// The prose namer's entry that also tells whether the text is an e-mail or a prompt.
using KindedNamer = NamedWithKind (*)(std::string_view content);

struct NamePattern {
  std::string_view regex;
  int group = 1;
  std::uint8_t score = 0;
};

// Patterns tried in order; names in `ignored` (exact, case-sensitive) are never proposed.
struct PatternNamer {
  std::span<const NamePattern> patterns;
  std::span<const std::string_view> ignored;
};

using NamerKind = std::variant<FunctionNamer, PatternNamer>;

struct NamerEntry {
  std::string_view id;
  std::string_view default_extension;  // without the dot
  NamerKind namer;
};

// The row whose id equals `language` byte for byte, else the default entry.
const NamerEntry& namer_for_language(std::string_view language);

// Id "text", extension "txt", the prose namer: what an id without a row gets.
const NamerEntry& default_namer_entry();

// Every row, in table order.
std::span<const NamerEntry> namer_registry();

// The prose namer with the kind it found; used for "text" and every language without a row.
NamedWithKind name_text_with_kind(std::string_view content);

}  // namespace tw::langnaming
