#pragma once

#include <string>

namespace demo {

// Today's local date as the suite shows it at the top of every screen: MM-DD-YY.
std::string TodayMmDdYy();

}  // namespace demo
