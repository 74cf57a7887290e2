/* The floor for kalder monitor's throughput: the least a program can do to print
 * the time of every RMC in a capture. 64 KiB reads, lines split with memchr, the
 * RMC time and date read with sscanf, one printf a row; no checksum, no other
 * sentence types, no GPS conversion, no log.
 *
 *   kalder_nmea_floor capture.nmea > rows.txt
 */
#include <stdio.h>
#include <string.h>

#include "floor_lines.h"

static void Row(const char* line, size_t length) {
  /* "$xxRMC,hhmmss.ss,A,...,ddmmyy,..." */
  if (length < 7 || line[0] != '$' || memcmp(line + 3, "RMC,", 4) != 0) return;
  char copy[256];
  if (length >= sizeof copy) return;
  memcpy(copy, line, length);
  copy[length] = '\0';
  int hh = 0, mm = 0, day = 0, month = 0, yy = 0;
  double ss = 0.0;
  if (sscanf(copy + 7, "%2d%2d%lf", &hh, &mm, &ss) != 3) return;
  /* The date is field 9. */
  const char* p = copy;
  for (int field = 0; field < 9 && p != NULL; ++field) {
    p = strchr(p, ',');
    if (p != NULL) ++p;
  }
  if (p == NULL || sscanf(p, "%2d%2d%2d", &day, &month, &yy) != 3) return;
  printf("%02d-%02d-%02d %02d:%02d:%06.3f\n", yy, month, day, hh, mm, ss);
}

int main(int argc, char** argv) { return ReadLines(argc, argv, "kalder_nmea_floor", Row); }
