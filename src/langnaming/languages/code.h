// Function namers of programming languages: declarations first, then the comments that describe a file.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "langnaming/shared.h"

namespace tw::langnaming {

// The first non-generic capture among the first three matches of each pattern, patterns in order.
std::optional<std::string> first_pattern_name(std::string_view content, std::span<const std::string_view> patterns);
// A capitalised tag such as <Button or <App/>.
bool has_jsx_tag(std::string_view content);

// A configuration's name, a React component, a CommonJS export, else the first telling declaration.
std::optional<std::string> name_javascript(std::string_view content);
std::optional<std::string> name_typescript(std::string_view content);
// Public names, classes and functions, imported modules, else the module docstring's first line.
std::optional<std::string> name_python(std::string_view content);

// Highest score first, ties in order of collection; the first name not in `skipped`. Generic names
// are not screened.
std::optional<std::string> top_scored_name(std::vector<NameCandidate>& candidates,
                                           std::span<const std::string_view> skipped);

// Exported types and functions, else the package doc comment.
std::optional<std::string> name_go(std::string_view content);
// An include guard, else the best struct, typedef, enum, union, function or #define.
std::optional<std::string> name_c(std::string_view content);
// An include guard, else the best class, enum, alias, function or namespace.
std::optional<std::string> name_cpp(std::string_view content);
// The best type, public method or namespace segment.
std::optional<std::string> name_csharp(std::string_view content);

// The text after every leading `c` (a view into `text`).
std::string_view trim_leading_char(std::string_view text, char32_t c);
// A describing header comment, else functions (labels for batch) and the variables set.
std::optional<std::string> name_shell(std::string_view content);
std::optional<std::string> name_cmd(std::string_view content);
// The help block's synopsis or description, else functions and variables.
std::optional<std::string> name_powershell(std::string_view content);

// Public items in order of weight, else the crate's inner doc comment.
std::optional<std::string> name_rust(std::string_view content);
// Types, the package and static imports, else public methods.
std::optional<std::string> name_java(std::string_view content);
// A Gradle script's description or project, plugin and task names, else Kotlin declarations.
std::optional<std::string> name_kotlin(std::string_view content);
// Classes, traits and objects, types, defs, the package.
std::optional<std::string> name_scala(std::string_view content);

// A gemspec, migration or Gemfile by its shape, else the best task, RSpec subject, route,
// class, method or module.
std::optional<std::string> name_ruby(std::string_view content);
// None for the gems every Gemfile lists (rake, bundler).
std::optional<std::string> filter_gem_name(std::string_view gem);
// The best class-like declaration, function or namespace segment.
std::optional<std::string> name_php(std::string_view content);

std::span<const std::string_view> web_python_patterns();
std::span<const std::string_view> ruby_php_patterns();
std::span<const std::string_view> rust_jvm_patterns();
std::span<const std::string_view> scripts_patterns();
std::span<const std::string_view> systems_patterns();

}  // namespace tw::langnaming
