// SearchMeter: how the width search tells the progress meter of its work,
// and what each of its steps is expected to cost.
//
// Promises: the figures are estimates in the WorkMeter's units (about a
// nanosecond) per position of the data, as measured against each other, so
// that the progress line moves in proportion to the time taken; a search
// without a meter reports nothing and pays nothing for it.
#ifndef VORTANIX_ENCODER_SEARCH_METER_H_
#define VORTANIX_ENCODER_SEARCH_METER_H_

#include "encoder/work_meter.h"

namespace vortanix {

// Work per position: a measure of the lengths, a bound, a parse pass, and a
// stream written.
inline constexpr double kMeasureWork = 8;
inline constexpr double kBoundWork = 3;
inline constexpr double kPassWork = 4;
inline constexpr double kStreamWork = 3;
// Narrower windows are mostly ruled out unsearched (three in five on real
// data): until the search comes to one, the meter expects this share of its
// work, so that the line does not stand still for windows never searched.
inline constexpr double kSearchOdds = 0.4;

class SearchMeter {
 public:
  explicit SearchMeter(WorkMeter* meter) : meter_(meter) {}

  void Expect(double units) {
    if (meter_ != nullptr) meter_->Expect(units);
  }
  void Drop(double units) {
    if (meter_ != nullptr) meter_->Drop(units);
  }
  void Advance(EncodePhase phase, double units) {
    if (meter_ != nullptr) meter_->Advance(phase, units);
  }

 private:
  WorkMeter* meter_;  // may be null
};

}  // namespace vortanix

#endif  // VORTANIX_ENCODER_SEARCH_METER_H_
