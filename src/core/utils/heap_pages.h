#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace vorda {

// Starts the program once more with the C library's allocator asking the
// kernel for transparent huge pages. Large tables are mostly fresh memory, and
// on small pages the faults under them cost as much as the work itself. Call
// first thing in main; it returns at once when huge pages do not pay here,
// when the user set the allocator's choice themselves, or when the restart
// fails. After the restart the environment is put back as the user had it,
// so programs we start inherit nothing of this.
void restartWithHugePageHeap(char** argv);

// The kernel backs memory advised for it with transparent huge pages.
bool kernelOffersHugePages();

// Huge pages are worth asking for: the kernel offers them, and this machine
// does not hand its free memory back to a host. A guest that does (a virtio
// balloon reporting free pages) gives up every free 2 MiB block, so each
// fresh huge page waits for the host to back it again, and a first read on
// huge pages took longer than on small ones. The machine is looked at once.
bool hugePagesPay();
// Tests take either path on any machine; nullopt restores the machine's answer.
void setHugePagesPay(std::optional<bool> pay);

// Where huge pages pay, asks for them behind the whole 2 MiB blocks inside
// [data, data + size); only those can have them.
void adviseHugePages(void* data, std::size_t size);

// Whether the feature bits of a virtio balloon, as its `features` file lists
// them ('0' or '1' per bit, bit 0 first), include the reporting of free pages.
bool balloonReportsFreePages(std::string_view featureBits);

} // namespace vorda
