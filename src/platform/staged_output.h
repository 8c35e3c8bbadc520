// Writes an output file while its bytes are still being decoded.
//
// The decoder reports the final part of its output (OutputObserver); a thread
// of this class first maps the output's memory in (so that the decoder takes
// no page faults) and then writes what is final to an unnamed file in the
// output's directory, so that decoding and storing overlap. Nothing shows in the directory before
// Save, which goes through SaveFile with every check and message in SaveFile's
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

#include "decoder/token_decoder.h"
#include "platform/posix_files.h"

namespace vortanix {

class StagedOutput final : public OutputObserver {
 public:
  explicit StagedOutput(std::string path);
  ~StagedOutput();
  StagedOutput(const StagedOutput&) = delete;
  StagedOutput& operator=(const StagedOutput&) = delete;

  // From the decoding thread: [0, size) of `data` is final.
  void OutputFinal(const uint8_t* data, int32_t size, int64_t capacity) override;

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
  int64_t capacity_ = 0;
  bool mapped_ = false;
  size_t final_ = 0;
  bool stop_ = false;
  bool failed_ = false;  // the writer's own; read after it has stopped
  std::thread writer_;
};

}  // namespace vortanix

#endif  // VORTANIX_PLATFORM_STAGED_OUTPUT_H_
