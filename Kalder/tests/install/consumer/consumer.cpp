// A host built against the installed headers and library only.
#include <kalder/CENTime.h>
#include <kalder/Kalder.h>

int main() {
  _dbg_trace("%d", 1);
  CENTime t(1930, 18.0, 18);
  t += 604800.0;
  if (t.m_nWeek != 1931 || t.GetGPSTime() != 1931 * 604800.0 + 18.0) return 1;
  return 0;
}
