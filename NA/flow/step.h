// The steps of the run loop. Every screen that never returns to its caller
// (the menu, an activity, its next cycle, a confirmation) is a function that
// returns the step to run next; one loop (RunProgram, NA/run.h) runs them, so
// a session of any length runs in a bounded stack. A step never calls the next
// one. The one way out from deep inside a call is a transfer to another suite
// program (transfer_request.h).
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
