// The Open and "Save As" dialogs: the user's choice becomes a grant for the calling window.
#pragma once

#include <optional>
#include <span>

#include "command/dispatcher.h"
#include "store/document_registry.h"

namespace tw::files {

// `pick_document` and `pick_save_document`.
std::span<const Command> document_dialog_commands();

// JSON null without a document, else its descriptor.
Json serialize_optional_descriptor(const std::optional<DocumentDescriptor>& descriptor);

}  // namespace tw::files
