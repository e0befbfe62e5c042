/*
 * Maps a language id to its extension and namer. One Registry object owns the table, an index by
 * id and the fallback entry; it is built on the first call and then shared read-only by the lookup
 * functions. Callers receive references into it, not copies.
 */
#include "langnaming/registry.h"

#include <unordered_map>
#include <vector>

#include "langnaming/languages/code.h"
#include "langnaming/languages/pattern_languages.h"
#include "langnaming/languages/server_config.h"
#include "langnaming/languages/style_template.h"
#include "langnaming/markup.h"
#include "langnaming/prose.h"
#include "langnaming/sql.h"
#include "langnaming/structured.h"

namespace tw::langnaming {
namespace {

// Plain text, e-mails, prompts and every language without a row of its own.
constexpr KindedNamer kTextNamer = name_prose_with_kind;
constexpr FunctionNamer kProseNamer = name_prose;

// The id is matched exactly, and namer_registry shows the rows in this order. Entries such as
// name_csv are stored as function pointers, whereas swift_namer() and the like are called here and
// their result is stored.
std::vector<NamerEntry> build_rows() {
  return {
      {"csv", "csv", name_csv},
      {"json", "json", name_json},
      {"jsonl", "jsonl", name_jsonl},
      {"yaml", "yaml", name_yaml},
      {"toml", "toml", name_toml},
      {"xml", "xml", name_markup},
      {"html", "html", name_html},
      {"svelte", "svelte", name_markup},
      {"vue", "vue", name_markup},
      {"angular", "angular", name_markup},
      {"markdown", "md", name_markdown},
      {"javascript", "js", name_javascript},
      {"typescript", "ts", name_typescript},
      {"python", "py", name_python},
      {"rust", "rs", name_rust},
      {"java", "java", name_java},
      {"kotlin", "kt", name_kotlin},
      {"scala", "scala", name_scala},
      {"go", "go", name_go},
      {"c", "c", name_c},
      {"cpp", "cpp", name_cpp},
      {"csharp", "cs", name_csharp},
      {"swift", "swift", swift_namer()},
      {"objectivec", "m", objectivec_namer()},
      {"objectivecpp", "mm", objectivecpp_namer()},
      {"ruby", "rb", name_ruby},
      {"php", "php", name_php},
      {"dart", "dart", dart_namer()},
      {"shell", "sh", name_shell},
      {"cmd", "bat", name_cmd},
      {"dockerfile", "dockerfile", name_dockerfile},
      {"email", "txt", kProseNamer},
      {"sql", "sql", name_sql},
      {"css", "css", name_css},
      {"sass", "sass", name_sass_scss},
      {"scss", "scss", name_sass_scss},
      {"perl", "pl", name_perl},
      {"clojure", "clj", name_clojure},
      {"jinja", "j2", name_jinja},
      {"powershell", "ps1", name_powershell},
      {"prompt", "txt", kProseNamer},
      {"nginx", "conf", name_nginx},
      {"text", "txt", kProseNamer},
  };
}

// Member order matters: by_id is filled from rows, so rows must be declared first. The index holds
// pointers into rows, which must therefore not grow or be replaced afterwards, and the object must
// not be copied. If an id appears twice, emplace keeps the first row.
struct Registry {
  std::vector<NamerEntry> rows = build_rows();
  std::unordered_map<std::string_view, const NamerEntry*> by_id = [this] {
    std::unordered_map<std::string_view, const NamerEntry*> map;
    for (const NamerEntry& row : rows) map.emplace(row.id, &row);
    return map;
  }();
  NamerEntry fallback{"text", "txt", kProseNamer};
};

// A local static is initialised once even when several threads make the first call together.
const Registry& registry() {
  static const Registry instance;
  return instance;
}

}  // namespace

// An id that differs only in case, such as "Python", gets the fallback.
const NamerEntry& namer_for_language(std::string_view language) {
  const Registry& r = registry();
  auto it = r.by_id.find(language);
  return it == r.by_id.end() ? r.fallback : *it->second;
}

const NamerEntry& default_namer_entry() { return registry().fallback; }

std::span<const NamerEntry> namer_registry() { return registry().rows; }

// The "text" row's own namer would lose the kind, so callers that need the suffix use this
// instead.
NamedWithKind name_text_with_kind(std::string_view content) { return kTextNamer(content); }

}  // namespace tw::langnaming
