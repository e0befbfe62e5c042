// File-name and path globs of the sidebar search, compiled for the linear-time engine.
#pragma once

#include <memory>
#include <string_view>

#include <re2/re2.h>

#include "common/result.h"

namespace tw::search {

// "*" is any run of characters and "?" any one character, path separators included; [abc], [a-z] and
// [!a] (or [^a]) are classes, {md,txt} alternatives; "\" is an ordinary character and, like "/", a
// path separator. The whole subject must match. Case-insensitive unless `case_sensitive`. Fails on a
// class or brace left open and on a class the engine refuses (a reversed range such as [z-a]).
Result<std::unique_ptr<RE2>> compile_glob(std::string_view glob, bool case_sensitive);

// Whether the whole of `subject` matches; "\" and "/" in it count as the same separator.
bool glob_matches(const RE2& glob, std::string_view subject);

}  // namespace tw::search
