#include "vortanix/driver.h"

int main(int argc, char** argv) {
  return vortanix::RunVortanix(argc, argv);
}
