// Search of the open diary, and the wait in whole seconds that its notice uses.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Waits n seconds (0 or less: not at all), blocking; keys typed meanwhile stay in the buffer.
void WaitSeconds(int n);

// Record numbers of the entries whose heading or text field holds what, oldest first. The
// last entry's date and heading are left in loadedDate and loadedHeading.
std::vector<int32_t> FindMatches(const std::string& what, std::vector<std::string>& lines);
