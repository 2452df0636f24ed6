#include "descriptor_limit.h"

#include <algorithm>
#include <sys/resource.h>

namespace {

// The listener, the log, the stop event, a spare kept for refusing when descriptors run out,
// the database prepared at start and the libraries' own, with room to spare.
constexpr long kServerDescriptors = 64;
// A socket, and for SQLite the database, its WAL and shared-memory files (a server engine: one socket).
constexpr long kDescriptorsPerConnection = 4;
// Whatever the limit, each connection is a thread: beyond this many the machine, not the
// descriptors, is the bound.
constexpr long kMostConnections = 100000;

}  // namespace

long raiseDescriptorLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 1024;
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
    }
    if (limit.rlim_cur == RLIM_INFINITY) return kMostConnections * kDescriptorsPerConnection;
    return long(limit.rlim_cur);
}

int defaultMaxConnections(long descriptorLimit)
{
    return int(std::clamp((descriptorLimit - kServerDescriptors) / kDescriptorsPerConnection, 1L, kMostConnections));
}
