#pragma once

// The process's resident memory as the kernel counts it (/proc/self/status), in bytes; 0 when it
// cannot be read.
long long ResidentBytes();
long long PeakResidentBytes();

// Starts the peak count again from the current resident size (writes 5 to
// /proc/self/clear_refs); false when the kernel does not allow it.
bool ResetPeakResident();
