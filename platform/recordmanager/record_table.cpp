/*
 * Builds the column lists and orderings that the stores' SQL uses, and fills in a freshly inserted
 * record as a read would deliver it.
 */
#include "platform/recordmanager/record_table.h"

namespace rm {

std::string KeyColumn(int key) { return "k" + std::to_string(key); }
std::string OrderColumn(int key) { return "s" + std::to_string(key); }

std::string RecordColumns(const FileDefinition& definition) {
  std::string columns = "id, version, data";
  for (std::size_t i = 0; i < definition.keys.size(); ++i)
    if (definition.keys[i].duplicates) columns += ", " + OrderColumn(static_cast<int>(i));
  return columns;
}

std::string OrderBy(const FileDefinition& definition, int key, bool descending) {
  const char* direction = descending ? " DESC" : "";
  std::string order = KeyColumn(key) + direction;
  // Key 1 with duplicates, descending, gives "k1 DESC, s1 DESC"; a unique key orders by its own
  // column alone.
  if (definition.keys[static_cast<std::size_t>(key)].duplicates) order += ", " + OrderColumn(key) + direction;
  return order;
}

void DeliverInserted(const FileDefinition& definition, std::int64_t id, std::string_view data, StoredRecord& out) {
  out.id = id;
  out.version = 1;
  out.data.assign(data);
  out.order.resize(definition.keys.size());
  // The new row's id is its sequence, so equal values keep insertion order; unique keys get 0.
  for (std::size_t i = 0; i < definition.keys.size(); ++i) out.order[i] = definition.keys[i].duplicates ? id : 0;
}

}  // namespace rm
