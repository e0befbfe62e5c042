// The CSV session commands of the table view.
#pragma once

#include <span>

#include "command/dispatcher.h"
#include "common/result.h"
#include "csv/mutation.h"

namespace tw::csv {

// Reads a `mutation` argument: {"type": one of the ten kebab-case tags, then that kind's fields in
// camelCase}; the cause of the invalid-argument error otherwise.
Result<CsvMutationRequest> read_mutation_request(const Json& value);

std::span<const Command> csv_commands();

}  // namespace tw::csv
