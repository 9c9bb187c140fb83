// The flow of control between screens.
//
// The menu starts an activity and is left behind; an activity goes back to the
// menu, on to its confirmation or to its next cycle, and never returns to its
// caller. Each such step is a function that returns the step to run next, and
// one loop runs them (see NA/run.h), so a session of any length runs in a
// bounded stack. A step that must leave from deep inside a call (the field
// editor's ESC, a transfer) throws, and the loop catches it.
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
