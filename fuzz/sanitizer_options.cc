// Sanitizer settings built into every fuzz target, so that a saved crash
// input reproduces with the same behaviour when the binary is run by hand.
//
// The output cap: a decode may legitimately grow its output up to
// ByteStream::kMaxSize, far more than a fuzzing process can hold. Single
// allocations above 64 MiB therefore fail (return null) instead of aborting,
// and ByteStream turns the failed realloc into EOutOfMemory: the very path
// the tool takes when memory runs out. No well-formed decode comes near the
// cap (a 24-bit size plus at most one byte per 33 stream bits for length-0
// matches); only runaway outputs reach it.

extern "C" const char* __asan_default_options() {
  return "allocator_may_return_null=1:max_allocation_size_mb=64:abort_on_error=1";
}

extern "C" const char* __ubsan_default_options() {
  return "print_stacktrace=1:halt_on_error=1";
}
