// The four activities of the main menu, each as steps of the run loop: entry,
// the cycle it repeats, and the confirmation that the field editor's ESC leads
// to. None returns to its caller; each returns the step that comes next.
#pragma once

#include "NA/flow/step.h"
#include "NA/na_state.h"

// Which of them a step shared by all four works for.
enum class Activity { Add, Modify, Inquiry, Delete };

Step AddActivity(NaState& na);
Step AddCycle(NaState& na);
Step ConfirmAdd(NaState& na);

Step ModifyActivity(NaState& na);
Step ModifyCycle(NaState& na);
Step ConfirmModify(NaState& na);

Step InquiryActivity(NaState& na);
Step InquiryCycle(NaState& na);

Step DeleteActivity(NaState& na);
Step DeleteCycle(NaState& na);
