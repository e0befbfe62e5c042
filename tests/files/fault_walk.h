// Helpers for tests that walk a fault plan over the atomic writer's calls.
#pragma once

#include <cstring>
#include <string>

#include "files/fault_injection.h"

namespace tw::files::test {

// Disarms the plan even when a test fails half-way.
struct FaultPlanGuard {
  ~FaultPlanGuard() { disarm_fault_plan(); }
};

inline const char* kind_name(FaultCall call) {
  switch (call) {
    case FaultCall::kCreate: return "create";
    case FaultCall::kPermissions: return "permissions";
    case FaultCall::kWrite: return "write";
    case FaultCall::kSync: return "fsync";
    case FaultCall::kClose: return "close";
    case FaultCall::kMove: return "move";
    case FaultCall::kFolderSync: return "folder fsync";
  }
  return "?";
}

// The answer a write gives when `call` fails; empty where the write still succeeds.
inline std::string expected_message(FaultCall call, const std::string& move_prefix, int error) {
  const std::string text = std::strerror(error);
  switch (call) {
    case FaultCall::kCreate: return "Failed to create temp file: " + text;
    case FaultCall::kPermissions:
    case FaultCall::kWrite:
    case FaultCall::kSync:
    case FaultCall::kClose: return "Failed to write temp file: " + text;
    case FaultCall::kMove: return move_prefix + text;
    case FaultCall::kFolderSync: return "";  // the file has been moved already
  }
  return "?";
}

}  // namespace tw::files::test
