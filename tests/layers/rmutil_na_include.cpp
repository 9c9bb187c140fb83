// rmutil sits on the record manager and the suite's records, never on the
// program: nothing of NA may be visible to it, not even through a library it
// links.
#include "NA/storage/control_record.h"
