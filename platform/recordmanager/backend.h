// The storage side of the record manager, private to the library. The engine
// (position blocks, argument checks, the call's statuses) works only through
// these two interfaces, so that a store other than SQLite can stand beside the embedded
// one without the program noticing. Every function answers a status of
// record_manager.h; none throws for a condition of the file.
#pragma once

#include <memory>
#include <string>

#include "platform/recordmanager/keyed_file.h"

namespace rm {

class Backend {
 public:
  virtual ~Backend() = default;
  // Opens an existing keyed file, named as the caller named it.
  virtual int Open(const std::string& name, std::shared_ptr<KeyedFile>& file) = 0;
  // Creates an empty keyed file; kFileExists when the name is taken.
  virtual int Create(const std::string& name, const FileDefinition& definition) = 0;
  // The store's own words for the last refusal it met since this was last
  // asked (by any of its files, on this thread), and forgets them; empty
  // when it noted none. Noted where a store turns its error into a status.
  virtual std::string TakeRefusal() { return {}; }
};

// The stores sign every history entry with `author`. Without one, the
// changes are this station's, made by a program without a name.

// The embedded store: one SQLite database per keyed file.
std::shared_ptr<Backend> MakeSqliteBackend(ChangeAuthor author = ThisStation(""));

// Keyed files on a PostgreSQL server, for stations on several machines.
std::shared_ptr<Backend> MakePostgresBackend(ChangeAuthor author = ThisStation(""));

// The store a name points at: a server name goes to PostgreSQL, any other
// name is a file of the embedded store.
std::shared_ptr<Backend> MakeBackend(ChangeAuthor author = ThisStation(""));

}  // namespace rm
