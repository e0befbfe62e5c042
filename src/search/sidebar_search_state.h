// The sidebar search's shared object: each window's running search and its cancel flag.
#pragma once

#include "command/latest_request.h"

namespace tw {

struct SidebarSearchState : LatestRequests {};

}  // namespace tw
