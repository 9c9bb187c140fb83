#pragma once

#include <ctime>
#include <string>

namespace demo {

// A local date as the suite shows it at the top of every screen: MM-DD-YY.
std::string DateMmDdYy(std::time_t when);

// Today's, by the system's clock.
std::string TodayMmDdYy();

}  // namespace demo
