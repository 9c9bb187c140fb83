// Reading the operator's answers from standard input for the line-oriented
// stand-ins.
#pragma once

#include <optional>
#include <string>

namespace demo {

// One line without its line end (a CR before it goes too); nothing at the end
// of input. It reads byte by byte, never ahead: what follows the line stays in
// standard input for the program that a transfer starts next.
std::optional<std::string> ReadLine();

// The text without blanks and tabs at both ends.
std::string Trim(const std::string& text);

}  // namespace demo
