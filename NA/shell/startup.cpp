#include "NA/shell/startup.h"

#include <cstdint>
#include <span>
#include <string>

#include "NA/transfer/transfer_request.h"
#include "record_manager_call/record_manager_call.h"

void CountAddresses(suite::SuiteContext& ctx, rm::RecordManager* manager, MenuState& menu) {
  // The open's reads and the Stat as one read of the file.
  RecordManagerReadScope reads(manager);
  std::string key = ctx.AddressFileName;
  RecordManagerHandle count(manager, menu.CountPosition, menu.StatisticsBuffer, key);
  menu.CountPosition.fill(' ');

  ctx.FileStatus = count.Call(rm::kOpen);
  if (ctx.FileStatus != rm::kOk) FailToStatus(ctx, "NA3358");

  key = std::string(64, ' ');
  ctx.FileStatus = count.Call(rm::kStat);
  if (ctx.FileStatus != rm::kOk) FailToStatus(ctx, "NA3364");

  // The low 16 bits of the record count are the count the suite keeps, read
  // as a signed number.
  const rm::Statistics stat =
      rm::DecodeStat(std::span<const char>(menu.StatisticsBuffer).first(count.Delivered()));
  ctx.AddressCount = static_cast<std::int16_t>(static_cast<std::uint16_t>(stat.recordCount & 0xffff));

  ctx.FileStatus = count.Call(rm::kClose);
  if (ctx.FileStatus != rm::kOk) FailToStatus(ctx, "NA13677");
}

Step Startup(Console& con, suite::SuiteContext& ctx, rm::RecordManager* manager, MenuState& menu) {
  con.StartConsole();
  CountAddresses(ctx, manager, menu);
  if (ctx.PresetAddMode == 1 || ctx.PresetTempMode == 1) return Step::AddActivity;
  return Step::MainMenu;
}
