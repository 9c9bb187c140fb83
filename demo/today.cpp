#include "demo/today.h"

namespace demo {

std::string DateMmDdYy(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  char text[16];
  std::strftime(text, sizeof text, "%m-%d-%y", &local);
  return text;
}

std::string TodayMmDdYy() { return DateMmDdYy(std::time(nullptr)); }

}  // namespace demo
