#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "command/dispatcher.h"
#include "common/result.h"
#include "store/document_registry.h"
#include "store/storage.h"

namespace tw::langnaming {

// Bytes of a document that naming reads, whatever the file's size.
inline constexpr std::size_t kFileNamingBytes = 8'192;

// `suggest_vellum_name` and `suggest_name_for_file`.
std::span<const Command> naming_commands();

// The first kFileNamingBytes bytes of a regular file decoded as UTF-8, each ill-formed sequence (a
// character cut at the end included) as one U+FFFD. What cannot be opened or read gives what was read
// so far, maybe nothing. The open never blocks: a FIFO or device is refused on the open descriptor.
std::string read_naming_text(const std::filesystem::path& path);

// Body of `suggest_name_for_file`: authorises a read of the window's grant, keeps a vellum inside the
// notes folder, then names the file from read_naming_text with language detection.
Result<std::string> suggest_name_for_document(const AppStorage& storage, DocumentRegistry& registry,
                                              const std::string& window_label, const std::string& document_id,
                                              std::uint64_t generation);

}  // namespace tw::langnaming
