#pragma once

#include "command/latest_request.h"

namespace tw {

// Each window's running preview render: at most one, and a newer one cancels the older.
class MarkdownPreviewState : public LatestRequests {};

}  // namespace tw
