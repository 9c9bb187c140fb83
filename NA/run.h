// The run loop: from start-up to the transfer that ends the program.
#pragma once

#include <string>

#include "NA/flow/step.h"
#include "NA/na_state.h"

// Runs one step and returns the next.
Step RunStep(NaState& na, Step step);

// Runs the program from start-up until it transfers, and returns the name of
// the suite program to start ("MN" or "ST"). The context in `na` is what that
// program must receive.
std::string RunProgram(NaState& na);
