#include "demo/today.h"

#include <ctime>

namespace demo {

std::string TodayMmDdYy() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[16];
  std::strftime(text, sizeof text, "%m-%d-%y", &local);
  return text;
}

}  // namespace demo
