/* A C host: calls every C-linkage function of Kalder.h, compiled as C against
 * the public header only, and checks that each one returns what its contract
 * says (so that the name, the calling convention and the argument order all
 * reached the right function). Exits 0 when everything holds. */
#include <kalder/Kalder.h>

#include <math.h>
#include <stdio.h>

static int failures = 0;

static void Near(const char* what, double got, double want, double tolerance) {
  if (!(fabs(got - want) <= tolerance)) {
    fprintf(stderr, "%s: got %.17g, want %.17g\n", what, got, want);
    ++failures;
  }
}

#define EXACT(call, want) Near(#call, (call), (want), 0.0)
#define NEAR(call, want) Near(#call, (call), (want), 1e-9)

int main(void) {
  const double pi = 3.141592653589793;
  const double twoPi = 6.283185307179586;

  EXACT(ConvMeterToFeet(1200.0), 3937.0);
  EXACT(ConvFeetToMeter(3937.0), 1200.0);
  EXACT(ConvMeterToIntFeet(0.3048), 1.0);
  EXACT(ConvIntFeetToMeter(1.0), 0.3048);
  NEAR(ConvRadToGon(pi), 200.0);
  NEAR(ConvGonToRad(200.0), pi);
  NEAR(ConvRadToDeg(pi), 180.0);
  NEAR(ConvDegToRad(180.0), pi);
  EXACT(ConvRadToMil(pi), 3200.0);
  NEAR(ConvMilToRad(3200.0), pi);
  EXACT(ConvPercToRad(100.0), 0.0);
  NEAR(ConvPercToRad(0.0), pi / 2.0);
  EXACT(ConvRadToPerc(0.0), 100.0);
  EXACT(ConvRadToDMS(pi), 180.0);
  EXACT(ConvRadToDMS(-pi / 2.0), -90.0);
  NEAR(ConvDMSToRad(-30.3), -30.5 / 180.0 * pi);
  NEAR(ConvDMSToRad(12.34567), 0.21960459869114318);
  EXACT(ConvHPaToTorr(1013.25), 760.0);
  NEAR(ConvTorrToHPa(760.0), 1013.25);
  NEAR(ConvHPaToInHg(1013.25), 760.0 / 25.4);
  NEAR(ConvInHgToHPa(760.0 / 25.4), 1013.25);
  EXACT(ConvCelsToFahr(100.0), 212.0);
  EXACT(ConvFahrToCels(32.0), 0.0);

  {
    double a = -1.0;
    ControlAngle(&a);
    NEAR(a, twoPi - 1.0);
    a = twoPi;
    ControlAngle(&a);
    EXACT(a, 0.0);
  }
  {
    double d = 4.0;
    TestAngleDif(&d);
    NEAR(d, 4.0 - twoPi);
    d = pi;
    TestAngleDif(&d);
    EXACT(d, pi);
  }
  {
    const double pair[] = {1.0, 2.0};
    const double north[] = {0.1, twoPi - 0.1};
    NEAR(dAngleMean(2, pair), 1.5);
    NEAR(dAngleMean(2, north), 0.0);
    EXACT(dAngleMean(0, pair), 0.0);
    EXACT(dAngleMean(1, north), 0.1);
  }
  EXACT(Rnd(-2.5, 0), -3.0);
  EXACT(Rnd(0.5, 0), 1.0);
  EXACT(Rnd(0.125, 2), 0.13);
  _dbg_trace("%d %s %f", 1, "two", 3.0);

  if (failures != 0) {
    fprintf(stderr, "%d checks failed\n", failures);
    return 1;
  }
  puts("C host: every C-linkage function reached");
  return 0;
}
