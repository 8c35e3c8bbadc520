/*
 * Hands the process arguments to RunDriver and exits with its status.
 */
#include "vortanix_dec/driver.h"

int main(int argc, char** argv) {
  return vortanix::RunDriver(argc, argv);
}
