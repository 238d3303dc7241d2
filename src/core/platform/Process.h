#pragma once
// The hardening every program of the engine applies to itself at start, before it reads a secret.

namespace quenvar::process {

/// Marks the process non-dumpable (no core file; /proc/PID owned by root, so no other process of
/// the user without CAP_SYS_PTRACE reads its memory or attaches to it) and lowers its core file
/// limit to 0, keeping the hard limit and remembering the limit found for the children it starts.
/// Call first thing in main.
void harden() noexcept;

/// While it lives, the core file limit is back to what harden() found, for a child started
/// meanwhile (an exec makes the child dumpable again by itself). Single-threaded callers only.
class StartLimitsForChild {
public:
    StartLimitsForChild() noexcept;
    ~StartLimitsForChild();
    StartLimitsForChild(const StartLimitsForChild&) = delete;
    StartLimitsForChild& operator=(const StartLimitsForChild&) = delete;
};

}  // namespace quenvar::process
