// RecordManagerCall: the program's one way into the record manager.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/recordmanager/record_manager.h"

// Passes the call to `manager`. The call itself answers 20 when no record
// manager is present (a null `manager`) and 23 when the position block is
// shorter than 128 bytes, without reaching the record manager.
void RecordManagerCall(rm::RecordManager* manager, std::int16_t& operation, std::int16_t& status,
                       std::span<char> positionBlock, std::span<char> data, std::int16_t& dataLength,
                       std::string& keyBuffer, std::int16_t& keyNumber);
