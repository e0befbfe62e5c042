// The error of a document read: a message, or an encoding the user has to confirm.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "common/result.h"
#include "files/text_format.h"

namespace tw::files {

struct EncodingChoice {
  TextEncoding suggested_encoding;
  EncodingChoiceReason reason;
};

struct ReadFileError {
  // Implicit so that tw::fail("...") and a failed Result<T> convert into a Result<T, ReadFileError>.
  ReadFileError(std::string text) : message(std::move(text)) {}
  ReadFileError(Error e) : message(std::move(e.message)), error_kind(e.kind) {}
  ReadFileError(EncodingChoice c) : choice(c) {}

  bool is_encoding_choice() const { return choice.has_value(); }

  std::string message;                  // empty for an encoding choice
  ErrorKind error_kind = ErrorKind::kGeneral;
  std::optional<EncodingChoice> choice;
};

// {"kind": "error", "message": ...} or
// {"kind": "encodingChoiceRequired", "suggestedEncoding": ..., "reason": ...}, keys in that order.
nlohmann::ordered_json read_file_error_to_json(const ReadFileError& error);

}  // namespace tw::files
