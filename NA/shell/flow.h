// The flow of control between screens.
//
// The menu starts an activity and is left behind; an activity goes back to the
// menu, on to its confirmation or to its next cycle, and never returns to its
// caller. Each such step is a function that returns the step to run next, and
// one loop runs them (see NA/run.h), so a session of any length runs in a
// bounded stack. A step never calls the next one; every way on from a step is
// a return in that step. The one thing that leaves from deep inside a call is a
// transfer to another program, which ends the program (see transfers.h).
#pragma once

enum class Step {
  MainMenu,
  AddActivity,
  AddCycle,
  ConfirmAdd,
  ModifyActivity,
  ModifyCycle,
  ConfirmModify,
  InquiryActivity,
  InquiryCycle,
  DeleteActivity,
  DeleteCycle,
  ReturnToMenu,
};
