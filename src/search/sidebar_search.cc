#include "search/sidebar_search.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <unordered_map>
#include <unordered_set>

#include "common/time.h"
#include "search/content_search.h"
#include "search/fragments.h"
#include "search/glob.h"
#include "search/text_reader.h"
#include "search/walk.h"
#include "store/document_registry.h"
#include "store/notes_root.h"
#include "store/paths.h"
#include "store/tracked_files.h"

namespace tw::search {

namespace {

namespace fs = std::filesystem;

using TrackedRows = std::unordered_map<std::string, TrackedFile>;

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The file name as the path's last component, read as text: every candidate needs it, and a
// filesystem path object parses the whole path into components first.
std::string_view file_name_part(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string last_component_text(const std::string& path) {
  const std::string_view name = file_name_part(path);
  return lossy_utf8(name.empty() ? std::string_view(path) : name);
}

// After the name's last dot, as a filesystem path's extension has it: none for "." and "..", a name
// that starts with its only dot, or a dot at the end.
std::optional<std::string> extension_of(const std::string& path) {
  const std::string_view name = file_name_part(path);
  if (name == "." || name == "..") return std::nullopt;
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return std::nullopt;
  return lossy_utf8(name.substr(dot + 1));
}

// Which tracked rows become candidates besides the walked files: every row under "unified", the rows
// of the scope's own source under "vellums" and "local" (so a hidden or ignored file still matches by
// name there), none for any other text.
bool row_joins_scope(const TrackedFile& row, std::string_view filter_mode) {
  if (filter_mode == "unified") return true;
  return (filter_mode == "vellums" || filter_mode == "local") && row.source == filter_mode;
}

// The path a candidate shows: its row's, else the one its key stands for.
Result<std::string> candidate_path(const std::string& key, const TrackedFile* row) {
  if (row) return row->path;
  return candidate_path_from_key(key);
}

// Takes the file's hits out of `hits`.
// `opened`: what the content search's open file told of it, if it opened it.
Result<SearchCandidate> build_candidate(const std::string& key, const TrackedRows& rows, ContentHits& hits,
                                        const std::optional<SearchFileMetadata>& opened) {
  SearchCandidate candidate;
  auto row_it = rows.find(key);
  const TrackedFile* row = row_it == rows.end() ? nullptr : &row_it->second;
  auto path = candidate_path(key, row);
  if (!path) return fail(path.error());
  candidate.path = std::move(path).value();
  struct stat st {};
  if (opened) {
    st.st_size = static_cast<off_t>(opened->size_bytes);
    st.st_mtim = opened->modified;
  }
  const bool has_metadata = opened || ::stat(candidate.path.c_str(), &st) == 0;
  candidate.file_name = last_component_text(candidate.path);
  candidate.extension = extension_of(candidate.path);
  if (auto hit = hits.find(key); hit != hits.end()) {
    candidate.kept_lines = std::move(hit->second.kept_lines);
    candidate.term_counts = std::move(hit->second.term_counts);
    candidate.document_frequencies = std::move(hit->second.document_frequencies);
    candidate.match_count = hit->second.match_count;
  }
  if (has_metadata) {
    candidate.size_bytes = static_cast<std::uint64_t>(st.st_size);
  } else if (row && row->size_bytes && *row->size_bytes >= 0) {
    candidate.size_bytes = static_cast<std::uint64_t>(*row->size_bytes);
  }
  std::optional<std::int64_t> disk_time = has_metadata ? file_time_millis(st.st_mtim) : std::nullopt;
  candidate.file_modified_disk_at = disk_time ? disk_time : (row ? row->file_modified_disk_at : std::nullopt);
  if (row) candidate.file_modified_app_at = row->file_modified_app_at;
  candidate.source = row ? row->source : "vellums";
  if (candidate.size_bytes) {
    candidate.document_length = static_cast<float>(std::max<std::uint64_t>(*candidate.size_bytes, 1));
  }
  return candidate;
}

// Ranking needs only the counts, so the content search kept no lines; the files that made the answer
// are searched again for theirs (a file changed since shows its lines and count of now).
Status keep_result_lines(std::vector<SearchResult>& results, const std::vector<std::string>& keys,
                         const std::vector<fs::path>& searched_files, const SearchQuery& query,
                         const std::atomic<bool>& cancel) {
  if (query.is_glob) return {};
  std::vector<std::string> result_keys(results.size());
  std::unordered_set<std::string_view> wanted;
  for (std::size_t r = 0; r < results.size(); ++r) {
    if (results[r].match_count == 0) continue;
    if (auto key = tracked_path_key(results[r].path)) wanted.insert(result_keys[r] = std::move(*key));
  }
  std::vector<fs::path> files;
  for (std::size_t i = 0; i < searched_files.size() && files.size() < wanted.size(); ++i) {
    if (wanted.contains(keys[i])) files.push_back(searched_files[i]);
  }
  if (files.empty()) return {};
  auto again = search_file_content(files, query, cancel);
  if (!again) return fail(again.error());
  for (std::size_t r = 0; r < results.size(); ++r) {
    if (result_keys[r].empty()) continue;
    auto hit = again->find(result_keys[r]);
    if (hit == again->end()) continue;
    results[r].match_count = hit->second.match_count;
    for (const LineSnippet& line : hit->second.kept_lines) {
      if (auto matched = build_matched_line(line, query)) results[r].matched_lines.push_back(std::move(*matched));
    }
  }
  return {};
}

}  // namespace

std::uint64_t effective_search_limit(std::optional<std::uint64_t> limit) {
  if (!limit) return kDefaultSearchLimit;
  if (*limit == 0) return 1;
  return std::min(*limit, kMaxSearchLimit);
}

Result<std::string> candidate_path_from_key(const std::string& key) {
  if (key.starts_with('/')) return key;
  if (key.size() >= 3 && key[1] == ':' && key[2] == '/') {
    std::string path = key;
    if (is_ascii_letter(path[0]) && path[0] >= 'a') path[0] = static_cast<char>(path[0] - 'a' + 'A');
    return path;
  }
  return fail("Failed to resolve search result path: " + key);
}

Result<std::vector<SearchResult>> run_sidebar_search(const AppStorage& storage, const SidebarSearchRequest& request,
                                                     const std::atomic<bool>& cancel) {
  const SearchQuery query = analyze_search_query(request.query, request.options);
  if (query.terms.empty()) return std::vector<SearchResult>{};

  auto listed = list_tracked_files(storage);
  if (!listed) return fail(listed.error());
  TrackedRows rows;
  std::vector<std::string> row_keys;
  for (const TrackedFile& row : *listed) {
    auto key = tracked_path_key(row.path);
    if (!key) return fail(key.error());
    row_keys.push_back(*key);
    rows.insert_or_assign(*key, row);
  }

  const ScopeSelection selection = scope_for_filter_mode(request.filter_mode);
  SearchScope scope;
  if (selection.notes_folder) {
    auto notes = effective_notes_root(storage);
    if (!notes) return fail(notes.error());
    std::error_code ec;
    if (fs::exists(notes->path, ec)) scope.notes_root = notes->path;
  }
  if (selection.local_files) {
    for (const TrackedFile& row : *listed) {
      if (row.source == "local") scope.local_files.emplace_back(row.path);
    }
  }

  auto walked = walk_search_root(scope, cancel);
  if (!walked) return fail(walked.error());

  // A local file inside the notes folder is walked twice; its content is searched once.
  std::vector<std::string> keys;
  std::vector<fs::path> searched_files;
  keys.reserve(walked->size() + listed->size());  // `seen` views the keys in place
  searched_files.reserve(walked->size());
  std::unordered_set<std::string_view> seen;
  seen.reserve(keys.capacity());
  for (fs::path& path : *walked) {
    auto key = tracked_path_key(path);
    if (!key) return fail(key.error());
    if (seen.contains(*key)) continue;
    seen.insert(keys.emplace_back(std::move(*key)));
    searched_files.push_back(std::move(path));
  }
  for (std::size_t i = 0; i < listed->size(); ++i) {
    if (row_joins_scope((*listed)[i], request.filter_mode) && !seen.contains(row_keys[i])) {
      seen.insert(keys.emplace_back(row_keys[i]));
    }
  }
  if (keys.empty()) return std::vector<SearchResult>{};

  ContentHits hits;
  std::vector<std::optional<SearchFileMetadata>> metadata;
  if (!query.is_glob) {
    auto searched = search_keyed_file_content(searched_files, keys, query, cancel, metadata, LineKeeping::kCountOnly);
    if (!searched) return fail(searched.error());
    hits.swap(*searched);
  }

  // By name only, a file whose name and path the glob misses scores nothing: it needs no look at its
  // metadata, nor a place among the candidates.
  std::unique_ptr<RE2> name_glob;
  if (query.is_glob) {
    auto compiled = compile_glob(query.raw, query.case_sensitive);
    if (!compiled) return std::vector<SearchResult>{};
    name_glob = std::move(compiled).value();
  }
  SearchCandidates candidates;
  candidates.reserve(name_glob ? 0 : keys.size());
  metadata.resize(keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const std::string& key = keys[i];
    if (name_glob) {
      auto row = rows.find(key);
      auto path = candidate_path(key, row == rows.end() ? nullptr : &row->second);
      if (!path) return fail(path.error());
      if (!glob_matches(*name_glob, last_component_text(*path)) && !glob_matches(*name_glob, *path)) continue;
    }
    auto candidate = build_candidate(key, rows, hits, metadata[i]);
    if (!candidate) return fail(candidate.error());
    candidates.emplace(key, std::move(candidate).value());
  }

  RankingContext context{query, candidates.size(), average_document_length(candidates)};
  std::vector<SearchResult> results = rank_search_candidates(candidates, context, request.limit);
  if (Status s = keep_result_lines(results, keys, searched_files, query, cancel); !s) return fail(s.error());
  return results;
}

std::vector<SearchResult> grant_search_results(const AppStorage& storage, DocumentRegistry& registry,
                                               const std::string& window, std::vector<SearchResult> results) {
  std::vector<SearchResult> granted;
  granted.reserve(results.size());
  // The folder's setting is read once, not once a result.
  const Result<std::filesystem::path> notes_root = ensure_notes_root_dir(storage, false);
  for (SearchResult& result : results) {
    auto classified = classify_document_path(notes_root, result.path);
    if (!classified || document_source_name(classified->source) != result.source) continue;
    auto grant = issue_document_grant(registry, window, classified->canonical_path, classified->source,
                                      permissions_for_source(classified->source));
    if (!grant) continue;
    result.document_id = grant->document_id;
    result.document_generation = grant->generation;
    granted.push_back(std::move(result));
  }
  return granted;
}

}  // namespace tw::search
