// The system's reason for a failure (an errno value), carried beside the
// message text that a tool shows. vortanix-dec shows the text alone;
// vortanix adds the reason in the system's words.
#ifndef VORTANIX_PLATFORM_SYSTEM_REASON_H_
#define VORTANIX_PLATFORM_SYSTEM_REASON_H_

#include <exception>

namespace vortanix {

class SystemReason {
 public:
  explicit SystemReason(int error_number) : error_number_(error_number) {}
  int ErrorNumber() const { return error_number_; }

 private:
  int error_number_;
};

// `Failure` (an error kind with a fixed text, such as EWriteError) that the
// system explained with `error_number`.
template <typename Failure>
class BecauseOf final : public Failure, public SystemReason {
 public:
  explicit BecauseOf(int error_number) : SystemReason(error_number) {}
};

// The errno value that `error` carries, or 0 when the system gave none.
inline int ReasonOf(const std::exception& error) {
  const auto* reason = dynamic_cast<const SystemReason*>(&error);
  return reason == nullptr ? 0 : reason->ErrorNumber();
}

}  // namespace vortanix

#endif  // VORTANIX_PLATFORM_SYSTEM_REASON_H_
