// Must not build: the stores' interface is private to the record manager,
// whose callers see only record_manager.h and keyed_file_tools.h.
#include "platform/recordmanager/backend.h"
