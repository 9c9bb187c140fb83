// The record manager engine: position blocks, the checks of each call and the
// call's statuses, over the keyed files of keyed_file.h. A record manager serves one thread at a
// time; processes share files through the store, each with its own manager.
#pragma once

#include <memory>

#include "platform/recordmanager/keyed_file.h"
#include "platform/recordmanager/record_manager.h"

namespace rm {

std::unique_ptr<RecordManager> MakeRecordManager(std::shared_ptr<KeyedFiles> files);

}  // namespace rm
