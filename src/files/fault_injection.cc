/*
 * Keeps one process-wide plan under a mutex and decides which counted call fails; a plan fires
 * once and stays spent until armed again.
 */
#include "files/fault_injection.h"

#include <cerrno>
#include <mutex>

namespace tw::files {

namespace {

std::mutex plan_mu;
FaultPlan plan;       // guarded by plan_mu
int counted = 0;      // guarded by plan_mu
std::optional<FaultCall> fired;  // guarded by plan_mu

}  // namespace

namespace detail {

std::atomic<bool> fault_plan_armed{false};

bool next_call_fails(FaultCall call, int& error) {
  std::lock_guard lock(plan_mu);
  // Checked again under the lock, since the plan may be disarmed after the caller's unlocked load.
  if (!fault_plan_armed.load(std::memory_order_relaxed) || fired) return false;
  if (plan.kind && *plan.kind != call) return false;
  // Other kinds have returned above: with kWrite and nth 2, the second write fails.
  if (++counted != plan.nth) return false;
  fired = call;
  error = plan.error;
  return true;
}

}  // namespace detail

void arm_fault_plan(const FaultPlan& next) {
  std::lock_guard lock(plan_mu);
  plan = next;
  counted = 0;
  fired.reset();
  detail::fault_plan_armed.store(true, std::memory_order_relaxed);
}

void disarm_fault_plan() {
  std::lock_guard lock(plan_mu);
  detail::fault_plan_armed.store(false, std::memory_order_relaxed);
}

std::optional<FaultCall> fault_plan_fired() {
  std::lock_guard lock(plan_mu);
  return fired;
}

}  // namespace tw::files
