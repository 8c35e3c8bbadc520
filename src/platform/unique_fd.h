// A descriptor owned for the span of one load or save, closed on every path.
#ifndef VORTANIX_PLATFORM_UNIQUE_FD_H_
#define VORTANIX_PLATFORM_UNIQUE_FD_H_

#include <unistd.h>

#include <utility>

namespace vortanix {

class UniqueFd {
 public:
  explicit UniqueFd(int fd = -1) : fd_(fd) {}
  ~UniqueFd() { Reset(); }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      Reset();
      fd_ = other.fd_;
      other.fd_ = -1;
    }
    return *this;
  }
  int Get() const { return fd_; }
  // Gives the descriptor up without closing it.
  int Release() { return std::exchange(fd_, -1); }
  bool Valid() const { return fd_ >= 0; }
  // Closes now and reports the result, for writes that close() may fail.
  int Close() {
    const int fd = fd_;
    fd_ = -1;
    return fd >= 0 ? ::close(fd) : 0;
  }
  void Reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

}  // namespace vortanix

#endif  // VORTANIX_PLATFORM_UNIQUE_FD_H_
