// Arbitrary doubles and ints into every C-linkage numeric function.
//
// The functions return what IEEE arithmetic gives, so the main finding here is
// undefined behaviour (a double converted to an int out of range, a read past
// the angles) and hangs. A few properties the header promises are checked too:
// ControlAngle brings angles within 19 turns into [0, 2*pi), TestAngleDif folds
// differences within 3*pi into [-pi, pi], and Rnd with 0 to 9 decimals stays
// within half a unit of the last place.
#include <kalder/Kalder.h>

#include <vector>

#include "fuzz_input.h"

namespace {

using kalder_fuzz::TakeDouble;
using kalder_fuzz::TakeInt;

constexpr double kTwoPi = 6.283185307179586;
constexpr double kPi = 3.141592653589793;

double (*const kConversions[])(double) = {
    ConvMeterToFeet, ConvFeetToMeter, ConvMeterToIntFeet, ConvIntFeetToMeter,
    ConvRadToGon,    ConvGonToRad,    ConvRadToDeg,       ConvDegToRad,
    ConvRadToMil,    ConvMilToRad,    ConvPercToRad,      ConvRadToPerc,
    ConvHPaToTorr,   ConvTorrToHPa,   ConvHPaToInHg,      ConvInHgToHPa,
    ConvCelsToFahr,  ConvFahrToCels,  ConvRadToDMS,       ConvDMSToRad,
};

volatile double g_sink;  // keeps the results alive

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  for (int step = 0; step < 32 && in.remaining_bytes() > 0; ++step) {
    const int op = in.ConsumeIntegralInRange<int>(0, 5);
    switch (op) {
      case 0: {
        const double x = TakeDouble(in);
        for (auto* f : kConversions) g_sink = f(x);
        // Both directions of the packed form, from its own output.
        g_sink = ConvDMSToRad(ConvRadToDMS(x));
        break;
      }
      case 1: {
        const double x = TakeDouble(in);
        double a = x;
        ControlAngle(&a);
        if (std::fabs(x) < 19.0 * kTwoPi) KALDER_FUZZ_CHECK(a >= 0.0 && a < kTwoPi);
        break;
      }
      case 2: {
        const double x = TakeDouble(in);
        double d = x;
        TestAngleDif(&d);
        if (std::fabs(x) <= 3.0 * kPi) KALDER_FUZZ_CHECK(d >= -kPi && d <= kPi);
        break;
      }
      case 3: {
        // count may be anything up to the angles given, including zero and
        // negative counts.
        const int wanted = in.ConsumeIntegralInRange<int>(0, 64);
        std::vector<double> angles;
        for (int i = 0; i < wanted && in.remaining_bytes() > 0; ++i) angles.push_back(TakeDouble(in));
        int count = static_cast<int>(angles.size());
        if (in.ConsumeBool()) count = -(in.ConsumeIntegral<int>() & 0x7fffffff);
        g_sink = dAngleMean(count, angles.empty() ? nullptr : angles.data());
        break;
      }
      case 4: {
        const double value = TakeDouble(in);
        const int decimals = in.ConsumeBool() ? TakeInt(in) : in.ConsumeIntegralInRange<int>(0, 9);
        const double r = Rnd(value, decimals);
        if (decimals >= 0 && decimals <= 9 && std::fabs(value) < 1e6) {
          const double unit = std::pow(10.0, -decimals);
          KALDER_FUZZ_CHECK(std::fabs(r - value) <= 0.5 * unit + 1e-9);
        }
        break;
      }
      default:
        _dbg_trace("%s %d %f", "fuzz", TakeInt(in), TakeDouble(in));
        break;
    }
  }
  return 0;
}
