// The record manager's engine, private to the library: the position blocks,
// each call's checks and its status, over the open files of keyed_file.h.
#pragma once

#include <memory>

#include "platform/recordmanager/keyed_file.h"
#include "platform/recordmanager/record_manager.h"

namespace rm {

// A record manager whose files are `files` (shared with the caller, which
// may keep it to reach the stores).
std::unique_ptr<RecordManager> MakeRecordManager(std::shared_ptr<KeyedFiles> files);

// The files of `manager` when MakeRecordManager made it; null for any other
// record manager (one that wraps another included).
const KeyedFiles* FilesOf(const RecordManager& manager) noexcept;

}  // namespace rm
