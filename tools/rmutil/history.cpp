// rmutil history FILE [CUSTNO ...] [--since DATE] [--csv]: who changed what,
// and when, oldest first. rmutil history FILE --prune-before DATE: removes the
// older entries, since addresses are personal data that a site keeps only as
// long as it must.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/recordmanager/keyed_file_tools.h"
#include "platform/recordmanager/record_manager.h"
#include "record/address_record.h"
#include "tools/rmutil/address_csv.h"
#include "tools/rmutil/commands.h"
#include "tools/rmutil/csv_writer.h"
#include "tools/rmutil/failure.h"
#include "tools/rmutil/history_format.h"
#include "tools/rmutil/output.h"
#include "tools/rmutil/progress.h"
#include "tools/rmutil/wait_message.h"

namespace rmutil {
namespace {

// The key-0 value that a customer number given on the command line stands
// for: in an address file as the program stores it (right-justified, a
// temporary number as given, capitals); in another keyed file the bytes as
// given, padded with blanks to the key's length.
std::string KeyOf(const std::string& given, const rm::FileDefinition& definition) {
  const rm::KeyDefinition& key = definition.keys[0];
  if (definition == AddressFileDefinition()) {
    std::vector<std::string> row(kShippingAddressFields.size());
    row[0] = given;
    std::string record;
    if (std::string problem = AddressFromCsv(row, record); !problem.empty())
      throw UsageError("\"" + given + "\": " + problem);
    return record.substr(0, static_cast<std::size_t>(key.length));
  }
  if (given.size() > static_cast<std::size_t>(key.length))
    throw UsageError("\"" + given + "\" is longer than key 0 (" + std::to_string(key.length) + " bytes)");
  std::string value = given;
  value.resize(static_cast<std::size_t>(key.length), ' ');
  return value;
}

class Listing {
 public:
  Listing(const CommandLine& line, const rm::FileDefinition& definition)
      : csv_(line.csv), format_(definition), out_(line.file) {
    if (csv_) WriteCsvRow(out_, format_.CsvHeader());
  }
  void Write(const rm::HistoryEntry& entry) {
    if (csv_) WriteCsvRow(out_, format_.CsvRow(entry));
    else out_.Write(format_.Text(entry));
  }
  void Finish() { out_.Finish(); }

 private:
  bool csv_;
  HistoryFormat format_;
  Output out_;
};

}  // namespace

void History(const CommandLine& line) {
  std::unique_ptr<rm::KeyedFileHistory> file;
  std::string refusal;
  if (int st = rm::KeyedFileHistory::Open(line.file, rm::ThisStation("rmutil history"), file, &refusal,
                                          WaitsOnStandardError());
      st != rm::kOk)
    throw Failure(line.file + ": " + StatusText(st, line.file, refusal));
  const auto failed = [&](int st) { return Failure(line.file + ": " + StatusText(st, line.file, file->LastRefusal())); };
  const rm::FileDefinition& definition = file->Definition();

  if (line.pruneBefore) {
    std::int64_t removed = 0;
    // One statement removes them: the line can only show the time it takes.
    Progress progress("history --prune-before", "entries");
    progress.KeepTime();
    if (int st = file->Prune(*line.pruneBefore, removed); st != rm::kOk)
      throw failed(st);
    progress.Finish(static_cast<std::uint64_t>(removed));
    Output out(line.file);
    out.Write(std::to_string(removed) + " history entries before " + UtcTime(*line.pruneBefore) +
              " UTC removed\n");
    out.Finish();
    return;
  }

  rm::HistoryQuery query;
  if (line.since) query.since = *line.since;
  std::vector<std::string> keys;
  for (const std::string& given : line.keys) keys.push_back(KeyOf(given, definition));

  Listing listing(line, definition);
  if (keys.empty()) {
    // The whole history streams, batch by batch; nothing of it is kept.
    if (int st = file->Read(query, [&](const rm::HistoryEntry& e) { listing.Write(e); }); st != rm::kOk)
      throw failed(st);
  } else {
    // The named customers' entries are few; they are merged into one list,
    // oldest first, as the whole history would show them.
    std::vector<rm::HistoryEntry> entries;
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    for (const std::string& key : keys) {
      query.key = key;
      if (int st = file->Read(query, [&](const rm::HistoryEntry& e) { entries.push_back(e); }); st != rm::kOk)
        throw failed(st);
    }
    std::sort(entries.begin(), entries.end(),
              [](const rm::HistoryEntry& a, const rm::HistoryEntry& b) { return a.sequence < b.sequence; });
    for (const rm::HistoryEntry& e : entries) listing.Write(e);
  }
  listing.Finish();
}

}  // namespace rmutil
