// rmutil check: a read-only audit of an address file. It reads the file once
// in customer-number order through the record manager, as the program does,
// and writes each finding as it meets it; what it keeps per record is the
// entry of the likely-duplicate table (check_duplicates.h).
#include <cstdint>
#include <optional>

#include "platform/recordmanager/file_definition.h"
#include "platform/suite/context_file.h"
#include "record/address_record.h"
#include "record/control_record_layout.h"
#include "tools/rmutil/check_counts.h"
#include "tools/rmutil/check_duplicates.h"
#include "tools/rmutil/check_report.h"
#include "tools/rmutil/check_rules.h"
#include "tools/rmutil/check_schema.h"
#include "tools/rmutil/commands.h"
#include "tools/rmutil/failure.h"
#include "tools/rmutil/progress.h"
#include "tools/rmutil/record_reader.h"

namespace rmutil {
namespace {

// The suite keeps AddressCount in 16 bits, read as a signed number, in the
// context and in the control record alike: above 32,767 records the count
// that matches the file is negative, so it is the record count's low 16 bits
// that a kept count must equal.
long SuiteCount(long records) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(records & 0xffff)); }

std::string CountProblem(const std::string& whose, long counted, long records) {
  std::string problem = whose + " counts " + std::to_string(counted) + ", the file holds " + std::to_string(records) + " records";
  if (SuiteCount(records) != records) problem += " (" + std::to_string(SuiteCount(records)) + " in the suite's 16-bit count)";
  return problem;
}

}  // namespace

int Check(const CommandLine& line) {
  // The context and the control file first: when one cannot be read, nothing
  // has been written yet.
  std::optional<suite::SuiteContext> context;
  CheckSettings settings;
  if (line.context) {
    std::string error;
    context = suite::ReadContextFile(*line.context, error);
    if (!context) throw Failure(error);
    settings.zones = &context->ZoneTable;
    settings.tempAddressCount = context->TempAddressCount;
  }
  std::optional<std::string> controlCount;
  if (line.control) controlCount = ControlAddressCountText(*line.control);

  // A server's file refused for what its schema holds has no records to
  // read: what was found there is the report.
  if (const std::vector<std::string> problems = RefusedSchemaProblems(line.file); !problems.empty()) {
    CheckReport report(line.file, line.csv);
    for (const std::string& problem : problems) report.Add("", {"Schema", problem});
    report.Finish(0);
    return kCheckFindings;
  }

  RecordReader reader(line.file, Reader(line));
  if (reader.Definition() != AddressFileDefinition())
    throw Failure(line.file + ": not an address file (" + AddressFileShape() + ")");

  CheckReport report(line.file, line.csv);
  DuplicateFinder duplicates(reader.RecordCount());
  std::vector<Finding> findings;
  Progress progress("check", "records", true);
  progress.SetTotal(reader.RecordCount());
  long records = 0;
  for (bool more = reader.First(0); more; more = reader.Next(0)) {
    const std::string_view record = reader.Record();
    const std::string_view custNo = record.substr(0, 6);
    ++records;
    findings.clear();
    CheckAddress(record, settings, findings);
    if (const std::optional<std::string> first = duplicates.FirstWithSame(record))
      findings.push_back({"Name/Address1/Zip", "likely a duplicate of [" + Printable(*first) +
                                                   "]: the same name, first address line and ZIP code"});
    for (const Finding& f : findings) report.Add(custNo, f);
    progress.Advance();
  }
  progress.Finish();

  CheckSchema(line.file, report);
  if (controlCount) {
    const std::optional<long> value = DecimalValue(*controlCount);
    if (!value)
      report.Add("", {"AddressCount", "record 3 of the control file holds no number: " + Shown(*controlCount)});
    else if (*value != SuiteCount(records))
      report.Add("", {"AddressCount", CountProblem("record 3 of the control file", *value, records)});
  }
  if (context && context->AddressCount != SuiteCount(records))
    report.Add("", {"AddressCount", CountProblem("the context", context->AddressCount, records)});

  report.Finish(records);
  return report.Findings() == 0 ? kCheckClean : kCheckFindings;
}

}  // namespace rmutil
