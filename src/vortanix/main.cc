/*
 * Calls LimitAllocatorArenas before anything else, then exits with RunVortanix's status.
 */
#include "platform/allocator_arenas.h"
#include "vortanix/driver.h"

int main(int argc, char** argv) {
  vortanix::LimitAllocatorArenas();
  return vortanix::RunVortanix(argc, argv);
}
