// The records table as both stores lay it out: a column per key (k0, k1, ...),
// a sequence column per duplicates key (s1, ...) that keeps equal values in the
// order of insertion, and the record itself. The SQL text of each store is
// built from these names, so the two cannot drift apart.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/recordmanager/backend.h"
#include "platform/recordmanager/file_definition.h"

namespace rm {

std::string KeyColumn(int key);
std::string OrderColumn(int key);

// "id, version, data" and the sequence columns: what a read delivers.
std::string RecordColumns(const FileDefinition& definition);
// The order of key `key`, equal values of a duplicates key by their sequence.
std::string OrderBy(const FileDefinition& definition, int key, bool descending);

// The record just inserted under `id`, as Insert delivers it: version 1, and
// the id as the sequence of every duplicates key.
void DeliverInserted(const FileDefinition& definition, std::int64_t id, std::string_view data, StoredRecord& out);

}  // namespace rm
