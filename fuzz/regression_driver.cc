// The main of a fuzz target built without libFuzzer: feeds every file named on
// the command line, and every file in every directory named there, to the
// target's LLVMFuzzerTestOneInput once, in name order.
//
//   fuzz_decode_regression fuzz/corpus/decode [more files or directories]
//
// A target reports a broken promise by aborting, which ends the run with the
// input's name as the last line on standard error. The run also fails when an
// input cannot be read, when the target returns what libFuzzer does not
// accept (anything but 0 and -1), or when there is no input at all, so that a
// missing corpus is not taken for a passing one.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

namespace fs = std::filesystem;

// The inputs a path stands for: itself, or the regular files in it.
bool CollectInputs(const fs::path& path, std::vector<fs::path>& inputs) {
  std::error_code error;
  if (!fs::is_directory(path, error)) {
    inputs.push_back(path);
    return true;
  }
  std::vector<fs::path> found;
  for (const fs::directory_entry& entry : fs::directory_iterator(path, error)) {
    if (entry.is_regular_file(error)) found.push_back(entry.path());
  }
  if (error) {
    std::fprintf(stderr, "cannot list %s: %s\n", path.c_str(), error.message().c_str());
    return false;
  }
  std::sort(found.begin(), found.end());
  inputs.insert(inputs.end(), found.begin(), found.end());
  return true;
}

// The file's bytes in a buffer of exactly their size, so that the sanitizers
// catch a read past the end of the input as they would under libFuzzer.
bool ReadInput(const fs::path& path, std::unique_ptr<uint8_t[]>& data, size_t& size) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return false;
  const std::streamoff length = in.tellg();
  if (length < 0) return false;
  size = static_cast<size_t>(length);
  data = std::make_unique<uint8_t[]>(std::max<size_t>(size, 1));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(data.get()), static_cast<std::streamsize>(size));
  return static_cast<bool>(in);
}

}  // namespace

int main(int argc, char** argv) {
  const char* self = argc > 0 ? argv[0] : "regression_driver";
  std::vector<fs::path> inputs;
  for (int i = 1; i < argc; ++i) {
    if (!CollectInputs(argv[i], inputs)) return 1;
  }
  if (inputs.empty()) {
    std::fprintf(stderr, "%s: no inputs; usage: %s FILE_OR_DIRECTORY...\n", self, self);
    return 1;
  }
  for (const fs::path& input : inputs) {
    std::unique_ptr<uint8_t[]> data;
    size_t size = 0;
    if (!ReadInput(input, data, size)) {
      std::fprintf(stderr, "%s: cannot read %s\n", self, input.c_str());
      return 1;
    }
    // Named first: if the target aborts, this is the line that says on what.
    std::fprintf(stderr, "%s (%zu bytes)\n", input.c_str(), size);
    std::fflush(stderr);
    const int result = LLVMFuzzerTestOneInput(data.get(), size);
    if (result != 0 && result != -1) {
      std::fprintf(stderr, "%s: the target returned %d for %s\n", self, result, input.c_str());
      return 1;
    }
  }
  std::printf("%zu inputs replayed without a finding\n", inputs.size());
  return 0;
}
