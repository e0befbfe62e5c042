// Test seam for the atomic writer: a process-wide plan that makes the Nth counted system call
// fail with a chosen errno, so tests can walk a failure over every step of one write. Unarmed,
// each step costs one relaxed atomic load.
#pragma once

#include <atomic>
#include <cerrno>
#include <optional>

namespace tw::files {

// The steps of a write that a plan can fail.
enum class FaultCall { kCreate, kPermissions, kWrite, kSync, kClose, kMove, kFolderSync };

struct FaultPlan {
  int nth = 1;                          // 1 = the first counted call after arming
  int error = EIO;                      // errno the call fails with
  std::optional<FaultCall> kind;        // counts only this kind; all kinds when empty
};

// Arms the plan (replacing any earlier one) and resets the counts.
void arm_fault_plan(const FaultPlan& plan);
void disarm_fault_plan();
// The kind of call the armed plan has failed, if it has.
std::optional<FaultCall> fault_plan_fired();

namespace detail {
extern std::atomic<bool> fault_plan_armed;
bool next_call_fails(FaultCall call, int& error);
}  // namespace detail

// True (with errno set) when the plan fails this call; the caller then acts as if the system had.
inline bool injected_fault(FaultCall call) {
  if (!detail::fault_plan_armed.load(std::memory_order_relaxed)) return false;
  int error = 0;
  if (!detail::next_call_fails(call, error)) return false;
  errno = error;
  return true;
}

}  // namespace tw::files
