// Fuzzes rmutil's CSV import as the command runs it: the input bytes become
// the CSV file, imported into an address file that already holds two
// records. The import is all or nothing: on any error the file holds just
// those two, and each error names a line of the file; on success it holds
// them and one record per row, in both key orders (equal abbreviated names
// in the order of the rows), and every record exports to the row's fields
// (trimmed as export trims them, a to z in capitals) and imports again to the same record.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/recordmanager/keyed_file_tools.h"
#include "record/address_record.h"
#include "tools/rmutil/address_csv.h"
#include "tools/rmutil/bulk_load.h"
#include "tools/rmutil/command_line.h"
#include "tools/rmutil/commands.h"
#include "tools/rmutil/csv_reader.h"
#include "tools/rmutil/failure.h"
#include "tools/rmutil/faulty_lines.h"
#include "tools/rmutil/record_reader.h"

namespace {

using Records = std::vector<std::string>;

std::string SeedRecord(const std::string& custNo, const std::string& abbrev) {
  std::string fields[] = {custNo, "SEED " + custNo, abbrev, "1 MAIN ST", "", "SPRINGFIELD", "IL", "62701", "1"};
  std::string record;
  const std::string problem = rmutil::AddressFromCsv({std::begin(fields), std::end(fields)}, record);
  FUZZ_CHECK(problem.empty(), "seed record: " + problem);
  return record;
}

// An address file with two records, made once and copied for every input.
struct Setup {
  fuzz::ScratchDir dir;
  std::string model = dir.File("model.dat");
  std::string file = dir.File("address.dat");
  std::string csv = dir.File("input.csv");
  Records seeds = {SeedRecord("100", "ACME"), SeedRecord("* 12", "ACME")};

  Setup() {
    FUZZ_CHECK(rm::CreateKeyedFile(model, AddressFileDefinition()) == rm::kOk, "cannot create " + model);
    rmutil::BulkLoad load(model, rm::ThisStation("csv_import_fuzzer"));
    for (const std::string& r : seeds) FUZZ_CHECK(load.Insert(r) == rm::kOk, "cannot insert a seed record");
    load.Commit();
  }
};

Records ReadAll(const std::string& file, int key) {
  rmutil::RecordReader reader(file);
  Records out;
  for (bool more = reader.First(key); more; more = reader.Next(key)) out.emplace_back(reader.Record());
  FUZZ_CHECK(reader.RecordCount() == out.size(), "Stat counts " + std::to_string(reader.RecordCount()) +
                                                    " records, the file holds " + std::to_string(out.size()));
  return out;
}

// A field as import stores it and export gives it back: its blanks trimmed
// and a to z in capitals.
std::string AsExported(const std::string& s, bool leading) {
  const auto end = s.find_last_not_of(' ');
  if (end == std::string::npos) return "";
  const auto begin = leading ? s.find_first_not_of(' ') : 0;
  std::string out = s.substr(begin, end - begin + 1);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - ('a' - 'A'));
  return out;
}

// The lines of the input, as an error may number them: each ends at CR LF,
// LF or a lone CR.
long LineCount(const std::string& bytes) {
  long ends = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i)
    if (bytes[i] == '\r' || (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r'))) ++ends;
  const bool lastEnded = bytes.empty() || bytes.back() == '\r' || bytes.back() == '\n';
  return lastEnded ? std::max(ends, 1L) : ends + 1;
}

void CheckFailure(const Setup& s, const std::string& bytes, const std::string& message) {
  FUZZ_CHECK(ReadAll(s.file, 0) == s.seeds, "a failed import left records behind: " + message);
  FUZZ_CHECK(message.find_first_of("\r\n") == std::string::npos, "error is not one line: " + message);
  // A fault of the whole CSV file (empty, not UTF-8) names the CSV file
  // alone; a bad row names the keyed file, the CSV file and the row's line.
  if (message.starts_with(s.csv + ": ")) return;
  const std::string where = s.file + ": " + s.csv + ", line ";
  FUZZ_CHECK(message.starts_with(where), "error does not name the file and a line: " + message);
  const long line = std::strtol(message.c_str() + where.size(), nullptr, 10);
  FUZZ_CHECK(line >= 1 && line <= LineCount(bytes),
             "error names line " + std::to_string(line) + " of " + std::to_string(LineCount(bytes)) + ": " + message);
}

void CheckSuccess(const Setup& s) {
  // The rows as the import reads them; the header is the first.
  std::FILE* in = std::fopen(s.csv.c_str(), "rb");
  FUZZ_CHECK(in != nullptr, "cannot reopen the CSV");
  std::vector<std::vector<std::string>> rows;
  {
    rmutil::CsvReader reader(in, kShippingAddressFields.size());
    for (rmutil::CsvRow row; reader.Next(row);) rows.push_back(row.fields);
  }
  std::fclose(in);
  FUZZ_CHECK(!rows.empty(), "import succeeded without a header");

  Records inserted = s.seeds;  // in the order of insertion
  for (std::size_t r = 1; r < rows.size(); ++r) {
    std::string record;
    FUZZ_CHECK(rmutil::AddressFromCsv(rows[r], record).empty(), "import took a row it should refuse");
    FUZZ_CHECK(record.size() == static_cast<std::size_t>(kShippingAddressLength), "record of " + std::to_string(record.size()) + " bytes");
    std::vector<std::string> exported;
    rmutil::AddressToCsv(record, exported);
    for (std::size_t f = 0; f < exported.size(); ++f)
      FUZZ_CHECK(exported[f] == AsExported(rows[r][f], f == 0),
                 std::string(kShippingAddressFields[f].name) + " exports as \"" + exported[f] + "\", imported as \"" +
                     rows[r][f] + "\"");
    std::string again;
    FUZZ_CHECK(rmutil::AddressFromCsv(exported, again).empty() && again == record,
               "an exported row does not import to the same record");
    inserted.push_back(record);
  }

  Records byKey0 = inserted;
  std::sort(byKey0.begin(), byKey0.end(), [](const std::string& a, const std::string& b) {
    return a.compare(0, 6, b, 0, 6) < 0;  // std::string compares bytes as unsigned
  });
  FUZZ_CHECK(ReadAll(s.file, 0) == byKey0, "records in key 0 order differ from the rows");
  Records byKey1 = inserted;
  std::stable_sort(byKey1.begin(), byKey1.end(),
                   [](const std::string& a, const std::string& b) { return a.compare(36, 6, b, 36, 6) < 0; });
  FUZZ_CHECK(ReadAll(s.file, 1) == byKey1, "records in key 1 order differ from the rows");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Setup s;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  fuzz::RemoveKeyedFile(s.file);
  fuzz::CopyFile(s.model, s.file);
  std::ofstream(s.csv, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(size));

  rmutil::CommandLine line;
  line.command = "import-csv";
  line.file = s.file;
  line.input = s.csv;
  try {
    rmutil::ImportCsv(line);
  } catch (const rmutil::Failures& e) {
    // Every faulty line told, then perhaps how many more there were.
    for (const std::string& message : e.lines)
      if (!message.starts_with(s.file + ": " + s.csv + ": ")) CheckFailure(s, bytes, message);
    FUZZ_CHECK(e.lines.size() <= static_cast<std::size_t>(rmutil::kShownFaultyLines) + 1, "too many lines told");
    return 0;
  } catch (const rmutil::Failure& e) {
    CheckFailure(s, bytes, e.what());
    return 0;
  }
  CheckSuccess(s);
  return 0;
}
