#include "platform/recordmanager/file_definition.h"
#include "record/address_record.h"
#include "tools/rmutil/address_csv.h"
#include "tools/rmutil/bulk_load.h"
#include "tools/rmutil/commands.h"
#include "tools/rmutil/csv_reader.h"
#include "tools/rmutil/csv_writer.h"
#include "tools/rmutil/failure.h"
#include "tools/rmutil/faulty_lines.h"
#include "tools/rmutil/input_file.h"
#include "tools/rmutil/output.h"
#include "tools/rmutil/printable.h"
#include "tools/rmutil/progress.h"
#include "tools/rmutil/record_reader.h"

namespace rmutil {
namespace {

void RequireAddressFile(const std::string& file, const rm::FileDefinition& definition) {
  if (definition != AddressFileDefinition())
    throw Failure(file + ": not an address file (" + AddressFileShape() + ")");
}

std::string TrimmedCustNo(const std::string& record) {
  const auto begin = record.find_first_not_of(' ');
  const auto end = record.find_last_not_of(' ', 5);
  return begin > 5 ? "" : record.substr(begin, end - begin + 1);
}

}  // namespace

void ImportCsv(const CommandLine& line) {
  InputFile input(line.input);
  BulkLoad load(line.file, Author(line));
  RequireAddressFile(line.file, load.Definition());
  const auto where = [&](long number) { return line.file + ": " + input.Name() + ", line " + std::to_string(number) + ": "; };

  const LetterCase letters = line.keepCase ? LetterCase::kAsGiven : LetterCase::kCapitals;
  const std::vector<std::string> header = AddressHeader();
  CsvReader reader(input.get(), header.size());
  Progress progress("import-csv", "records");
  progress.SetInput(input.get());
  CsvRow row;
  std::string record;
  // Every faulty line is told, and nothing is imported when there is one.
  // The records go on into the load after a fault, so that a later duplicate
  // is found too; a store that gives up its load at the first duplicate (a
  // server's) ends the inserts there, and the lines after it are checked
  // against the field rules only.
  FaultyLines faults(line.file + ": " + input.Name());
  bool duplicateRefused = false;
  long insertsEndedAt = 0;
  try {
    if (!reader.Next(row)) throw Failure(input.Name() + ": no header line; the file is empty");
    if (row.fields != header)
      throw Failure(where(row.line) + "the header must be CustNo,Name,AbbrevName,Address1,Address2,City,State,Zip,CreditCode");
    while (reader.Next(row)) {
      if (!row.overBound.empty()) {
        faults.Add(where(row.line) + row.overBound);
        continue;
      }
      if (const std::string problem = AddressFromCsv(row.fields, record, letters); !problem.empty()) {
        faults.Add(where(row.line) + problem);
        continue;
      }
      if (insertsEndedAt != 0) continue;
      const int st = load.Insert(record);
      if (st == rm::kDuplicateKey) {
        faults.Add(where(row.line) + "duplicate customer number " + Printable(TrimmedCustNo(record)));
        duplicateRefused = true;
        continue;
      }
      if (st != rm::kOk && duplicateRefused) {
        insertsEndedAt = row.line;
        continue;
      }
      if (st != rm::kOk) throw Failure(load.InsertProblem(where(row.line), st));
      progress.Advance();
    }
  } catch (const CsvError& e) {
    if (e.line == kWholeFile) throw Failure(input.Name() + ": " + e.what());
    // The rows after malformed CSV cannot be told apart: it is the last fault.
    faults.Add(where(e.line) + e.what());
  }
  input.CheckRead();
  faults.ThrowIfAny(insertsEndedAt == 0 ? std::string()
                                         : where(insertsEndedAt) + "from this line on, duplicate customer numbers are "
                                                                   "not told: the store gave up the load at the first");
  load.Commit();
  progress.Finish();
}

void ExportCsv(const CommandLine& line) {
  RecordReader reader(line.file, Reader(line));
  RequireAddressFile(line.file, reader.Definition());
  Output out(line.file);
  WriteCsvRow(out, AddressHeader());
  Progress progress("export-csv", "records", true);
  progress.SetTotal(reader.RecordCount());
  std::vector<std::string> fields;
  for (bool more = reader.First(line.key); more; more = reader.Next(line.key)) {
    AddressToCsv(reader.Record(), fields);
    WriteCsvRow(out, fields);
    progress.Advance();
  }
  out.Finish();
  progress.Finish();
}

}  // namespace rmutil
