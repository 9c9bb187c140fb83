// A library that links the address file's library sees its header and the
// headers of the layers below it.
#include "NA/storage/address_file.h"
#include "platform/suite/suite_context.h"
