// What the embedded store has asked of SQLite for one record manager: read
// and write transactions begun, statements prepared. Each read transaction of
// a file kept beside a rollback journal costs a look for a hot journal (some
// twenty system calls), each statement prepared a parse, and each statement
// run its own start and end, so these are what tests count to keep a key's
// handling, a scan or a load from slipping back to one transaction, one
// parse, or more than one statement, per record.
#pragma once

namespace rm {

struct StoreTally {
  long readTransactions = 0;   // a read outside any transaction counts as one of its own
  long writeTransactions = 0;
  long statementsPrepared = 0;  // a batch of SQL run at once counts once
  long statementsRun = 0;       // runs of a prepared statement given its values
};

}  // namespace rm
