// The ZIP code check: a ZIP of five characters is looked up by its first three
// digits in the zone table; a text of any other length has only its shape
// tested. Neither can refuse the code: the operator keeps it or edits it again.
#pragma once

#include "NA/maintenance/activities.h"
#include "NA/na_state.h"

// Looks the Zip of CurrentAddress up in the zone table; when its prefix is not
// on file, asks whether the operator wants to edit it again: true when so.
[[nodiscard]] bool CheckZip(NaState& na);

// The form's check of the text just entered as Zip. True: edit the ZIP field
// again; false: go on to the credit code.
bool ZipNeedsReedit(NaState& na, Activity variant);
