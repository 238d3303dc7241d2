#include "platform/Process.h"

#include <optional>

#include <sys/prctl.h>
#include <sys/resource.h>

namespace quenvar::process {

namespace {

// The core file limit the process started with; none before harden().
std::optional<rlimit> startCoreLimit;

void setCoreLimit(rlim_t soft) noexcept {
    rlimit limit{};
    if (::getrlimit(RLIMIT_CORE, &limit) != 0) return;
    limit.rlim_cur = soft;
    ::setrlimit(RLIMIT_CORE, &limit);
}

}  // namespace

void harden() noexcept {
    // Non-dumpable already means no core file; the limit also covers a kernel that is set to dump
    // such processes anyway (fs.suid_dumpable=2). Neither call fails for these arguments.
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    rlimit limit{};
    if (::getrlimit(RLIMIT_CORE, &limit) == 0) startCoreLimit = limit;
    setCoreLimit(0);
}

StartLimitsForChild::StartLimitsForChild() noexcept {
    if (startCoreLimit) setCoreLimit(startCoreLimit->rlim_cur);
}

StartLimitsForChild::~StartLimitsForChild() {
    if (startCoreLimit) setCoreLimit(0);
}

}  // namespace quenvar::process
