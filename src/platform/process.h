// What the running process knows of itself.
#ifndef VORTANIX_PLATFORM_PROCESS_H_
#define VORTANIX_PLATFORM_PROCESS_H_

#include <string>

namespace vortanix {

// The path of the running executable as the system reports it, not as it was
// typed; empty when the system does not say.
std::string OwnExecutablePath();

}  // namespace vortanix

#endif  // VORTANIX_PLATFORM_PROCESS_H_
