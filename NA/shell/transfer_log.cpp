#include "NA/shell/transfer_log.h"

#include "NA/storage/control_record.h"
#include "platform/codepage/cp437.h"
#include "platform/recordmanager/change_history.h"
#include "platform/recordmanager/keyed_file_tools.h"
#include "platform/recordmanager/record_manager.h"

namespace {

// Every tag but the control record's is the address file's.
bool ControlFileFailed(const suite::SuiteContext& ctx) { return ctx.ErrorLocation == kControlRecordTag; }

}  // namespace

std::string TransferToStatusEntry(const suite::SuiteContext& ctx, std::string_view refusal) {
  const rm::ChangeAuthor station = rm::ThisStation("NA");
  const suite::Text& file = ControlFileFailed(ctx) ? ctx.ControlFileName : ctx.AddressFileName;
  // The context's texts are code page 437; the log, like the context file,
  // is read as UTF-8.
  std::string entry = "transfer from " + station.program + " to ST: tag " + cp437::ToUtf8(ctx.ErrorLocation) +
                      ", status " + std::to_string(ctx.FileStatus) + " (" +
                      std::string(rm::StatusMeaning(ctx.FileStatus)) + "), file \"" +
                      cp437::ToUtf8(rm::NameForPeople(file)) + "\", login " + station.login +
                      ", host " + station.host + ", reason: ";
  // A failure of the call's own checks, or a status a test injects, comes
  // with no words from a store. libpq's words for a name it cannot read may
  // quote its password.
  entry += refusal.empty() ? std::string("none given by the record manager")
                           : rm::WithoutPasswordsOf(file, std::string(refusal));
  return entry;
}

void LogTransferToStatus(const suite::SuiteContext& ctx, std::string_view recordManagerRefusal,
                         std::string_view controlFileRefusal, systemlog::SystemLog& log) {
  log.Error(TransferToStatusEntry(ctx, ControlFileFailed(ctx) ? controlFileRefusal : recordManagerRefusal));
}
