// VORTANIX_API marks what the shared library exports: the public functions
// and classes of <vortanix/vortanix.h>. The library is compiled with hidden
// symbols, so that nothing else of it (the decoder's and encoder's internals,
// the copies of templates it instantiates) becomes an interface that
// programs could bind to and a later version would have to keep.
#ifndef VORTANIX_EXPORT_H_
#define VORTANIX_EXPORT_H_

#if defined(__GNUC__) || defined(__clang__)
#define VORTANIX_API __attribute__((visibility("default")))
#else
#define VORTANIX_API
#endif

#endif  // VORTANIX_EXPORT_H_
