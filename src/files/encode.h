// Turning the editor's text (UTF-8, LF line breaks) into the bytes of a document's format.
#pragma once

#include <string>
#include <string_view>

#include "common/result.h"
#include "files/text_format.h"

namespace tw::files {

// With crlf every LF becomes CR LF, also one already preceded by CR (CR LF becomes CR CR LF).
std::string apply_line_ending(std::string_view text, LineEnding line_ending);

// The bytes of `text` in `encoding`, with the BOM of "utf-8-bom", "utf-16le" and "utf-16be".
// Windows-1252 refuses the first character it cannot hold, U+0080-U+009F included.
// REQUIRES: `text` is UTF-8; a malformed byte would be taken as U+FFFD.
Result<std::string> encode_text_as(std::string_view text, TextEncoding encoding);

// apply_line_ending followed by encode_text_as, without the intermediate copy where none is needed.
Result<std::string> encode_document_text(std::string_view text, LineEnding line_ending, TextEncoding encoding);

}  // namespace tw::files
