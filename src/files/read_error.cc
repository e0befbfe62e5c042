/*
 * Turns a failed document read into JSON with a fixed key order; a set encoding choice, not an
 * empty message, decides which of the two shapes comes out.
 */
#include "files/read_error.h"

namespace tw::files {

nlohmann::ordered_json read_file_error_to_json(const ReadFileError& error) {
  nlohmann::ordered_json out;
  if (error.choice) {
    out["kind"] = "encodingChoiceRequired";
    out["suggestedEncoding"] = std::string(encoding_name(error.choice->suggested_encoding));
    out["reason"] = std::string(encoding_choice_reason_name(error.choice->reason));
  } else {
    out["kind"] = "error";
    out["message"] = error.message;
  }
  return out;
}

}  // namespace tw::files
