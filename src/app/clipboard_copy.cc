/*
 * Reads clipboard request headers and joins numbered chunks into one text, keeping at most one
 * unfinished copy per window under a mutex. Chunk 0 starts a copy, later chunks must follow in
 * order with the same copy id, and the final one hands the whole text to the caller and drops the
 * entry.
 */
#include "app/clipboard_copy.h"

#include <optional>

namespace tw {

// A header that is present but empty passes and gives an empty string.
Result<std::string> parse_clipboard_headers(const std::map<std::string, std::string>& headers, const std::string& name) {
  auto it = headers.find(name);  // the bridge stores header names in lower case
  if (it == headers.end()) return fail("Missing clipboard request header '" + name + "'.");
  for (unsigned char c : it->second)
    if ((c < 0x20 || c > 0x7E) && c != '\t') return fail("Invalid clipboard request header '" + name + "'.");
  return it->second;
}

bool clipboard_header_flag(const std::map<std::string, std::string>& headers, const std::string& name) {
  auto it = headers.find(name);
  return it != headers.end() && it->second == "1";
}

Result<std::optional<std::string>> ClipboardCopyRegistry::accept_chunk(const std::string& window,
                                                                       const std::string& copy_id, uint64_t index,
                                                                       std::string chunk, bool final) {
  if (chunk.size() > kMaxClipboardChunkBytes) return fail("Clipboard copy chunk exceeds the 8 MiB limit.");
  MutexLock lock(mu_);
  // Chunk 0 replaces whatever the window had pending, so a repeated chunk 0 restarts the copy from
  // nothing.
  if (index == 0) {
    PendingClipboardCopy fresh;
    fresh.copy_id = copy_id;
    fresh.bytes.reserve(chunk.size());
    copies_[window] = std::move(fresh);
  }
  auto it = copies_.find(window);
  if (it == copies_.end()) return fail("No active clipboard copy for this window.");
  PendingClipboardCopy& copy = it->second;
  if (copy.copy_id != copy_id) return fail("Clipboard copy was replaced by a newer request.");
  // A wrong index leaves the pending copy as it was, so the expected chunk can still follow.
  if (index != copy.next_index)
    return fail("Expected clipboard chunk " + std::to_string(copy.next_index) + ", received " + std::to_string(index) + ".");
  // 64 full chunks of 8 MiB reach the limit exactly; one more byte drops the whole copy.
  if (copy.bytes.size() + chunk.size() > kMaxClipboardCopyBytes) {
    copies_.erase(it);
    return fail("Clipboard copy exceeds the 512 MiB limit.");
  }
  copy.bytes += chunk;
  ++copy.next_index;
  if (!final) return std::optional<std::string>();
  // The bytes are moved out first because erasing the entry destroys what the reference points to.
  std::string whole = std::move(copy.bytes);
  copies_.erase(it);
  return std::optional<std::string>(std::move(whole));
}

// A late cancel with an older id leaves the newer copy alone.
void ClipboardCopyRegistry::cancel(const std::string& window, const std::string& copy_id) {
  MutexLock lock(mu_);
  auto it = copies_.find(window);
  if (it != copies_.end() && it->second.copy_id == copy_id) copies_.erase(it);
}

std::optional<uint64_t> ClipboardCopyRegistry::next_chunk_index(const std::string& window) {
  MutexLock lock(mu_);
  auto it = copies_.find(window);
  return it == copies_.end() ? std::nullopt : std::optional(it->second.next_index);
}

}  // namespace tw
