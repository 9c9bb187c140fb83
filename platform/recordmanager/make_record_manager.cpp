#include "platform/recordmanager/engine.h"

namespace rm {

std::unique_ptr<RecordManager> MakeRecordManager() { return MakeRecordManager(MakeSqliteBackend()); }

}  // namespace rm
