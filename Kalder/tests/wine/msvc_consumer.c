/* A host as an MSVC toolchain builds it (clang-cl, lld-link), against the
 * unpacked zip's C header and Kalder.lib only: no C runtime and no Windows SDK,
 * its few system calls declared here and linked through an import library of
 * their own. It calls every C function of Kalder.h and prints each result's bits,
 * one line per call, for comparison with the same calls on Linux
 * (msvc_consumer.expected). Exit status 0 when it got that far. */
#include <kalder/Kalder.h>

/* What the compiler's floating-point code expects a C runtime to define. */
int _fltused = 0;

__declspec(dllimport) void* __stdcall GetStdHandle(unsigned long handle);
__declspec(dllimport) int __stdcall WriteFile(void* file, const void* bytes, unsigned long length,
                                              unsigned long* written, void* overlapped);
__declspec(dllimport) void __stdcall ExitProcess(unsigned int status);

static char out[8192];
static unsigned long used = 0;

static void Text(const char* text) {
  while (*text != '\0' && used < sizeof out) out[used++] = *text++;
}

static void Bits(const char* call, double value) {
  union {
    double d;
    unsigned long long u;
  } bits;
  int shift;
  bits.d = value;
  Text(call);
  Text(" = ");
  for (shift = 60; shift >= 0; shift -= 4) {
    const char digit[2] = {"0123456789abcdef"[(bits.u >> shift) & 15u], '\0'};
    Text(digit);
  }
  Text("\n");
}

typedef double (*Conversion)(double);

/* The entry point: no runtime calls main, and it returns through ExitProcess. */
void KalderMain(void) {
  /* Not static: a dllimport function's address is known only once loaded. */
  const struct {
    const char* name;
    Conversion f;
  } conversions[] = {
      {"ConvMeterToFeet", ConvMeterToFeet}, {"ConvFeetToMeter", ConvFeetToMeter},
      {"ConvMeterToIntFeet", ConvMeterToIntFeet}, {"ConvIntFeetToMeter", ConvIntFeetToMeter},
      {"ConvRadToGon", ConvRadToGon}, {"ConvGonToRad", ConvGonToRad},
      {"ConvRadToDeg", ConvRadToDeg}, {"ConvDegToRad", ConvDegToRad},
      {"ConvRadToMil", ConvRadToMil}, {"ConvMilToRad", ConvMilToRad},
      {"ConvPercToRad", ConvPercToRad}, {"ConvRadToPerc", ConvRadToPerc},
      {"ConvRadToDMS", ConvRadToDMS}, {"ConvDMSToRad", ConvDMSToRad},
      {"ConvHPaToTorr", ConvHPaToTorr}, {"ConvTorrToHPa", ConvTorrToHPa},
      {"ConvHPaToInHg", ConvHPaToInHg}, {"ConvInHgToHPa", ConvInHgToHPa},
      {"ConvCelsToFahr", ConvCelsToFahr}, {"ConvFahrToCels", ConvFahrToCels},
  };
  /* Ordinary values, a negative, a tiny one (CelsToFahr's worst case on x87
   * lies near 0 F), and the far end of the doubles. */
  static const struct {
    const char* text;
    double value;
  } inputs[] = {{"1", 1.0}, {"-0.7", -0.7}, {"12.34567", 12.34567}, {"1013.25", 1013.25},
                {"-17.7", -17.7}, {"1e-300", 1e-300}, {"1e300", 1e300}};
  const double angles[] = {6.2, 0.1, 3.0};
  unsigned long written = 0;
  unsigned i, j;
  double a;
  for (i = 0; i < sizeof conversions / sizeof conversions[0]; ++i) {
    for (j = 0; j < sizeof inputs / sizeof inputs[0]; ++j) {
      char call[64];
      unsigned n = 0;
      const char* p;
      for (p = conversions[i].name; *p != '\0'; ++p) call[n++] = *p;
      call[n++] = '(';
      for (p = inputs[j].text; *p != '\0'; ++p) call[n++] = *p;
      call[n++] = ')';
      call[n] = '\0';
      Bits(call, conversions[i].f(inputs[j].value));
    }
  }
  a = -7.5;
  ControlAngle(&a);
  Bits("ControlAngle(-7.5)", a);
  a = 10.0;
  TestAngleDif(&a);
  Bits("TestAngleDif(10)", a);
  Bits("dAngleMean(6.2, 0.1, 3)", dAngleMean(3, angles));
  Bits("Rnd(2.675, 2)", Rnd(2.675, 2));
  Bits("Rnd(-1234.5, -2)", Rnd(-1234.5, -2));
  _dbg_trace("%d %s", 1, "two");
  WriteFile(GetStdHandle((unsigned long)-11), out, used, &written, 0);
  ExitProcess(written == used ? 0u : 1u);
}
