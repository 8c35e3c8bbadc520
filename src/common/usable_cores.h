// The cores this process may run on, which every count of threads starts
// from: a run restricted to two cores (taskset, a container's CPU set) gets
// two threads, not one per core of the machine.
//
// It lives in the library rather than the platform layer because it is a
// read-only question about the calling process that the decoder and the
// encoder ask on their own, as they size their work; the tools ask the same
// function so that their counts agree with the libraries'.
#ifndef VORTANIX_COMMON_USABLE_CORES_H_
#define VORTANIX_COMMON_USABLE_CORES_H_

namespace vortanix {

// The calling thread's affinity mask where the system has one (new threads
// inherit it), else the machine's count; at least 1. Asked afresh each call,
// so a change of affinity is seen at once.
unsigned UsableCores();

}  // namespace vortanix

#endif  // VORTANIX_COMMON_USABLE_CORES_H_
