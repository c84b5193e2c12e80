// The lower layers' state of one run for a test, fuzzer or benchmark that drives controls
// without a whole session: the session's own scope bundle, current while it lives.
#pragma once

#include "services/runscopes.h"

namespace penwick {

using TestMachine = RunScopes;

}  // namespace penwick
