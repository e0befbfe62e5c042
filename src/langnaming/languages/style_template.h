// Function namers of style sheets (CSS, Sass, SCSS), Jinja templates, Perl and Clojure.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tw::langnaming {

// Well-known sheets by kind, a header comment's name, else the first telling id, animation or class.
std::optional<std::string> name_css(std::string_view content);
// Sass and SCSS read like CSS.
std::optional<std::string> name_sass_scss(std::string_view content);
// Selector names too common to tell sheets apart ("app", "nav", "container", ...); exact.
bool is_generic_css_name(std::string_view name);

// The template it extends, its first macro or telling block, else its tags.
std::optional<std::string> name_jinja(std::string_view content);

// The POD NAME, else the best of subs, subtests, the package and used modules.
std::optional<std::string> name_perl(std::string_view content);

// The project, else the best of records, types, protocols, macros, tests, functions, the namespace
// and defs.
std::optional<std::string> name_clojure(std::string_view content);

std::span<const std::string_view> style_template_patterns();

}  // namespace tw::langnaming
