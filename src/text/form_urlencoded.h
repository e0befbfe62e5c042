// The application/x-www-form-urlencoded parser and serializer of the WHATWG URL Standard.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tw::text {

// Splits at "&" (empty pieces skipped), cuts each piece at its first "=", turns "+" into a space and
// percent-decodes; the bytes are read as UTF-8 with U+FFFD for each malformed sequence. A "%" not followed
// by two hexadecimal digits stays as written.
std::vector<std::pair<std::string, std::string>> parse_form_urlencoded(std::string_view input);

// Writes name=value pairs joined by "&": ASCII letters, digits and "*-._" unchanged, a space as "+",
// every other byte as "%" and two upper-case hexadecimal digits. A pair always gets its "=".
std::string serialize_form_urlencoded(const std::vector<std::pair<std::string, std::string>>& pairs);

// The decoding and encoding of one name or value, as the two functions above apply them.
std::string form_urldecode(std::string_view text);
void append_form_urlencoded(std::string& out, std::string_view text);

}  // namespace tw::text
