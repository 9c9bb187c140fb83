// A random operator: chooses each key from what the screen shows, weighted
// towards the keys that screen takes, with now and then a key it does not.
#pragma once

#include <cstdint>
#include <random>

#include "platform/terminal/keys.h"
#include "platform/terminal/text_screen.h"

class RandomOperator {
 public:
  explicit RandomOperator(std::uint32_t seed) : rng_(seed) {}

  term::Key Next(const term::TextScreen& screen);

  // What the operator confirmed: ENTER at an add, modify or delete question.
  long adds = 0, modifies = 0, deletes = 0, lookups = 0;

 private:
  int Roll(int sides) { return std::uniform_int_distribution<int>(0, sides - 1)(rng_); }
  term::Key AnyKey();
  term::Key Text();
  term::Key CustomerNumber();

  std::mt19937 rng_;
};
