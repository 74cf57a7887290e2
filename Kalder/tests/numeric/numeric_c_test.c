/* A C host calls every numeric helper through Kalder.h compiled as C and checks
 * the results. Exits non-zero with a message on the first mismatch. */
#include <kalder/Kalder.h>

#include <stdio.h>
#include <string.h>

/* Mismatches add up here and do not stop the run; main reads the total once, at the end. */
static int failures = 0;

/* Comparing bytes also means a NaN matches only a NaN with the same bits. */
static void same(const char* what, double got, double want) {
  /* Bit for bit: -0.0 is not 0.0. */
  if (memcmp(&got, &want, sizeof got) != 0) {
    /* Seventeen significant digits tell any two different doubles apart, so even a last-bit miss
       shows in the message. */
    printf("FAIL %s: got %.17g, want %.17g\n", what, got, want);
    ++failures;
  }
}

int main(void) {
  const double pi = 3.141592653589793;
  double a;
  const double angles[3] = {0.2, 3.0, 6.0};

  same("ConvMeterToFeet", ConvMeterToFeet(1200.0), 3937.0);
  same("ConvFeetToMeter", ConvFeetToMeter(3937.0), 1200.0);
  same("ConvMeterToIntFeet", ConvMeterToIntFeet(0.3048), 1.0);
  same("ConvIntFeetToMeter", ConvIntFeetToMeter(1.0), 0.3048);
  same("ConvRadToGon", ConvRadToGon(pi), 200.0);
  same("ConvGonToRad", ConvGonToRad(200.0), pi);
  same("ConvRadToDeg", ConvRadToDeg(pi), 180.0);
  same("ConvDegToRad", ConvDegToRad(180.0), pi);
  same("ConvRadToMil", ConvRadToMil(pi), 3200.0);
  same("ConvMilToRad", ConvMilToRad(3200.0), pi);
  same("ConvPercToRad", ConvPercToRad(0.0), 1.5707963267948966);
  same("ConvRadToPerc", ConvRadToPerc(0.0), 100.0);
  same("ConvHPaToTorr", ConvHPaToTorr(1013.25), 760.0);
  same("ConvTorrToHPa", ConvTorrToHPa(760.0), 1013.25);
  same("ConvHPaToInHg", ConvHPaToInHg(0.1), 0.002952998750803818);
  same("ConvInHgToHPa", ConvInHgToHPa(0.1), 3.386388157894737);
  same("ConvCelsToFahr", ConvCelsToFahr(100.0), 212.0);
  same("ConvFahrToCels", ConvFahrToCels(32.0), 0.0);
  same("ConvRadToDMS", ConvRadToDMS(pi), 180.0);
  same("ConvDMSToRad", ConvDMSToRad(12.34567), 0.21960459869114318);

  /* The angle is changed in place through the pointer: -1.0 plus a full turn gives 5.283... */
  a = -1.0;
  ControlAngle(&a);
  same("ControlAngle", a, 5.283185307179586);
  /* 4.0 lies beyond pi, so a full turn comes off and leaves about -2.283. */
  a = 4.0;
  TestAngleDif(&a);
  same("TestAngleDif", a, 4.0 - 6.283185307179586);
  /* 6.0 counts as 6.0 - 2 pi, about -0.2832, so the mean is (0.2 + 3.0 - 0.2832) / 3; plain
     averaging would give 3.0667. */
  same("dAngleMean", dAngleMean(3, angles), 0.9722715642734707);
  same("dAngleMean null", dAngleMean(3, NULL), 0.0);
  same("Rnd", Rnd(2.345, 2), 2.35);
  same("Rnd negative", Rnd(-0.4, 0), -0.0);

  if (failures == 0) printf("all numeric helpers answered as expected\n");
  /* The count itself is not returned: POSIX keeps eight bits of an exit status, so 256 would read
     as success. */
  return failures == 0 ? 0 : 1;
}
