// The entry operation of the `vortanix` tool: parses the command line, runs
// the work for every FILE (several at once with -T) and reports in input
// order.
//
// Messages go to standard error as "vortanix: FILE: TEXT"; standard output
// carries only data (-c, standard input, the -l table, --help, --version).
// Exit status as gzip and xz use it: 0 success, 1 an error (a usage error, or
// any file that failed, while the others are still processed), 2 a warning
// but no error.
#ifndef VORTANIX_VORTANIX_DRIVER_H_
#define VORTANIX_VORTANIX_DRIVER_H_

namespace vortanix {

int RunVortanix(int argc, char** argv);

}  // namespace vortanix

#endif  // VORTANIX_VORTANIX_DRIVER_H_
