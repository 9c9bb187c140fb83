#include "tools/rmutil/command_table.h"

#include <charconv>

#include "record/address_record.h"
#include "tools/rmutil/commands.h"
#include "tools/rmutil/failure.h"
#include "tools/rmutil/history_format.h"

namespace rmutil {
namespace {

int Number(const std::string& text, const std::string& what) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < 0)
    throw UsageError(what + " must be a number from 0, not " + Quoted(text));
  return value;
}

rm::KeyDefinition KeySpec(const std::string& spec) {
  const auto first = spec.find(':');
  if (first == std::string::npos) throw UsageError("--key takes OFF:LEN or OFF:LEN:dup, not " + Quoted(spec));
  const auto second = spec.find(':', first + 1);
  rm::KeyDefinition key;
  key.offset = Number(spec.substr(0, first), "a key offset");
  key.length = Number(spec.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1),
                      "a key length");
  if (second != std::string::npos) {
    if (spec.substr(second + 1) != "dup") throw UsageError("--key takes OFF:LEN or OFF:LEN:dup, not " + Quoted(spec));
    key.duplicates = true;
  }
  return key;
}

std::int64_t Date(const std::string& text, const std::string& option) {
  const std::optional<std::int64_t> time = ParseUtcTime(text);
  if (!time) throw UsageError(option + " takes YYYY-MM-DD or YYYY-MM-DDTHH:MM:SS (UTC), not " + Quoted(text));
  return *time;
}

// A command that has no exit status of its own: 0 when it did not fail.
template <void (*Do)(const CommandLine&)>
int Done(const CommandLine& line) {
  Do(line);
  return 0;
}

void NothingToCheck(LineBeingRead&) {}

// create: without options an address file; with them, the definition given.
void FinishCreate(LineBeingRead& read) {
  CommandLine& line = read.line;
  if (!read.recordLength && line.definition.keys.empty()) {
    line.definition = AddressFileDefinition();
    return;
  }
  if (!read.recordLength) throw UsageError("--key needs --record-length");
  if (line.definition.keys.empty()) throw UsageError("--record-length needs at least one --key");
  line.definition.recordLength = *read.recordLength;
  if (const std::string problem = rm::DefinitionProblem(line.definition); !problem.empty()) throw UsageError(problem);
}

// load and import-csv: the input, standard input when none is given.
bool TakeInput(CommandLine& line, const std::string& name) {
  if (line.input) return false;
  line.input = name;
  return true;
}

// The second name that backup and copy need: the first name after FILE. An
// empty one is wrong use when `EmptyRefused` says why; else it is taken and
// leaves the place open for the next.
template <std::string CommandLine::*Name, const char* EmptyRefused>
bool TakeSecondName(CommandLine& line, const std::string& name) {
  if (!(line.*Name).empty()) return false;
  if (EmptyRefused != nullptr && name.empty()) throw UsageError(EmptyRefused);
  line.*Name = name;
  return true;
}

template <std::string CommandLine::*Name, const char* Problem>
void RequireSecondName(LineBeingRead& read) {
  if ((read.line.*Name).empty()) throw UsageError(Problem);
}
constexpr char kBackupNeedsDest[] = "backup needs a DEST";
constexpr char kCopyNeedsTo[] = "copy needs FROM and TO";
constexpr char kEmptyDest[] = "backup's DEST is empty";

constexpr OptionRule kKeyNumber = {"--key", true, true, [](LineBeingRead& read, const std::string& value) {
                                     read.line.key = Number(value, "the key number");
                                   }};

constexpr Command kCommands[] = {
    {"create",
     {{{"rmutil create FILE", "an empty address file"},
       {"rmutil create FILE --record-length N --key OFF:LEN[:dup] ...", "any keyed file; OFF from 0"}}},
     "Creates a keyed file. Without options, an empty address file: 116-byte records,\n"
     "key 0 the customer number (bytes 0-5, unique), key 1 the abbreviated name\n"
     "(bytes 36-41, duplicates kept in the order they were inserted).\n"
     "  --record-length N     the record length in bytes, for any other keyed file\n"
     "  --key OFF:LEN[:dup]   a key of LEN bytes at offset OFF (from 0); :dup allows\n"
     "                        duplicates. Repeat for each key, key 0 first.\n"
     "FILE may name a keyed file on a PostgreSQL server; the database must exist.\n",
     {{{"--record-length", true, false,
        [](LineBeingRead& read, const std::string& value) { read.recordLength = Number(value, "the record length"); }},
       {"--key", true, false,
        [](LineBeingRead& read, const std::string& value) { read.line.definition.keys.push_back(KeySpec(value)); }}}},
     nullptr, FinishCreate, Done<Create>},
    {"stat",
     {{{"rmutil stat FILE", "record length, keys, record count"}}},
     "Shows the keyed file's definition and record count, one \"name: value\" line each:\n"
     "record length, page size, keys, each key's offset and length, records.\n",
     {}, nullptr, NothingToCheck, Done<Stat>},
    {"load",
     {{{"rmutil load FILE [INPUT]", "insert fixed-length records"}}},
     "Inserts fixed-length records of exactly the record length from INPUT (standard\n"
     "input when absent), each followed by one newline or none. All or nothing: at the\n"
     "first bad record nothing is inserted, and the error names it (from 1).\n",
     {}, TakeInput, NothingToCheck, Done<Load>},
    {"dump",
     {{{"rmutil dump FILE [--key N]", "every record, in order of key N (default 0)"}}},
     "Writes every record unchanged, followed by a newline, in the order of key N.\n"
     "  --key N   the key whose order to follow (default 0)\n",
     {{kKeyNumber}}, nullptr, NothingToCheck, Done<Dump>},
    {"import-csv",
     {{{"rmutil import-csv FILE [CSV] [--keep-case]", "insert addresses from CSV"}}},
     "Inserts addresses from CSV (standard input when absent): RFC 4180 in UTF-8 with the\n"
     "header CustNo,Name,AbbrevName,Address1,Address2,City,State,Zip,CreditCode. Texts\n"
     "become code page 437; customer numbers are right-justified in six characters (a\n"
     "temporary number, \"* \" and digits, stays as given). A row is refused where it\n"
     "breaks a rule of NA's form (a customer number with a character that cannot be\n"
     "typed, a control character in any field, a credit code other than 0, 1, 2 or\n"
     "blank, ...). All or nothing: with a faulty line nothing is inserted,\n"
     "and every faulty line is named, the first 100, then how many more.\n"
     "  --keep-case   keep a to z as given (by default they become capitals, as typing\n"
     "                them in NA does)\n",
     {{{"--keep-case", false, false, [](LineBeingRead& read, const std::string&) { read.line.keepCase = true; }}}},
     TakeInput, NothingToCheck, Done<ImportCsv>},
    {"export-csv",
     {{{"rmutil export-csv FILE [--key N]", "addresses as CSV on standard output"}}},
     "Writes the addresses as CSV on standard output, with the header that import-csv\n"
     "reads, in UTF-8.\n"
     "  --key N   the key whose order to follow (default 0)\n",
     {{kKeyNumber}}, nullptr, NothingToCheck, Done<ExportCsv>},
    {"check",
     {{{"rmutil check FILE [--context CTX] [--control FILE] [--csv]", "a read-only audit; status 0 nothing found,\n"
                                                                       "3 findings"}}},
     "A read-only audit of an address file: one line per finding (the customer number,\n"
     "the field, the problem), then a summary line. In a file's schema, a trigger,\n"
     "view, table or index that is not the keyed file's own is a finding (Schema).\n"
     "  --context CTX    also look ZIP codes up in the zone table of the suite\n"
     "                   context CTX, its TempAddressCount limit, and compare its\n"
     "                   AddressCount with the records on file\n"
     "  --control FILE   compare the count in record 3 of the control file FILE\n"
     "  --csv            write CustNo,Field,Problem rows; the summary goes to standard\n"
     "                   error\n"
     "Exit status 0 when nothing is found, 3 when something is.\n",
     {{{"--context", true, true, [](LineBeingRead& read, const std::string& value) { read.line.context = value; }},
       {"--control", true, true, [](LineBeingRead& read, const std::string& value) { read.line.control = value; }},
       {"--csv", false, true, [](LineBeingRead& read, const std::string&) { read.line.csv = true; }}}},
     nullptr, NothingToCheck, Check},
    {"backup",
     {{{"rmutil backup FILE DEST", "a consistent copy while in use"}}},
     "Copies a keyed file while programs use it: the copy is of one moment, written\n"
     "under a temporary name beside DEST and renamed to DEST when complete. When DEST\n"
     "is a folder, the copy goes into it under FILE's name, as with cp.\n",
     {}, TakeSecondName<&CommandLine::destination, kEmptyDest>,
     RequireSecondName<&CommandLine::destination, kBackupNeedsDest>, Done<Backup>},
    {"copy",
     {{{"rmutil copy FROM TO", "every record into a new keyed file of either kind"}}},
     "Copies every record into another keyed file, of either kind (a file or a keyed\n"
     "file on a PostgreSQL server). Creates TO when nothing is there, takes an existing\n"
     "TO only when it is an empty keyed file of the same definition, and copies all or\n"
     "nothing.\n",
     {}, TakeSecondName<&CommandLine::output, nullptr>, RequireSecondName<&CommandLine::output, kCopyNeedsTo>,
     Done<Copy>},
    {"history",
     {{{"rmutil history FILE [CUSTNO ...] [--since DATE] [--csv]", "who changed what and when, oldest first"},
       {"rmutil history FILE --prune-before DATE", "removes the entries older than DATE"}}},
     "Lists who changed which record and when, oldest first: every entry, or those of\n"
     "the customer numbers given (typed as in NA's form).\n"
     "  --since DATE          only the entries at or after DATE\n"
     "  --csv                 one CSV row per entry, every field before and after\n"
     "  --prune-before DATE   remove the entries older than DATE, and do nothing else\n"
     "DATE is YYYY-MM-DD (midnight) or YYYY-MM-DDTHH:MM:SS, in UTC.\n",
     {{{"--since", true, true,
        [](LineBeingRead& read, const std::string& value) { read.line.since = Date(value, "--since"); }},
       {"--prune-before", true, true,
        [](LineBeingRead& read, const std::string& value) { read.line.pruneBefore = Date(value, "--prune-before"); }},
       {"--csv", false, true, [](LineBeingRead& read, const std::string&) { read.line.csv = true; }}}},
     [](CommandLine& line, const std::string& name) {
       line.keys.push_back(name);
       return true;
     },
     [](LineBeingRead& read) {
       const CommandLine& line = read.line;
       if (line.pruneBefore && (!line.keys.empty() || line.since || line.csv))
         throw UsageError("--prune-before takes no CUSTNO, --since or --csv");
     },
     Done<History>},
};

}  // namespace

std::span<const Command> Commands() { return kCommands; }

const Command* FindCommand(std::string_view name) {
  for (const Command& command : kCommands)
    if (command.name == name) return &command;
  return nullptr;
}

bool TakeCommonOption(CommandLine& line, const std::string& option) {
  if (option != "--progress" && option != "--quiet") return false;
  line.progress = option == "--progress";  // the last one given holds
  return true;
}

}  // namespace rmutil
