/* The floor for kalder monitor --no-log: the same work written plainly. 64 KiB
 * reads, lines split with memchr, the checksum checked, and for every time
 * sentence (RMC, GGA, GLL, GNS, ZDA of any talker) a row with its UTC, GPS week
 * and seconds of week, one printf a row. The time-only kinds take the date of the
 * latest RMC or ZDA; no leap table (GPS - UTC fixed at 18 s), no log, no epochs.
 *
 *   kalder_nmea_row_floor capture.nmea > rows.txt
 */
#include <stdio.h>
#include <string.h>

#include "floor_lines.h"

static int day = 1, month = 1, year = 2000; /* the latest date seen */

static int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

static int Two(const char* p) { return (p[0] - '0') * 10 + (p[1] - '0'); }

static long long DaysFromCivil(long long y, int m, int d) {
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const long long yoe = y - era * 400;
  const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

/* The start of field n (0: the address) of a sentence, or NULL. */
static const char* Field(const char* s, const char* end, int n) {
  for (; n > 0; --n) {
    s = memchr(s, ',', (size_t)(end - s));
    if (s == NULL) return NULL;
    ++s;
  }
  return s;
}

static void Row(const char* line, size_t length) {
  while (length > 0 && (line[length - 1] == '\r')) --length;
  if (length < 10 || line[0] != '$' || line[length - 3] != '*') return;
  unsigned sum = 0;
  for (size_t i = 1; i < length - 3; ++i) sum ^= (unsigned char)line[i];
  if ((int)sum != Hex(line[length - 2]) * 16 + Hex(line[length - 1])) return;
  const char* end = line + length - 3;
  const char* type = line + 3;
  int timeField;
  if (memcmp(type, "RMC,", 4) == 0 || memcmp(type, "GGA,", 4) == 0 || memcmp(type, "GNS,", 4) == 0 ||
      memcmp(type, "ZDA,", 4) == 0) {
    timeField = 1;
  } else if (memcmp(type, "GLL,", 4) == 0) {
    timeField = 5;
  } else {
    return;
  }
  const char* t = Field(line, end, timeField);
  if (t == NULL || end - t < 6 || t[0] < '0' || t[0] > '9') return;
  double second = 0.0;
  if (sscanf(t + 4, "%lf", &second) != 1) return;
  if (memcmp(type, "RMC,", 4) == 0) {
    const char* d = Field(t, end, 8);
    if (d != NULL && end - d >= 6 && d[0] >= '0' && d[0] <= '9') {
      day = Two(d), month = Two(d + 2), year = Two(d + 4) < 80 ? 2000 + Two(d + 4) : 1900 + Two(d + 4);
    }
  } else if (memcmp(type, "ZDA,", 4) == 0) {
    const char* d = Field(t, end, 1);
    if (d != NULL && end - d >= 10 && d[0] >= '0' && d[0] <= '9') {
      day = Two(d), month = Two(d + 3), year = Two(d + 6) * 100 + Two(d + 8);
    }
  }
  const int hour = Two(t), minute = Two(t + 2);
  const double utc = (double)DaysFromCivil(year, month, day) * 86400.0 + hour * 3600.0 + minute * 60.0 + second;
  const double gps = utc - 315964800.0 + 18.0;
  const int week = (int)(gps / 604800.0);
  printf("%.*s %04d-%02d-%02dT%02d:%02d:%06.3fZ %d %.3f\n", 5, line + 1, year, month, day, hour, minute, second,
         week, gps - week * 604800.0);
}

int main(int argc, char** argv) { return ReadLines(argc, argv, "kalder_nmea_row_floor", Row); }
