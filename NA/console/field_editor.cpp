#include "NA/console/field_editor.h"

// Being written.
void EditField(Console&, suite::SuiteContext&, const std::string&, int&) {}
