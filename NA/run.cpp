/*
 * Drives the program as a loop of steps. Startup gives the first step, RunStep dispatches each
 * Step to its function, and the loop ends only when a TransferRequested exception leaves some
 * step. A transfer to ST is first logged with the record manager's last refusal and the control
 * file's refusal.
 */
#include "NA/run.h"

#include "NA/maintenance/activities.h"
#include "NA/maintenance/address_form.h"
#include "NA/shell/main_menu.h"
#include "NA/shell/startup.h"
#include "NA/shell/transfer_log.h"
#include "NA/shell/wait_notice.h"
#include "NA/transfer/transfer_request.h"

Step RunStep(NaState& na, Step step) {
  switch (step) {
    case Step::MainMenu: return MainMenu(na.con, na.ctx, na.menu);
    case Step::AddActivity: return AddActivity(na);
    case Step::AddCycle: return AddCycle(na);
    case Step::ConfirmAdd: return ConfirmAdd(na);
    case Step::ModifyActivity: return ModifyActivity(na);
    case Step::ModifyCycle: return ModifyCycle(na);
    case Step::ConfirmModify: return ConfirmModify(na);
    case Step::InquiryActivity: return InquiryActivity(na);
    case Step::InquiryCycle: return InquiryCycle(na);
    case Step::DeleteActivity: return DeleteActivity(na);
    case Step::DeleteCycle: return DeleteCycle(na);
    case Step::ReturnToMenu: return ReturnToMenu(na);
  }
  // Reached only for a value outside the enumerators; the menu is then the next step.
  return Step::MainMenu;
}

std::string RunProgram(NaState& na) {
  // Held for the whole run, start-up included, until the transfer returns.
  WaitNoticesOnMessageLine notices(na.con, na.recordManager);
  try {
    Step step = Startup(na.con, na.ctx, na.recordManager, na.menu);
    for (;;) step = RunStep(na, step);
  } catch (const TransferRequested& transfer) {
    // With no record manager, an empty refusal is logged in its place.
    if (transfer.program == "ST")
      LogTransferToStatus(na.ctx, na.recordManager ? na.recordManager->LastRefusal() : "", na.controlFileRefusal,
                          *na.systemLog);
    return transfer.program;
  }
}
