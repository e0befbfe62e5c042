#include "store/autosave_registry.h"

#include <algorithm>

namespace tw {
namespace fs = std::filesystem;

namespace {

// Runs `fn` on the window's entry under the lock; nothing when there is none.
template <class F>
void with_entry(AutosaveRegistry& registry, const std::string& window_label, F&& fn) {
  std::lock_guard lock(registry.mu);
  auto it = registry.entries.find(window_label);
  if (it != registry.entries.end()) fn(it->second);
}

void clear_request(AutosaveEntry& entry) {
  entry.saving = false;
  entry.request_id.reset();
  entry.request_sent_at.reset();
}

}  // namespace

std::pair<files::LineEnding, files::TextEncoding> autosave_entry_format(AutosaveRegistry& registry,
                                                                       const std::string& window_label) {
  std::pair format{files::LineEnding::kLf, files::TextEncoding::kUtf8};
  with_entry(registry, window_label, [&](AutosaveEntry& e) { format = {e.line_ending, e.encoding}; });
  return format;
}

bool autosave_eol_is_crlf(AutosaveRegistry& registry, const std::string& window_label) {
  return autosave_entry_format(registry, window_label).first == files::LineEnding::kCrlf;
}

namespace {

AutosaveEntry bound_entry(const fs::path& document_path, DocumentSource source, const std::string& language_hint,
                          const std::string& document_id, std::uint64_t document_generation,
                          files::LineEnding line_ending, files::TextEncoding encoding) {
  AutosaveEntry entry;
  entry.document_generation = document_generation;
  entry.document_path = document_path;
  entry.document_id = document_id;
  entry.language_hint = language_hint;
  entry.source = source;
  entry.line_ending = line_ending;
  entry.encoding = encoding;
  return entry;
}

}  // namespace

void insert_autosave_entry(AutosaveRegistry& registry, const std::string& window_label, const fs::path& document_path,
                           DocumentSource source, const std::string& language_hint, const std::string& document_id,
                           std::uint64_t document_generation, files::LineEnding line_ending,
                           files::TextEncoding encoding) {
  AutosaveEntry entry =
      bound_entry(document_path, source, language_hint, document_id, document_generation, line_ending, encoding);
  std::lock_guard lock(registry.mu);
  registry.entries.insert_or_assign(window_label, std::move(entry));
}

void insert_saved_autosave_entry(AutosaveRegistry& registry, const std::string& window_label,
                                 const fs::path& document_path, const std::string& language_hint,
                                 const std::string& document_id, std::uint64_t document_generation,
                                 files::LineEnding line_ending, files::TextEncoding encoding,
                                 std::uint64_t saved_generation) {
  AutosaveEntry entry = bound_entry(document_path, DocumentSource::kVellums, language_hint, document_id,
                                    document_generation, line_ending, encoding);
  entry.saved_generation = saved_generation;
  entry.edit_generation = saved_generation;
  entry.last_save_at = registry.clock->now();
  std::lock_guard lock(registry.mu);
  if (auto it = registry.entries.find(window_label); it != registry.entries.end()) {
    entry.edit_generation = std::max(saved_generation, it->second.edit_generation);
    entry.last_change_at = it->second.last_change_at;
  }
  registry.entries.insert_or_assign(window_label, std::move(entry));
}

void insert_written_autosave_entry(AutosaveRegistry& registry, const std::string& window_label,
                                   const fs::path& document_path, DocumentSource source,
                                   const std::string& document_id, std::uint64_t document_generation,
                                   files::LineEnding line_ending, files::TextEncoding encoding,
                                   std::uint64_t edit_at_start) {
  AutosaveEntry entry =
      bound_entry(document_path, source, "auto", document_id, document_generation, line_ending, encoding);
  entry.last_save_at = registry.clock->now();
  std::lock_guard lock(registry.mu);
  if (auto it = registry.entries.find(window_label);
      it != registry.entries.end() && it->second.document_id == document_id) {
    entry.edit_generation = it->second.edit_generation;
    entry.last_change_at = it->second.last_change_at;
  }
  entry.saved_generation = std::min(edit_at_start, entry.edit_generation);
  registry.entries.insert_or_assign(window_label, std::move(entry));
}

void remove_autosave_entry(AutosaveRegistry& registry, const std::string& window_label) {
  std::lock_guard lock(registry.mu);
  registry.entries.erase(window_label);
}

std::optional<AutosaveSnapshot> snapshot_autosave_entry(AutosaveRegistry& registry, const std::string& window_label) {
  std::optional<AutosaveSnapshot> out;
  with_entry(registry, window_label, [&](AutosaveEntry& e) {
    out = AutosaveSnapshot{e.document_generation, e.language_hint,   e.document_path,    e.document_id,
                           e.edit_generation,     e.saved_generation, e.line_ending,     e.encoding,
                           e.source,              e.dirty(),          e.csv_mode,        e.failed_generation,
                           e.failure_message,     e.had_csv_session};
  });
  return out;
}

std::optional<BegunSave> try_begin_save(AutosaveRegistry& registry, const std::string& window_label) {
  auto now = registry.clock->now();
  std::optional<BegunSave> begun;
  with_entry(registry, window_label, [&](AutosaveEntry& e) {
    if (e.source != DocumentSource::kVellums || !e.dirty() || (e.csv_mode && e.had_csv_session)) return;
    begun = BegunSave{e.request_sequence++, e.failure_serial};
    e.request_id = begun->request_id;
    e.request_sent_at = now;
    e.saving = true;
  });
  return begun;
}

void mark_autosave_saved(AutosaveRegistry& registry, const std::string& window_label, std::uint64_t generation) {
  auto now = registry.clock->now();
  with_entry(registry, window_label, [&](AutosaveEntry& e) {
    e.saved_generation = std::max(e.saved_generation, generation);
    e.last_save_at = now;
    clear_request(e);
    if (e.failed_generation && *e.failed_generation <= generation) {
      e.failed_generation.reset();
      e.failure_message.reset();
    }
  });
}

void mark_autosave_failed(AutosaveRegistry& registry, const std::string& window_label) {
  with_entry(registry, window_label, clear_request);
}

void note_autosave_change(AutosaveRegistry& registry, const std::string& window_label, std::uint64_t generation) {
  auto now = registry.clock->now();
  with_entry(registry, window_label, [&](AutosaveEntry& e) {
    e.edit_generation = std::max(e.edit_generation, generation);
    if (e.failed_generation && *e.failed_generation < generation) {
      e.failed_generation.reset();
      e.failure_message.reset();
    }
    e.last_change_at = now;
  });
}

void record_autosave_failure(AutosaveRegistry& registry, const std::string& window_label, std::uint64_t generation,
                             const std::string& message) {
  with_entry(registry, window_label, [&](AutosaveEntry& e) {
    e.failed_generation = generation;
    e.failure_message = message;
    ++e.failure_serial;
    clear_request(e);
  });
}

void bind_autosave_entry(AutosaveRegistry& registry, const std::string& window_label, const fs::path& path,
                         const std::string& document_id, std::uint64_t document_generation) {
  with_entry(registry, window_label, [&](AutosaveEntry& e) {
    e.document_path = path;
    e.document_id = document_id;
    e.document_generation = document_generation;
  });
}

void rebind_renamed_autosave_entry(AutosaveRegistry& registry, const std::string& window_label,
                                   const std::string& document_id, const fs::path& new_path,
                                   std::uint64_t new_generation) {
  with_entry(registry, window_label, [&](AutosaveEntry& e) {
    if (e.document_id != document_id) return;
    e.document_path = new_path;
    e.document_generation = new_generation;
  });
}

void remove_autosave_entry_for_document(AutosaveRegistry& registry, const std::string& window_label,
                                        const std::string& document_id) {
  std::lock_guard lock(registry.mu);
  auto it = registry.entries.find(window_label);
  if (it != registry.entries.end() && it->second.document_id == document_id) registry.entries.erase(it);
}

bool is_current_request(AutosaveRegistry& registry, const std::string& window_label, std::uint64_t request_id) {
  bool current = false;
  with_entry(registry, window_label, [&](AutosaveEntry& e) { current = e.request_id == request_id; });
  return current;
}

void emit_request_id_event(EventSink& events, const std::string& window_label, const std::string& event,
                           std::uint64_t request_id) {
  events.emit(event, Json{{"requestId", request_id}}, window_label);
}

}  // namespace tw
