// The cancel flag of each window's running file read: a window has at most one, the read it started last.
#pragma once

#include "command/latest_request.h"

namespace tw {

struct FileReadCancellations : LatestRequests {};

}  // namespace tw
