// Writes an output file while its bytes are still being decoded.
//
// The caller decodes into memory of its own and tells this class where that
// memory lies (Prepare) and how much of it is final (Final); a thread of
// this class first maps the memory in (so that decoding takes no page
// faults) and then writes what is final to an unnamed file in the output's
// directory, so that decoding and storing overlap. Nothing shows in the
// directory before Save, which goes through SaveFile with every check and message in SaveFile's
// order and only writes what the thread has not. Where the output cannot be
// staged (a device, a FIFO, a file system without unnamed files) or the thread
// fails to write, Save is plain SaveFile. An unsaved file vanishes with the
// object.
#ifndef VORTANIX_PLATFORM_STAGED_OUTPUT_H_
#define VORTANIX_PLATFORM_STAGED_OUTPUT_H_

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "platform/atomic_save.h"

namespace vortanix {

// How much output a caller lets grow before it tells Final again: the
// writer then stores about this much at a time.
inline constexpr size_t kStagedStep = size_t{1} << 20;

class StagedOutput {
 public:
  explicit StagedOutput(std::string path);
  ~StagedOutput();
  StagedOutput(const StagedOutput&) = delete;
  StagedOutput& operator=(const StagedOutput&) = delete;

  // The output will be decoded into the `capacity` bytes at `data`, which
  // stay there until Save or the destructor. Once, before Final.
  void Prepare(const uint8_t* data, size_t capacity);
  // [0, size) of the prepared memory is final: it never changes again.
  void Final(size_t size);

  // Stores `data` as the whole output at the path given (see SaveFile).
  void Save(const uint8_t* data, size_t size);

 private:
  void WriteBehind();
  void StopWriter();

  const std::string path_;
  UnnamedOutput unnamed_;
  std::mutex mutex_;
  std::condition_variable wake_;
  const uint8_t* data_ = nullptr;  // guarded by mutex_, as are the four below
  size_t capacity_ = 0;
  bool mapped_ = false;
  size_t final_ = 0;
  bool stop_ = false;
  bool failed_ = false;  // the writer's own; read after it has stopped
  std::thread writer_;
};

}  // namespace vortanix

#endif  // VORTANIX_PLATFORM_STAGED_OUTPUT_H_
