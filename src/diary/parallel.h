// Work on the records of one block shared out over a few threads, for codecs whose decoding
// costs far more than reading (authenticated decryption). Each index is handled exactly once;
// the call returns when all are done. Nothing here touches files or the screen.
#pragma once

#include <cstddef>
#include <functional>

namespace penwick {

// Calls work(i) for i in [0, count), on up to eight threads when count is large enough to be
// worth it, else on the calling thread. work must not throw and must touch only its own index.
// The threads beside the caller are made the first time they are wanted and kept, asleep
// between calls, for the rest of the run; a call made while another is under way, or from
// inside one, runs on its calling thread alone.
void ForEachIndex(size_t count, const std::function<void(size_t i)>& work);

}  // namespace penwick
