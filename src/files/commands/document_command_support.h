// Pieces shared by the commands that act on one document through its handle: reading the handle and
// naming a failed blocking task the way each command reports it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "command/arguments.h"
#include "common/result.h"
#include "platform/bridge.h"

namespace tw::files {

struct DocumentHandle {
  std::string document_id;
  std::uint64_t generation = 0;
};

// `documentId` and `documentGeneration`, with the dispatcher's argument errors.
inline Result<DocumentHandle> read_document_handle(std::string_view command, const Request& req) {
  auto id = read_string_argument(command, "documentId", req);
  if (!id) return fail(id.error());
  auto generation = read_u64_argument(command, "documentGeneration", req);
  if (!generation) return fail(generation.error());
  return DocumentHandle{std::move(*id), *generation};
}

// The runtime reports a task that did not complete as "Failed to join <task>: <cause>"; commands that
// name such a failure their own way keep only the cause.
inline std::string task_failure(std::string_view prefix, const Error& error) {
  return std::string(prefix) + (error.is(ErrorKind::kTaskFailed) ? error.cause : error.message);
}

inline constexpr const char* kStoreUnavailable = "The document store is not available.";

}  // namespace tw::files
