// The storage sits below the shell: the transfer it throws comes from
// beneath both, and the shell's headers are not found from it.
#include "NA/shell/transfers.h"
