// Saving a window's text: the page's answer to a content request, the flush before the window shows
// another document, and the close flush. Each waits for the save lock of the entry's current binding
// and checks the entry again once it holds it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/result.h"
#include "platform/app.h"
#include "platform/task.h"

namespace tw {

inline constexpr const char* kNoEntryMessage = "No autosave document registered for this window.";
inline constexpr const char* kNoAuthorizationMessage = "The autosave document has no authorization.";
inline constexpr const char* kCloseTimeoutMessage =
    "Tarnwick could not finish saving this vellum. The window was kept open.";

// `autosave_submit_content`: null when saved or not wanted, else the message (recorded on the entry).
Task<Status> submit_autosave_content(App& app, std::string window_label, std::uint64_t request_id,
                                     std::uint64_t generation, std::string content);

// `autosave_flush_before_switch`: on success the window's entry is gone; a failure leaves it as it was.
Task<Status> flush_before_switch(App& app, std::string window_label, std::string content, std::uint64_t generation);

// Success when the window's edits are on disk, or there is nothing to save; the entry stays.
Task<Status> close_flush(App& app, std::string window_label);

// `prepare_close`: the close flush, then the entry is removed and the window destroyed.
Task<Status> prepare_close(App& app, std::string window_label);

}  // namespace tw
