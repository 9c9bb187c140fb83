// What start-up and the main menu keep.
#pragma once

#include <array>

#include "platform/recordmanager/record_manager.h"
#include "record/address_record.h"

struct MenuState {
  // The item on which the marker stands, 1 to 4; 1 each time the menu is drawn.
  int MenuChoice = 1;
  // The position block and data buffer of CountAddresses alone.
  std::array<char, rm::kPositionBlockSize> CountPosition{};
  std::array<char, kShippingAddressLength> StatisticsBuffer{};
};
