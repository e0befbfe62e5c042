#include "platform/navigation.h"

#include <cctype>
#include <string>

namespace tw {

bool allow_navigation(std::string_view url) {
  // scheme ":" "//" authority [path...]; the scheme is case-insensitive as in any URL parser.
  size_t colon = url.find(':');
  if (colon == std::string_view::npos) return false;
  std::string scheme(url.substr(0, colon));
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (scheme != kPageScheme) return false;
  std::string_view rest = url.substr(colon + 1);
  if (rest.substr(0, 2) != "//") return false;
  rest.remove_prefix(2);
  size_t end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, end);
  // Credentials or a port make it another origin.
  if (authority.find('@') != std::string_view::npos) return false;
  if (authority.find(':') != std::string_view::npos) return false;
  return authority == kPageHost;
}

}  // namespace tw
