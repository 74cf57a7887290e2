// Directions in radians: into one turn, differences into half a turn, and the
// mean of directions that may straddle north.
#include <kalder/Kalder.h>

#include <cmath>

#include "numeric/constants.h"

namespace {

using kalder::numeric::kHalfPi;
using kalder::numeric::kPi;
using kalder::numeric::kThreeHalfPi;
using kalder::numeric::kTwoPi;

// Whole turns ControlAngle removes or adds at most. The cap keeps huge values,
// infinities and NaN from looping; such inputs are simply left outside [0, 2pi).
constexpr int kMaxTurns = 20;

// Adding 2pi to a tiny negative angle rounds to 2pi itself; anything this close
// to a full turn is north.
constexpr double kSnapToNorth = 1e-15;

}  // namespace

extern "C" {

void ControlAngle(double* angle) KALDER_NOEXCEPT {
  if (angle == nullptr) return;
  double a = *angle;
  // Turn by turn rather than fmod, so each step rounds exactly as one
  // subtraction or addition of the 2pi literal does.
  for (int i = 0; i < kMaxTurns && a >= kTwoPi; ++i) a -= kTwoPi;
  for (int i = 0; i < kMaxTurns && a < 0.0; ++i) a += kTwoPi;
  if (std::fabs(a - kTwoPi) < kSnapToNorth) a = 0.0;
  *angle = a;
}

void TestAngleDif(double* diff) KALDER_NOEXCEPT {
  if (diff == nullptr) return;
  const double d = *diff;
  // Strictly beyond half a turn only: +-pi stay as they are. One turn at most.
  if (std::fabs(d) > kPi) *diff = d > 0.0 ? d - kTwoPi : d + kTwoPi;
}

double dAngleMean(int count, const double* angles) KALDER_NOEXCEPT {
  if (count < 1 || angles == nullptr) return 0.0;
  if (count == 1) return angles[0];  // as given, not brought into a turn

  // The set straddles north when it has directions both in the first and in
  // the last quarter; then every angle in the lower half is taken a turn up.
  bool low = false;
  bool high = false;
  for (int i = 0; i < count; ++i) {
    low = low || angles[i] < kHalfPi;
    high = high || angles[i] > kThreeHalfPi;
  }
  const bool wraps = low && high;

  double sum = 0.0;
  for (int i = 0; i < count; ++i) {
    const double a = angles[i];
    sum += wraps && a < kPi ? a + kTwoPi : a;
  }
  double mean = sum / count;
  if (mean < 0.0) mean += kTwoPi;
  if (mean >= kTwoPi) mean -= kTwoPi;
  return mean;
}

}  // extern "C"
