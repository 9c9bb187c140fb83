// The console sits below the address file: it must not see its header.
#include "NA/storage/address_file.h"
