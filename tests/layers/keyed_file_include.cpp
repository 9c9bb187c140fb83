// Must not build: the layer above the stores (an open keyed file, its loads
// and changes outside the call) is private to the record manager; a tool
// loads, copies and reads the history through keyed_file_tools.h.
#include "platform/recordmanager/keyed_file.h"
