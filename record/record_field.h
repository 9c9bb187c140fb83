// One fixed-width text field of a record of the suite: its name, where it
// begins (from 0) and how many bytes it takes.
#pragma once

struct RecordField {
  const char* name;
  int offset;
  int width;
};
