// rmutil history FILE [CUSTNO ...] [--since DATE] [--csv]: who changed what,
// and when, oldest first. rmutil history FILE --prune-before DATE: removes the
// older entries, since addresses are personal data that a site keeps only as
// long as it must.
#include <algorithm>
#include <cstdio>
#include <deque>
#include <memory>
#include <optional>
#include <queue>
#include <string>
#include <utility>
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
#include "tools/rmutil/terminal_text.h"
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

// The entries of all the named customers read ahead of the listing, together.
constexpr std::int64_t kEntriesAhead = 1000;

// A customer named on the command line, and its entries read ahead.
struct Customer {
  std::string key, given;
  std::deque<rm::HistoryEntry> ahead;
  std::int64_t last = 0;  // the sequence of the last entry read
  bool allRead = false;
  bool any = false;  // an entry was listed
};

class Listing {
 public:
  Listing(const CommandLine& line, const rm::FileDefinition& definition)
      : csv_(line.csv), format_(definition), out_(line.file) {
    if (csv_) WriteCsvRow(out_, format_.CsvHeader());
  }
  void Write(const rm::HistoryEntry& entry) {
    if (csv_) WriteCsvRow(out_, format_.CsvRow(entry));
    else out_.Write(ForTerminal(format_.Text(entry)));
  }
  void Finish() { out_.Finish(); }

 private:
  bool csv_;
  HistoryFormat format_;
  Output out_;
};

// An empty listing alone does not tell a customer without entries from a
// command that went wrong: said in one line on standard error, the listing
// (a CSV's header, the entries of the other customers named) as it is.
void SayNoEntries(const std::vector<std::string>& customers, const std::optional<std::int64_t>& since) {
  std::string text = "no history entries";
  for (std::size_t i = 0; i < customers.size(); ++i)
    text += (i == 0 ? (customers.size() == 1 ? " for customer " : " for customers ") : ", ") + customers[i];
  if (since) text += " since " + UtcTime(*since) + " UTC";
  // The customer numbers are as given on the command line, any byte.
  SayOnStandardError(text);
}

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

  // The customers named, each checked before anything is written. One named
  // twice, in whatever spelling, is read once.
  std::vector<std::pair<std::string, std::string>> named;  // key, as given
  for (const std::string& given : line.keys) named.emplace_back(KeyOf(given, definition), given);
  std::stable_sort(named.begin(), named.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  named.erase(std::unique(named.begin(), named.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
              named.end());

  Listing listing(line, definition);
  if (named.empty()) {
    // The whole history streams, batch by batch; nothing of it is kept.
    bool any = false;
    const auto each = [&](const rm::HistoryEntry& e) {
      listing.Write(e);
      any = true;
    };
    if (int st = file->Read(query, each); st != rm::kOk) throw failed(st);
    listing.Finish();
    if (!any) SayNoEntries({}, line.since);
    return;
  }
  // The named customers' entries merge into one listing, oldest first, as
  // the whole history would show them; a customer may have millions, so
  // each is read a few entries ahead of the listing, never whole.
  std::vector<Customer> customers;
  for (auto& [key, given] : named) {
    customers.emplace_back();
    customers.back().key = std::move(key);
    customers.back().given = std::move(given);
  }
  const std::int64_t ahead = std::max<std::int64_t>(1, kEntriesAhead / static_cast<std::int64_t>(customers.size()));
  // Reads the customer's next entries when it has none left ahead.
  const auto readOn = [&](Customer& c) {
    if (!c.ahead.empty() || c.allRead) return;
    query.key = c.key;
    query.after = c.last;
    query.most = ahead;
    if (int st = file->Read(query, [&](const rm::HistoryEntry& e) { c.ahead.push_back(e); }); st != rm::kOk)
      throw failed(st);
    c.allRead = static_cast<std::int64_t>(c.ahead.size()) < ahead;
    if (!c.ahead.empty()) c.last = c.ahead.back().sequence;
  };
  // The customers with entries ahead, the one whose next entry is oldest on top.
  const auto newer = [&](std::size_t a, std::size_t b) {
    return customers[a].ahead.front().sequence > customers[b].ahead.front().sequence;
  };
  std::priority_queue<std::size_t, std::vector<std::size_t>, decltype(newer)> next(newer);
  for (std::size_t i = 0; i < customers.size(); ++i) {
    readOn(customers[i]);
    if (!customers[i].ahead.empty()) next.push(i);
  }
  while (!next.empty()) {
    Customer& c = customers[next.top()];
    const std::size_t at = next.top();
    next.pop();
    listing.Write(c.ahead.front());
    c.ahead.pop_front();
    c.any = true;
    readOn(c);
    if (!c.ahead.empty()) next.push(at);
  }
  listing.Finish();
  std::vector<std::string> withoutEntries;
  for (const Customer& c : customers)
    if (!c.any) withoutEntries.push_back(c.given);
  if (!withoutEntries.empty()) SayNoEntries(withoutEntries, line.since);
}

}  // namespace rmutil
