// WorkMeter: how far the compressor is, in proportion to the cost of its
// steps, for a progress line.
//
// The steps say up front what they expect to do (in units of estimated
// time), report what they have done as they go, and drop what they will not
// do after all. The fraction shown is the work done over the work done and
// still expected; it never goes back. Safe to call from any thread.
#ifndef VORTANIX_ENCODER_WORK_METER_H_
#define VORTANIX_ENCODER_WORK_METER_H_

#include <cstdint>
#include <functional>
#include <mutex>

namespace vortanix {

// The phases of compression, in the order in which they first occur.
enum class EncodePhase {
  kSorting,   // suffix sorting
  kMatching,  // the longest matches of a window and their lengths
  kParsing,   // cheapest parses, bounds, and the stream
  kChecking,  // decoding the file again and comparing
};

// What a progress line hears: the phase under way and the work done so far
// as a share of the whole, given as `done` of `total` (the input's size in
// bytes, or 1 for empty input).
struct EncodeProgress {
  EncodePhase Phase = EncodePhase::kSorting;
  uint64_t Done = 0;
  uint64_t Total = 0;
};

class WorkMeter {
 public:
  WorkMeter(std::function<void(const EncodeProgress&)> report, uint64_t total);

  void Expect(double units);
  void Drop(double units);
  // Work done: it counts as done and is no longer expected.
  void Advance(EncodePhase phase, double units);
  // Everything is done.
  void Finish(EncodePhase phase);

 private:
  void ReportLocked(EncodePhase phase);

  std::function<void(const EncodeProgress&)> report_;
  uint64_t total_;
  std::mutex mutex_;
  double done_ = 0;
  double expected_ = 0;
  uint64_t shown_ = 0;
  bool any_shown_ = false;
  bool finished_ = false;
  EncodePhase shown_phase_ = EncodePhase::kSorting;
};

}  // namespace vortanix

#endif  // VORTANIX_ENCODER_WORK_METER_H_
