#pragma once

namespace vorda {

// Starts the program once more with the C library's allocator asking the
// kernel for transparent huge pages. Large tables are mostly fresh memory, and
// on small pages the faults under them cost as much as the work itself. Call
// first thing in main; it returns at once when the kernel has no huge pages,
// when the user set the allocator's choice themselves, or when the restart
// fails. After the restart the environment is put back as the user had it,
// so programs we start inherit nothing of this.
void restartWithHugePageHeap(char** argv);

// The kernel backs memory advised for it with transparent huge pages.
bool kernelOffersHugePages();

} // namespace vorda
