/* The floor of kalder monitor --no-log on a recording: the same rows, byte for
 * byte, written as plainly and as fast as C does it, so that monitor's time is
 * measured against its work and not against a slower program.
 *
 *   kalder_monitor_floor [--jsonl] [--log LOG] FILE > rows
 *
 * The rows are those of `kalder monitor --no-log --format tsv` (or jsonl) with
 * the leap-second list tools/tests/leap-seconds.list, whose entries and expiry
 * are the table below. The work, as monitor does it:
 *   - the file in 64 KiB reads, lines split with memchr (LF or CRLF), line
 *     numbers counted;
 *   - UBX and RTCM 3 frames cut out of the stream where a line holds one's
 *     first byte (B5 62 and a Fletcher sum; D3 and a CRC-24Q), so that the
 *     lines are those of the text around them, as monitor's scanner reads it;
 *     a frame whose check fails is text from one byte past its first;
 *   - each good UBX frame of NAV-TIMEGPS, NAV-TIMEUTC, NAV-PVT or TIM-TP read
 *     by hand into a row of its own (its byte offset in the input, tacc_ns
 *     and qerr_ps where it has them), written in the stream's order behind the
 *     sentences of the epochs not yet whole; the leap count of NAV-TIMEGPS and
 *     NAV-TIMELS, when valid and not the firmware's default, is then every
 *     row's GPS - UTC (source "receiver");
 *   - every sentence's XOR checksum checked, eight bytes at a time; a sentence
 *     without "*hh" is taken when its fields are all there;
 *   - for RMC, GGA, GLL, GNS and ZDA of any talker: the time, date and fix
 *     fields read by hand and checked (a malformed one gives no row);
 *   - the sentences of one time of day held as an epoch until it is whole, the
 *     time-only ones dated from the epoch's first dated sentence or the latest
 *     one, a day on or back across midnight; before the first date, from the
 *     first date back;
 *   - GPS - UTC from the leap table (the interval of the last lookup first, then
 *     a binary search), the list's expiry, the GPS week and seconds of week in
 *     integer milliseconds;
 *   - the 16 columns of each row written digit by digit into a 64 KiB buffer,
 *     flushed with write(2);
 *   - with --log, the floor of monitor's logged run: every line of FILE, its
 *     line end included, appended to LOG as a line of the status log's form
 *     ("20170101 00:00:00     250ms: <COM1><ASCII>" and the bytes, then "\n"),
 *     with one open(O_APPEND), write and close each, as the log's contract
 *     has it (the local date and time made again only when the second
 *     changes, the elapsed time always in ms: past a minute the log writes
 *     minutes in as many characters); the lines logged are those of the
 *     text, the log floor being measured on sentences alone.
 * What a recording of text never needs is left out, and monitor's own tests
 * cover it: a "$" after other bytes in a line, control bytes, bare CR line
 * ends, --date, --reference (a recording is given no rollover mark without
 * it), the summary on standard error. Fractions of a second beyond the
 * millisecond are kept to the nanosecond and rounded half away from zero,
 * where monitor rounds a double: a tie may differ there.
 * Exit status: 0, 1 when FILE cannot be read or the rows cannot be written,
 * 2 for a bad command line. */
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

/* ---- the leap table -------------------------------------------------------- */

/* GPS - UTC from each step on, in UTC seconds since 1970 (TAI - UTC - 19). */
static const struct {
  int64_t utc;
  int offset;
} kLeap[] = {
    {63072000, -9},   {78796800, -8},   {94694400, -7},   {126230400, -6},  {157766400, -5},
    {189302400, -4},  {220924800, -3},  {252460800, -2},  {283996800, -1},  {315532800, 0},
    {362793600, 1},   {394329600, 2},   {425865600, 3},   {489024000, 4},   {567993600, 5},
    {631152000, 6},   {662688000, 7},   {709948800, 8},   {741484800, 9},   {773020800, 10},
    {820454400, 11},  {867715200, 12},  {915148800, 13},  {1136073600, 14}, {1230768000, 15},
    {1341100800, 16}, {1435708800, 17}, {1483228800, 18},
};
enum { kLeaps = sizeof kLeap / sizeof kLeap[0] };
static const int64_t kExpiryMs = 1767225600000LL; /* the list's "#@": 2026-01-01 */
static const int64_t kGpsEpochMs = 315964800000LL;
static const int64_t kDayMs = 86400000LL;
static const int64_t kWeekMs = 604800000LL;

/* The offset in force from the latest step at or before a UTC instant (the
 * first step's before all of them), and the interval it holds for. */
static int64_t g_leapFrom = 1, g_leapTo = 0;
static int g_leapOffset;

static int LeapAtUtcMs(int64_t utcMs) {
  if (utcMs >= g_leapFrom && utcMs < g_leapTo) return g_leapOffset;
  int lo = 0, hi = kLeaps; /* steps [0, lo) have begun, [hi, n) have not */
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    if (kLeap[mid].utc * 1000 <= utcMs) lo = mid + 1; else hi = mid;
  }
  g_leapOffset = kLeap[lo > 0 ? lo - 1 : 0].offset;
  g_leapFrom = lo > 0 ? kLeap[lo - 1].utc * 1000 : INT64_MIN;
  g_leapTo = lo < kLeaps ? kLeap[lo].utc * 1000 : INT64_MAX;
  return g_leapOffset;
}

/* The step's start on the GPS scale, in units of 1 / scale s. */
static int64_t StepOnGps(int i, int64_t scale) {
  return (kLeap[i].utc * 1000 - kGpsEpochMs + kLeap[i].offset * 1000LL) * scale;
}

/* The offset in force at a GPS instant in units of 1 / (1000 * scale) s. */
static int LeapAtGps(int64_t gps, int64_t scale) {
  int offset = kLeap[0].offset;
  for (int i = 0; i < kLeaps && gps >= StepOnGps(i, scale); ++i) offset = kLeap[i].offset;
  return offset;
}

/* True inside an inserted second: UTC reads 23:59:60 there. */
static int InLeapSecond(int64_t gpsMs) {
  for (int i = 1; i < kLeaps; ++i) {
    if (gpsMs >= StepOnGps(i, 1)) continue;
    const int before = kLeap[i - 1].offset;
    return kLeap[i].offset > before && gpsMs - before * 1000LL >= kLeap[i].utc * 1000 - kGpsEpochMs;
  }
  return 0;
}

/* ---- the calendar ------------------------------------------------------------ */

static int64_t DaysFromCivil(int y, int m, int d) {
  y -= m <= 2;
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = y - era * 400;                                /* [0, 399] */
  const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1; /* [0, 365] */
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;          /* [0, 146096] */
  return (int64_t)era * 146097 + doe - 719468;
}

static void CivilFromDays(int64_t z, int* year, int* month, int* day) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = (unsigned)(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  *day = (int)(doy - (153 * mp + 2) / 5 + 1);
  *month = (int)(mp < 10 ? mp + 3 : mp - 9);
  *year = (int)(yoe + era * 400 + (*month <= 2));
}

static int IsRealDate(int y, int m, int d) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m < 1 || m > 12 || d < 1) return 0;
  const int leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return d <= kDays[m - 1] + (m == 2 && leap);
}

/* ---- a time sentence ---------------------------------------------------------- */

enum Validity { kUnknown, kValid, kInvalid };
enum DateSource { kSentence, kCarried, kHost, kFollowing };
static const char* const kDateSourceName[] = {"sentence", "carried", "host", "following"};

typedef struct {
  int64_t line;
  char address[5];
  int hour, minute, second, decimals; /* decimals -1: no point */
  int64_t fractionNs;
  int64_t todNs; /* since midnight: the epoch's key */
  int hasDate;   /* the sentence's own */
  int64_t days;  /* since 1970: its own, or the one it is given */
  int year, month, day;
  enum Validity validity;
  int checksum;
  enum DateSource dateSource;
  uint64_t offset; /* of its "$" in the input */
} TimeSentence;

/* GPS - UTC as the receiver has it: the latest report, when it is a count to
 * trust (valid, and not the firmware's default), is every row's offset. */
static int g_receiverKnown, g_receiverCount;

static int Digit(char c) { return c >= '0' && c <= '9'; }
static int Two(const char* p) { return (p[0] - '0') * 10 + (p[1] - '0'); }
static int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

/* "hhmmss[.d...]"; 0 when malformed. */
static int ReadTime(const char* t, size_t n, TimeSentence* s) {
  if (n < 6) return 0;
  for (int i = 0; i < 6; ++i) if (!Digit(t[i])) return 0;
  s->hour = Two(t), s->minute = Two(t + 2), s->second = Two(t + 4);
  if (s->hour > 23 || s->minute > 59 || s->second > 60) return 0;
  s->decimals = -1;
  s->fractionNs = 0;
  if (n > 6) {
    if (t[6] != '.') return 0;
    int64_t scale = 100000000;
    for (size_t i = 7; i < n; ++i) {
      if (!Digit(t[i])) return 0;
      s->fractionNs += (t[i] - '0') * scale;
      scale /= 10;
    }
    s->decimals = (int)(n - 7);
  }
  s->todNs = ((s->hour * 60 + s->minute) * 60 + s->second) * 1000000000LL + s->fractionNs;
  return 1;
}

static int SetDate(TimeSentence* s, int y, int m, int d) {
  if (!IsRealDate(y, m, d)) return 0;
  s->hasDate = 1;
  s->year = y, s->month = m, s->day = d;
  s->days = DaysFromCivil(y, m, d);
  return 1;
}

/* ---- the rows ------------------------------------------------------------------ */

static char g_out[65536];
static size_t g_used;
static int g_jsonl;
static int g_writeFailed;

static void Flush(void) {
  size_t done = 0;
  while (done < g_used && !g_writeFailed) {
    const ssize_t n = write(1, g_out + done, g_used - done);
    if (n >= 0) done += (size_t)n;
    else if (errno != EINTR) g_writeFailed = 1;
  }
  g_used = 0;
}

static char* Put(char* p, const char* text) {
  const size_t n = strlen(text);
  memcpy(p, text, n);
  return p + n;
}

/* Decimal digits two at a time, from a table of the hundred pairs. */
static const char kPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

static char* PutPair(char* p, unsigned v) {
  memcpy(p, kPairs + 2 * v, 2);
  return p + 2;
}

static char* PutUnsigned(char* p, uint64_t v) {
  int n = 1;
  for (uint64_t power = 10; n < 20 && v >= power; power *= 10) ++n;
  char* const end = p + n;
  char* q = end;
  for (; v >= 100; v /= 100) q -= 2, memcpy(q, kPairs + 2 * (v % 100), 2);
  if (v >= 10) memcpy(q - 2, kPairs + 2 * v, 2);
  else q[-1] = (char)('0' + v);
  return end;
}

static char* PutSigned(char* p, int64_t v) {
  if (v < 0) *p++ = '-';
  return PutUnsigned(p, v < 0 ? 0 - (uint64_t)v : (uint64_t)v);
}

/* -13995 ms is "-13.995". */
static char* PutMs(char* p, int64_t ms) {
  const uint64_t m = ms < 0 ? 0 - (uint64_t)ms : (uint64_t)ms;
  if (ms < 0) *p++ = '-';
  p = PutUnsigned(p, m / 1000);
  const unsigned f = (unsigned)(m % 1000);
  p[0] = '.', p[1] = (char)('0' + f / 100);
  return PutPair(p + 2, f % 100);
}

/* "2017-01-01T00:00:00.250Z": every year of a sentence has four digits. */
static char* PutUtc(char* p, unsigned year, unsigned month, unsigned day, unsigned hour, unsigned minute,
                    unsigned second, unsigned ms) {
  p = PutPair(p, year / 100);
  p = PutPair(p, year % 100);
  *p++ = '-';
  p = PutPair(p, month);
  *p++ = '-';
  p = PutPair(p, day);
  *p++ = 'T';
  p = PutPair(p, hour);
  *p++ = ':';
  p = PutPair(p, minute);
  *p++ = ':';
  p = PutPair(p, second);
  *p++ = '.';
  *p++ = (char)('0' + ms / 100);
  p = PutPair(p, ms % 100);
  *p++ = 'Z';
  return p;
}

static char* PutJsonString(char* p, const char* s, size_t n) {
  *p++ = '"';
  for (size_t i = 0; i < n; ++i) {
    if (s[i] == '"' || s[i] == '\\') *p++ = '\\';
    *p++ = s[i];
  }
  *p++ = '"';
  return p;
}

static void Row(const TimeSentence* s) {
  int64_t utcMs, gpsMs;
  int beforeEpoch; /* of the time before rounding */
  int offset, year = s->year, month = s->month, day = s->day, hour = s->hour, minute = s->minute,
              second = s->second, ms;
  if (s->second < 60 && s->decimals <= 3) {
    /* The common case: the UTC shown is the sentence's own. */
    ms = (int)(s->fractionNs / 1000000);
    utcMs = s->days * kDayMs + s->todNs / 1000000;
    offset = LeapAtUtcMs(utcMs);
    gpsMs = utcMs - kGpsEpochMs + offset * 1000LL;
    beforeEpoch = gpsMs < 0;
  } else {
    /* Second 60 is the offset's before the step, one second on; what rounds to
     * the next millisecond may cross a step, and the UTC shown is then worked
     * out again from the GPS time. */
    const int sixty = s->second == 60;
    const int64_t utcNs = s->days * kDayMs * 1000000 + s->todNs;
    const int64_t baseNs = sixty ? utcNs - 1000000000LL : utcNs;
    offset = LeapAtUtcMs(baseNs >= 0 ? baseNs / 1000000 : -((-baseNs + 999999) / 1000000));
    const int64_t gpsNs = utcNs - kGpsEpochMs * 1000000 + offset * 1000000000LL;
    beforeEpoch = gpsNs < 0;
    gpsMs = gpsNs >= 0 ? (gpsNs + 500000) / 1000000 : -((-gpsNs + 500000) / 1000000);
    const int rounded = LeapAtGps(gpsMs, 1);
    if (rounded != offset && offset == LeapAtGps(gpsNs, 1000000)) offset = rounded;
    const int inserted = InLeapSecond(gpsMs);
    utcMs = gpsMs + kGpsEpochMs - offset * 1000LL;
    const int64_t shownMs = utcMs - (inserted ? 1000 : 0);
    int64_t days = shownMs / kDayMs, msOfDay = shownMs % kDayMs;
    if (msOfDay < 0) msOfDay += kDayMs, --days;
    CivilFromDays(days, &year, &month, &day);
    hour = (int)(msOfDay / 3600000), minute = (int)(msOfDay / 60000 % 60);
    second = (int)(msOfDay / 1000 % 60) + inserted, ms = (int)(msOfDay % 1000);
  }
  const char* leapSource = utcMs >= kExpiryMs ? "expired" : "list";
  if (g_receiverKnown) {
    /* The receiver's count: the UTC as sent, the GPS columns moved. */
    gpsMs += (g_receiverCount - offset) * 1000LL;
    offset = g_receiverCount;
    leapSource = "receiver";
  }
  int64_t week = gpsMs / kWeekMs, sowMs = gpsMs % kWeekMs;
  if (sowMs < 0) sowMs += kWeekMs, --week;
  const char* valid = s->validity == kValid ? "yes" : s->validity == kInvalid ? "no" : "";

  if (g_used + 512 > sizeof g_out) Flush();
  char* p = g_out + g_used;
  if (!g_jsonl) {
    p = PutSigned(p, s->line);
    *p++ = '\t';
    memcpy(p, s->address, 5), p += 5;
    *p++ = '\t';
    p = PutUtc(p, year, month, day, hour, minute, second, ms);
    *p++ = '\t';
    p = PutSigned(p, week);
    *p++ = '\t';
    p = PutMs(p, sowMs);
    *p++ = '\t';
    p = PutMs(p, gpsMs);
    *p++ = '\t';
    p = PutSigned(p, offset);
    *p++ = '\t';
    p = Put(p, leapSource);
    *p++ = '\t';
    p = Put(p, kDateSourceName[s->dateSource]);
    *p++ = '\t';
    p = Put(p, valid);
    p = Put(p, s->checksum ? "\tok\t\t" : "\tnochecksum\t\t");
    if (beforeEpoch) p = Put(p, "before-epoch");
    *p++ = '\t';
    p = PutUnsigned(p, s->offset);
    *p++ = '\t';
    *p++ = '\t';
  } else {
    p = Put(p, "{\"line\":");
    p = PutSigned(p, s->line);
    p = Put(p, ",\"sentence\":");
    p = PutJsonString(p, s->address, 5);
    p = Put(p, ",\"utc\":\"");
    p = PutUtc(p, year, month, day, hour, minute, second, ms);
    p = Put(p, "\",\"week\":");
    p = PutSigned(p, week);
    p = Put(p, ",\"sow\":");
    p = PutMs(p, sowMs);
    p = Put(p, ",\"gps_seconds\":");
    p = PutMs(p, gpsMs);
    p = Put(p, ",\"leap\":");
    p = PutSigned(p, offset);
    p = Put(p, ",\"leap_source\":\"");
    p = Put(p, leapSource);
    p = Put(p, "\",\"date_source\":\"");
    p = Put(p, kDateSourceName[s->dateSource]);
    p = Put(p, s->validity == kValid ? "\",\"valid\":true" : s->validity == kInvalid ? "\",\"valid\":false" : "\",\"valid\":null");
    p = Put(p, s->checksum ? ",\"check\":\"ok\",\"offset_ms\":null,\"suspect\":"
                           : ",\"check\":\"nochecksum\",\"offset_ms\":null,\"suspect\":");
    p = Put(p, beforeEpoch ? "\"before-epoch\",\"offset\":" : "null,\"offset\":");
    p = PutUnsigned(p, s->offset);
    p = Put(p, ",\"tacc_ns\":null,\"qerr_ps\":null}");
  }
  *p++ = '\n';
  g_used = (size_t)(p - g_out);
}

/* ---- the rows of UBX time messages ------------------------------------------------ */

/* What a NAV-TIMEGPS, NAV-TIMEUTC, NAV-PVT, TIM-TP or NAV-TIMELS says, read by
 * hand from its payload (little-endian). */
typedef struct {
  const char* name; /* the row's SENTENCE; NULL: no row (NAV-TIMELS) */
  int hasInstant, gpsScale, sixty, valid;
  int64_t ms; /* GPS: since 1980-01-06; UTC: since 1970, second 59 for a 60 */
  int32_t ns; /* 0-999999 more */
  int hasTacc, hasQerr, hasLeap, leapValid;
  uint32_t tacc;
  int32_t qerr;
  int leap;
} UbxTime;

static uint32_t U4(const unsigned char* p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}
static unsigned U2(const unsigned char* p) { return p[0] | (unsigned)p[1] << 8; }

static void SetInstant(UbxTime* t, int gps, int64_t ms, int64_t ns) {
  int64_t carry = ns / 1000000;
  ns -= carry * 1000000;
  if (ns < 0) ns += 1000000, --carry;
  t->hasInstant = 1, t->gpsScale = gps, t->ms = ms + carry, t->ns = (int32_t)ns;
}

/* Year at p, then month, day, hour, minute, second; nano. */
static void UtcFields(UbxTime* t, const unsigned char* p, int32_t nano) {
  const int year = (int)U2(p), hour = p[4], minute = p[5], second = p[6];
  if (!IsRealDate(year, p[2], p[3]) || hour > 23 || minute > 59 || second > 60 || nano < -1000000000 ||
      nano > 1000000000) {
    return;
  }
  t->sixty = second == 60;
  SetInstant(t, 0, DaysFromCivil(year, p[2], p[3]) * kDayMs + ((hour * 60 + minute) * 60 + (t->sixty ? 59 : second)) * 1000LL,
             nano);
}

/* A whole frame whose checksum holds; 0 when it is none of these. */
static int ReadUbx(const unsigned char* f, size_t size, UbxTime* t) {
  const size_t n = size - 8;
  const unsigned char* p = f + 6;
  const unsigned id = (unsigned)f[2] << 8 | f[3];
  memset(t, 0, sizeof *t);
  if (id == 0x0120 && n >= 16) { /* NAV-TIMEGPS */
    t->name = "UBX-NAV-TIMEGPS";
    const int week = (int16_t)U2(p + 8);
    SetInstant(t, 1, week * kWeekMs + U4(p), (int32_t)U4(p + 4));
    t->valid = (p[11] & 3) == 3;
    t->hasTacc = 1, t->tacc = U4(p + 12);
    t->hasLeap = 1, t->leap = (int8_t)p[10], t->leapValid = (p[11] & 4) != 0;
  } else if (id == 0x0121 && n >= 20) { /* NAV-TIMEUTC */
    t->name = "UBX-NAV-TIMEUTC";
    t->hasTacc = 1, t->tacc = U4(p + 4);
    UtcFields(t, p + 12, (int32_t)U4(p + 8));
    t->valid = t->hasInstant && (p[19] & 7) == 7;
  } else if (id == 0x0107 && n >= 84) { /* NAV-PVT */
    t->name = "UBX-NAV-PVT";
    t->hasTacc = 1, t->tacc = U4(p + 12);
    UtcFields(t, p + 4, (int32_t)U4(p + 16));
    t->valid = t->hasInstant && (p[11] & 3) == 3;
  } else if (id == 0x0D01 && n >= 16) { /* TIM-TP: the next pulse */
    t->name = "UBX-TIM-TP";
    const int64_t ms = U2(p + 12) * kWeekMs + U4(p);
    const int64_t subNs = (int64_t)(((uint64_t)U4(p + 4) * 1000000) >> 32);
    t->hasQerr = (p[14] & 0x10) == 0, t->qerr = (int32_t)U4(p + 8);
    t->valid = 1;
    if (p[14] & 1) SetInstant(t, 0, kGpsEpochMs + ms, subNs);
    else if ((p[15] & 0x0F) == 0) SetInstant(t, 1, ms, subNs);
  } else if (id == 0x0126 && n >= 24) { /* NAV-TIMELS */
    t->hasLeap = 1, t->leap = (int8_t)p[9];
    t->leapValid = (p[23] & 1) != 0 && p[8] != 0;
  } else {
    return 0;
  }
  return 1;
}

/* Rows of UBX messages wait behind the sentences before them that have no row
 * yet, and go out before the epoch after them. */
typedef struct {
  uint64_t offset;
  size_t length;
  char text[480];
} UbxRow;
static UbxRow* g_ubxRows;
static size_t g_ubxHead, g_ubxCount, g_ubxRoom;

static void ReleaseUbxRows(uint64_t before) {
  for (; g_ubxHead < g_ubxCount && g_ubxRows[g_ubxHead].offset < before; ++g_ubxHead) {
    if (g_used + sizeof g_ubxRows[0].text > sizeof g_out) Flush();
    memcpy(g_out + g_used, g_ubxRows[g_ubxHead].text, g_ubxRows[g_ubxHead].length);
    g_used += g_ubxRows[g_ubxHead].length;
  }
  if (g_ubxHead == g_ubxCount) g_ubxHead = g_ubxCount = 0;
}

static char* PutJsonOr(char* p, int has, int64_t v) { return has ? PutSigned(p, v) : Put(p, "null"); }

/* The row of a frame at byte offset of line line, or only its leap count. */
static void UbxFrame(const UbxTime* t, int64_t line, uint64_t offset, int unwritten) {
  if (t->hasLeap) g_receiverKnown = t->leapValid, g_receiverCount = t->leap;
  if (t->name == NULL || !t->hasInstant) return;
  int leap = t->gpsScale ? LeapAtGps(t->ms, 1) : LeapAtUtcMs(t->ms);
  if (g_receiverKnown) leap = g_receiverCount;
  int64_t gpsMs = t->gpsScale ? t->ms : t->ms - kGpsEpochMs + leap * 1000LL + (t->sixty ? 1000 : 0);
  const int beforeEpoch = gpsMs < 0;
  gpsMs += t->ns >= 500000;
  const int inserted = !g_receiverKnown && InLeapSecond(gpsMs);
  const int64_t utcMs = gpsMs + kGpsEpochMs - leap * 1000LL;
  const int64_t shownMs = utcMs - (inserted ? 1000 : 0);
  int64_t days = shownMs / kDayMs, msOfDay = shownMs % kDayMs;
  if (msOfDay < 0) msOfDay += kDayMs, --days;
  int year, month, day;
  CivilFromDays(days, &year, &month, &day);
  int64_t week = gpsMs / kWeekMs, sowMs = gpsMs % kWeekMs;
  if (sowMs < 0) sowMs += kWeekMs, --week;
  const char* source = g_receiverKnown ? "receiver" : utcMs >= kExpiryMs ? "expired" : "list";

  UbxRow row;
  row.offset = offset;
  char* p = row.text;
  if (!g_jsonl) {
    p = PutSigned(p, line);
    *p++ = '\t';
    p = Put(p, t->name);
    *p++ = '\t';
  } else {
    p = Put(p, "{\"line\":");
    p = PutSigned(p, line);
    p = Put(p, ",\"sentence\":\"");
    p = Put(p, t->name);
    p = Put(p, "\",\"utc\":\"");
  }
  p = PutUtc(p, (unsigned)year, (unsigned)month, (unsigned)day, (unsigned)(msOfDay / 3600000),
             (unsigned)(msOfDay / 60000 % 60), (unsigned)(msOfDay / 1000 % 60) + inserted, (unsigned)(msOfDay % 1000));
  p = Put(p, g_jsonl ? "\",\"week\":" : "\t");
  p = PutSigned(p, week);
  p = Put(p, g_jsonl ? ",\"sow\":" : "\t");
  p = PutMs(p, sowMs);
  p = Put(p, g_jsonl ? ",\"gps_seconds\":" : "\t");
  p = PutMs(p, gpsMs);
  p = Put(p, g_jsonl ? ",\"leap\":" : "\t");
  p = PutSigned(p, leap);
  p = Put(p, g_jsonl ? ",\"leap_source\":\"" : "\t");
  p = Put(p, source);
  if (!g_jsonl) {
    p = Put(p, t->valid ? "\tsentence\tyes\tok\t\t" : "\tsentence\tno\tok\t\t");
    if (beforeEpoch) p = Put(p, "before-epoch");
    *p++ = '\t';
    p = PutUnsigned(p, offset);
    *p++ = '\t';
    if (t->hasTacc) p = PutUnsigned(p, t->tacc);
    *p++ = '\t';
    if (t->hasQerr) p = PutSigned(p, t->qerr);
  } else {
    p = Put(p, t->valid ? "\",\"date_source\":\"sentence\",\"valid\":true" : "\",\"date_source\":\"sentence\",\"valid\":false");
    p = Put(p, ",\"check\":\"ok\",\"offset_ms\":null,\"suspect\":");
    p = Put(p, beforeEpoch ? "\"before-epoch\",\"offset\":" : "null,\"offset\":");
    p = PutUnsigned(p, offset);
    p = Put(p, ",\"tacc_ns\":");
    p = PutJsonOr(p, t->hasTacc, t->tacc);
    p = Put(p, ",\"qerr_ps\":");
    p = PutJsonOr(p, t->hasQerr, t->qerr);
    *p++ = '}';
  }
  *p++ = '\n';
  row.length = (size_t)(p - row.text);
  if (!unwritten && g_ubxHead == g_ubxCount) {
    if (g_used + row.length > sizeof g_out) Flush();
    memcpy(g_out + g_used, row.text, row.length);
    g_used += row.length;
    return;
  }
  if (g_ubxCount == g_ubxRoom) {
    g_ubxRoom = g_ubxRoom ? 2 * g_ubxRoom : 16;
    g_ubxRows = realloc(g_ubxRows, g_ubxRoom * sizeof *g_ubxRows);
    if (g_ubxRows == NULL) {
      fputs("kalder_monitor_floor: out of memory\n", stderr);
      exit(1);
    }
  }
  g_ubxRows[g_ubxCount++] = row;
}

/* ---- epochs and their dates ------------------------------------------------------- */

typedef struct {
  TimeSentence* at;
  size_t count, room;
} Sentences;

static void Push(Sentences* list, const TimeSentence* s) {
  if (list->count == list->room) {
    list->room = list->room ? 2 * list->room : 16;
    list->at = realloc(list->at, list->room * sizeof *list->at);
    if (list->at == NULL) {
      fputs("kalder_monitor_floor: out of memory\n", stderr);
      exit(1);
    }
  }
  list->at[list->count++] = *s;
}

static Sentences g_epoch;   /* the sentences of one time of day */
static Sentences g_waiting; /* epochs before the stream's first date */

/* A date and the time of day it was seen at, which the next ones are dated from. */
typedef struct {
  int set;
  int64_t days, tod;
  int year, month, day;
} Anchor;
static Anchor g_dated;  /* the latest dated sentence */
static Anchor g_moving; /* before any date, at the stream's end: the sentence before */
static Anchor g_host;   /* today, for a stream without a date */
static const int64_t kHalfDayNs = 43200LL * 1000000000;
enum { kMaxWaiting = 100000 };

/* The anchor's day, one on or back when midnight came between the two. */
static void DateFrom(TimeSentence* s, const Anchor* a, enum DateSource source) {
  const int64_t ahead = s->todNs - a->tod;
  s->dateSource = source;
  if (ahead >= -kHalfDayNs && ahead <= kHalfDayNs) {
    s->days = a->days, s->year = a->year, s->month = a->month, s->day = a->day;
  } else {
    s->days = a->days + (ahead < 0 ? 1 : -1);
    CivilFromDays(s->days, &s->year, &s->month, &s->day);
  }
}

static Anchor AnchorOf(const TimeSentence* s) {
  const Anchor a = {1, s->days, s->todNs, s->year, s->month, s->day};
  return a;
}

static void Resolve(TimeSentence* s, const TimeSentence* epochDated) {
  if (s->hasDate) {
    g_dated = AnchorOf(s);
    s->dateSource = kSentence;
  } else if (epochDated != NULL && s < epochDated) {
    s->dateSource = kCarried;
    s->days = epochDated->days, s->year = epochDated->year, s->month = epochDated->month, s->day = epochDated->day;
  } else if (g_dated.set) {
    DateFrom(s, &g_dated, kCarried);
  } else {
    if (!g_moving.set) g_moving = g_host, g_moving.tod = s->todNs;
    DateFrom(s, &g_moving, kHost);
    g_moving = AnchorOf(s);
  }
}

/* The epochs that waited, dated from the first dated sentence back (or, without
 * one, as any other), written in order. */
static void ReleaseWaiting(const TimeSentence* anchor) {
  if (anchor != NULL) {
    Anchor back = AnchorOf(anchor);
    for (size_t i = g_waiting.count; i-- > 0;) {
      DateFrom(&g_waiting.at[i], &back, kFollowing);
      back = AnchorOf(&g_waiting.at[i]);
    }
  } else {
    for (size_t i = 0; i < g_waiting.count; ++i) Resolve(&g_waiting.at[i], NULL);
  }
  for (size_t i = 0; i < g_waiting.count; ++i) {
    if (i == 0 || g_waiting.at[i].todNs != g_waiting.at[i - 1].todNs) ReleaseUbxRows(g_waiting.at[i].offset);
    Row(&g_waiting.at[i]);
  }
  g_waiting.count = 0;
}

static int g_backward = 1;

static void FlushEpoch(void) {
  if (g_epoch.count == 0) return;
  const TimeSentence* firstDated = NULL;
  for (size_t i = 0; i < g_epoch.count && firstDated == NULL; ++i) {
    if (g_epoch.at[i].hasDate) firstDated = &g_epoch.at[i];
  }
  if (g_backward && !g_dated.set) {
    if (firstDated == NULL && g_waiting.count + g_epoch.count <= kMaxWaiting) {
      for (size_t i = 0; i < g_epoch.count; ++i) Push(&g_waiting, &g_epoch.at[i]);
      g_epoch.count = 0;
      return;
    }
    g_backward = 0;
    ReleaseWaiting(firstDated);
  }
  for (size_t i = 0; i < g_epoch.count; ++i) Resolve(&g_epoch.at[i], firstDated);
  ReleaseUbxRows(g_epoch.at[0].offset);
  for (size_t i = 0; i < g_epoch.count; ++i) Row(&g_epoch.at[i]);
  g_epoch.count = 0;
  ReleaseUbxRows(UINT64_MAX);
}

static void Add(const TimeSentence* s) {
  if (g_epoch.count > 0 && g_epoch.at[0].todNs != s->todNs) FlushEpoch();
  Push(&g_epoch, s);
}

/* ---- binary frames ------------------------------------------------------------------- */

enum { kUbxSync1 = 0xB5, kUbxSync2 = 0x62, kRtcm3Preamble = 0xD3 };
enum { kUbxMaxPayload = 8192 }; /* a larger length begins no frame */

/* CRC-24Q a byte at a time: entry b is the CRC of byte b and 24 zero bits. */
static uint32_t g_crc24[256];

static void MakeCrc24Table(void) {
  for (uint32_t b = 0; b < 256; ++b) {
    uint32_t crc = b << 16;
    for (int bit = 0; bit < 8; ++bit) {
      crc <<= 1;
      if (crc & 0x1000000) crc ^= 0x1864CFB;
    }
    g_crc24[b] = crc & 0xFFFFFF;
  }
}

enum Verdict { kGood, kBad, kNotFrame, kMore };

/* What the n bytes from a first byte B5 or D3 on are: a whole frame of *size
 * bytes whose check holds (kGood) or fails (kBad), no frame, or not yet known. */
static enum Verdict Examine(const unsigned char* p, size_t n, size_t* size) {
  if (n < 2) return kMore;
  if (p[0] == kUbxSync1) {
    if (p[1] != kUbxSync2) return kNotFrame;
    if (n < 6) return kMore;
    const size_t payload = p[4] | (size_t)p[5] << 8;
    if (payload > kUbxMaxPayload) return kNotFrame;
    *size = payload + 8;
    if (n < *size) return kMore;
    uint32_t a = 0;
    uint64_t b = 0; /* below 255 * 8196 * 8197 / 2: no reduction a byte */
    for (size_t i = 2; i < *size - 2; ++i) a += p[i], b += a;
    return (a & 0xFF) == p[*size - 2] && (b & 0xFF) == p[*size - 1] ? kGood : kBad;
  }
  if ((p[1] & 0xFC) != 0) return kNotFrame;
  if (n < 3) return kMore;
  *size = ((p[1] & 3u) << 8 | p[2]) + 6;
  if (n < *size) return kMore;
  uint32_t crc = 0;
  for (size_t i = 0; i < *size - 3; ++i) crc = ((crc << 8) ^ g_crc24[((crc >> 16) ^ p[i]) & 0xFF]) & 0xFFFFFF;
  return crc == ((uint32_t)p[*size - 3] << 16 | (uint32_t)p[*size - 2] << 8 | p[*size - 1]) ? kGood : kBad;
}

/* The input as read: g_buffer[0, g_end). Lines are taken before g_text, where a
 * frame that the bytes read so far do not yet decide begins (else g_end);
 * [g_buffer, g_cooked) has had its frames cut out, the bytes from g_cooked on
 * are as read (text up to the first B5 or D3). */
enum { kRead = 65536 };
static char g_buffer[2 * kRead];
static char *g_end = g_buffer, *g_text = g_buffer, *g_cooked = g_buffer;
static int g_final; /* the input has ended: an undecided frame is none */

/* Where the bytes of g_buffer were in the input: g_base is g_buffer[0]'s offset
 * there, each cut the bytes of good frames taken out before a byte of
 * g_buffer, in order; a cursor follows the sentences, which come in order. */
typedef struct {
  size_t at, removed;
} Cut;
static uint64_t g_base;
static Cut* g_cuts;
static size_t g_cutCount, g_cutRoom, g_cutRemoved, g_cursor, g_cursorRemoved;

static uint64_t InputOffset(const char* p) {
  const size_t at = (size_t)(p - g_buffer);
  for (; g_cursor < g_cutCount && g_cuts[g_cursor].at <= at; ++g_cursor) g_cursorRemoved += g_cuts[g_cursor].removed;
  return g_base + at + g_cursorRemoved;
}

/* The UBX time messages cut out and not yet given to the rows: at is where in
 * g_buffer they were, so that they go in the stream's order with the lines. */
typedef struct {
  size_t at;
  uint64_t offset;
  UbxTime time;
} Frame;
static Frame* g_frames;
static size_t g_frameHead, g_frameCount, g_frameRoom;

static void* Grow(void* at, size_t* room, size_t size) {
  *room = *room ? 2 * *room : 64;
  at = realloc(at, *room * size);
  if (at == NULL) {
    fputs("kalder_monitor_floor: out of memory\n", stderr);
    exit(1);
  }
  return at;
}

static void Cutting(const char* w, const unsigned char* frame, size_t size) {
  const size_t at = (size_t)(w - g_buffer);
  UbxTime t;
  if (frame[0] == kUbxSync1 && ReadUbx(frame, size, &t)) {
    if (g_frameCount == g_frameRoom) g_frames = Grow(g_frames, &g_frameRoom, sizeof *g_frames);
    const Frame f = {at, g_base + at + g_cutRemoved, t};
    g_frames[g_frameCount++] = f;
  }
  if (g_cutCount == g_cutRoom) g_cuts = Grow(g_cuts, &g_cutRoom, sizeof *g_cuts);
  const Cut c = {at, size};
  g_cuts[g_cutCount++] = c;
  g_cutRemoved += size;
}

/* The buffer's first shift bytes are done with. */
static void Shift(size_t shift) {
  size_t done = 0;
  for (; done < g_cutCount && g_cuts[done].at <= shift; ++done) g_cutRemoved -= g_cuts[done].removed, g_base += g_cuts[done].removed;
  g_base += shift;
  g_cutCount -= done;
  memmove(g_cuts, g_cuts + done, g_cutCount * sizeof *g_cuts);
  for (size_t i = 0; i < g_cutCount; ++i) g_cuts[i].at -= shift;
  g_cursor = 0, g_cursorRemoved = 0;
  for (size_t i = g_frameHead; i < g_frameCount; ++i) g_frames[i].at -= shift;
}

static int Unwritten(void) { return g_epoch.count + g_waiting.count > 0; }

/* The frames up to g_buffer + at, as of line line. */
static void Frames(size_t at, int64_t line) {
  for (; g_frameHead < g_frameCount && g_frames[g_frameHead].at <= at; ++g_frameHead) {
    UbxFrame(&g_frames[g_frameHead].time, line, g_frames[g_frameHead].offset, Unwritten());
  }
  if (g_frameHead == g_frameCount) g_frameHead = g_frameCount = 0;
}

/* Cuts the good frames out of [from, g_end), from's first byte being B5 or D3,
 * moving the bytes after each one up. A bad frame, or no frame, is a byte of
 * text and the bytes after it are looked at again. */
static void CutFrames(char* from) {
  char* w = from;
  const char* r = from;
  const char* const end = g_end;
  while (r < end) {
    const unsigned char c = (unsigned char)*r;
    if (c == kUbxSync1 || c == kRtcm3Preamble) {
      size_t size = 0;
      const enum Verdict v = Examine((const unsigned char*)r, (size_t)(end - r), &size);
      if (v == kGood) {
        Cutting(w, (const unsigned char*)r, size);
        r += size;
        continue;
      }
      if (v == kMore && !g_final) {
        const size_t rest = (size_t)(end - r);
        memmove(w, r, rest);
        g_text = g_cooked = w;
        g_end = w + rest;
        return;
      }
    }
    *w++ = *r++;
  }
  g_text = g_cooked = g_end = w;
}

/* ---- the sentences of a line ---------------------------------------------------------- */

static int64_t g_line;

/* A byte that ends a run of sentence bytes: below 0x20, above 0x7E, or "$". */
static int Ends(unsigned char c) { return c < 0x20 || c > 0x7E || c == '$'; }

/* True when none of n bytes ends a run, with their XOR in sum: eight at a time.
 * The tests are exact for words without a byte above 0x7F, which no carry then
 * crosses; a word with one is flagged by its own top bit. */
static int Plain(const char* p, size_t n, unsigned* sum) {
  const uint64_t ones = ~(uint64_t)0 / 255, tops = ones * 0x80;
  uint64_t wide = 0, ends = 0;
  for (; n >= 8; p += 8, n -= 8) {
    uint64_t w;
    memcpy(&w, p, 8);
    wide ^= w;
    const uint64_t dollar = w ^ (ones * '$');
    ends |= w | (w + ones) | ~(w + ones * 0x60) | ((dollar - ones) & ~dollar);
  }
  wide ^= wide >> 32, wide ^= wide >> 16, wide ^= wide >> 8;
  unsigned x = (unsigned)(wide & 0xFF);
  int plain = (ends & tops) == 0;
  for (; n > 0; --n, ++p) {
    x ^= (unsigned char)*p;
    if (Ends((unsigned char)*p)) plain = 0;
  }
  *sum = x;
  return plain;
}

/* The kinds: time field, the least fields (the address counted) of a whole one. */
enum Kind { kRmc, kGga, kGll, kGns, kZda };
static const int kTimeField[] = {1, 1, 5, 1, 1};
static const int kLeastFields[] = {12, 15, 7, 13, 7};
static const int kLastUsed[] = {12, 6, 7, 6, 4}; /* the last field a row reads */

/* Field k's start, for k below count; k + 1 below count, or the body's end. */
enum { kKept = 14 };
typedef struct {
  size_t start[kKept];
  int count;
  size_t end;
} Fields;

static size_t FieldLength(const Fields* f, int k) {
  if (k >= f->count) return 0;
  return (k + 1 < f->count ? f->start[k + 1] - 1 : f->end) - f->start[k];
}

/* A sentence from its "$" to the byte before what ended it, with the XOR of
 * its bytes after the "$"; atLineEnd 0: something other than its line's end
 * ended it, and without "*hh" it was cut off. */
static void Sentence(const char* s, size_t n, int atLineEnd, unsigned sum) {
  size_t bodyEnd;
  int checked;
  if (n >= 4 && s[n - 3] == '*' && Hex(s[n - 2]) >= 0 && Hex(s[n - 1]) >= 0) {
    sum ^= (unsigned char)s[n - 3] ^ (unsigned char)s[n - 2] ^ (unsigned char)s[n - 1];
    if (sum != (unsigned)(Hex(s[n - 2]) * 16 + Hex(s[n - 1]))) return;
    bodyEnd = n - 3, checked = 1;
  } else {
    if (!atLineEnd || n == 1 || memchr(s, '*', n) != NULL) return; /* cut off */
    bodyEnd = n, checked = 0;
  }
  /* "$ttRMC,": any talker but a proprietary one. */
  if (bodyEnd < 7 || s[1] == 'P' || s[6] != ',') return;
  enum Kind kind;
  const char* type = s + 3;
  if (memcmp(type, "RMC", 3) == 0) kind = kRmc;
  else if (memcmp(type, "GGA", 3) == 0) kind = kGga;
  else if (memcmp(type, "GLL", 3) == 0) kind = kGll;
  else if (memcmp(type, "GNS", 3) == 0) kind = kGns;
  else if (memcmp(type, "ZDA", 3) == 0) kind = kZda;
  else return;

  /* Where the fields start, as far as the row reads them; without a checksum
   * every field is counted, since only their number shows a cut. */
  Fields f;
  f.start[1] = 7;
  f.count = 2; /* the address and field 1, after the comma at 6 */
  f.end = bodyEnd;
  const int need = checked ? kLastUsed[kind] + 1 : 1 << 30;
  for (size_t i = 7; i < bodyEnd && f.count <= need; ++i) {
    if (s[i] != ',') continue;
    if (f.count < kKept) f.start[f.count] = i + 1;
    ++f.count;
  }
  if (!checked && f.count < kLeastFields[kind]) return;
  TimeSentence t;
  const int tf = kTimeField[kind];
  const size_t timeLength = FieldLength(&f, tf);
  if (timeLength == 0) return; /* no fix yet */
  if (!ReadTime((s + f.start[tf]), timeLength, &t)) return;
  t.hasDate = 0;
  t.days = 0;
  if (kind == kRmc && FieldLength(&f, 9) != 0) {
    const char* d = (s + f.start[9]);
    if (FieldLength(&f, 9) != 6) return;
    for (int i = 0; i < 6; ++i) if (!Digit(d[i])) return;
    const int yy = Two(d + 4);
    if (!SetDate(&t, yy < 80 ? 2000 + yy : 1900 + yy, Two(d + 2), Two(d))) return;
  } else if (kind == kZda && (FieldLength(&f, 2) != 0 || FieldLength(&f, 3) != 0 || FieldLength(&f, 4) != 0)) {
    const char *d = (s + f.start[2]), *m = (s + f.start[3]), *y = (s + f.start[4]);
    if (FieldLength(&f, 2) != 2 || FieldLength(&f, 3) != 2 || FieldLength(&f, 4) != 4) return;
    if (!Digit(d[0]) || !Digit(d[1]) || !Digit(m[0]) || !Digit(m[1])) return;
    for (int i = 0; i < 4; ++i) if (!Digit(y[i])) return;
    const int year = Two(y) * 100 + Two(y + 2);
    if (year < 1980 || year > 2079 || !SetDate(&t, year, Two(m), Two(d))) return;
  }
  switch (kind) {
    case kRmc:
    case kGll: {
      const int status = kind == kRmc ? 2 : 6, mode = kind == kRmc ? 12 : 7;
      const int a = FieldLength(&f, status) == 1 && (s + f.start[status])[0] == 'A';
      const int bad = FieldLength(&f, mode) == 1 && strchr("NEMS", (s + f.start[mode])[0]) != NULL;
      t.validity = a && !bad ? kValid : kInvalid;
      break;
    }
    case kGga:
      t.validity = FieldLength(&f, 6) == 1 && (s + f.start[6])[0] >= '1' && (s + f.start[6])[0] <= '5' ? kValid : kInvalid;
      break;
    case kGns: {
      t.validity = kInvalid;
      for (size_t i = 0; i < FieldLength(&f, 6); ++i) {
        if (strchr("ADPRF", (s + f.start[6])[i]) != NULL) t.validity = kValid;
      }
      break;
    }
    case kZda: t.validity = kUnknown; break;
  }
  t.line = g_line;
  t.offset = InputOffset(s);
  memcpy(t.address, s + 1, 5);
  t.checksum = checked;
  Add(&t);
}

enum { kMaxSentence = 200 }; /* longer: cut off there, the line's rest skipped */

/* A line that is not one plain sentence, byte by byte: every "$" begins a
 * sentence, a control or 8-bit byte cuts one off, a CR ends a line. */
static void Bytes(const char* s, size_t n, int atLineEnd) {
  size_t start = 0;
  unsigned sum = 0;
  int in = 0;
  for (size_t i = 0; i < n; ++i) {
    const unsigned char c = (unsigned char)s[i];
    if (!Ends(c)) {
      /* One byte more than a sentence holds: cut off, the bytes up to the
       * next "$" or line end skipped as any outside a sentence are. */
      if (in && i - start == kMaxSentence) in = 0;
      sum ^= c;
      continue;
    }
    if (in) Sentence(s + start, i - start, c == '\r', sum), in = 0;
    if (c == '\r') ++g_line;
    if (c == '$') in = 1, start = i, sum = 0;
  }
  if (in) Sentence(s + start, n - start, atLineEnd, sum);
}

/* One line, its LF left off; atLineEnd 0: the input ended inside it.
 * continued: the rest of a line whose start came before (one longer than a
 * read holds, read in pieces). 0, and nothing taken, when the line held the
 * first byte of a frame not yet cut out: the frames are cut, and the line is
 * then another. */
static int Line(char* s, size_t n, int atLineEnd, int continued) {
  const size_t whole = n;
  if (n > 0 && s[n - 1] == '\r') --n, atLineEnd = 1;
  unsigned sum;
  const size_t at = (size_t)(s - g_buffer);
  if (n > 0 && n <= kMaxSentence && s[0] == '$' && Plain(s + 1, n - 1, &sum)) {
    if (!continued) ++g_line;
    Frames(at, g_line);
    Sentence(s, n, atLineEnd, sum);
    Frames(at + whole, g_line);
    return 1;
  }
  for (char* p = s > g_cooked ? s : g_cooked; p < s + whole; ++p) {
    if ((unsigned char)*p == kUbxSync1 || (unsigned char)*p == kRtcm3Preamble) {
      CutFrames(p);
      return 0;
    }
  }
  if (!continued) ++g_line;
  Frames(at, g_line);
  Bytes(s, n, atLineEnd);
  Frames(at + whole, g_line);
  return 1;
}

/* ---- the log ----------------------------------------------------------------- */

static const char* g_logPath;
static struct timespec g_start;
static time_t g_stampSecond = (time_t)-1;
static char g_stamp[18]; /* "20170101 00:00:00 " */
enum { kLogBlock = 2985 }; /* the most bytes one log line carries as text */

static void LogBlock(const char* s, size_t n) {
  struct timespec now, mono;
  clock_gettime(CLOCK_REALTIME, &now);
  clock_gettime(CLOCK_MONOTONIC, &mono);
  if (now.tv_sec != g_stampSecond) {
    struct tm tm;
    localtime_r(&now.tv_sec, &tm);
    char* p = PutPair(PutPair(g_stamp, (unsigned)(tm.tm_year + 1900) / 100), (unsigned)(tm.tm_year + 1900) % 100);
    p = PutPair(PutPair(p, (unsigned)tm.tm_mon + 1), (unsigned)tm.tm_mday);
    *p++ = ' ';
    p = PutPair(p, (unsigned)tm.tm_hour);
    *p++ = ':';
    p = PutPair(p, (unsigned)tm.tm_min);
    *p++ = ':';
    p = PutPair(p, (unsigned)tm.tm_sec);
    *p = ' ';
    g_stampSecond = now.tv_sec;
  }
  const long long elapsed = (mono.tv_sec - g_start.tv_sec) * 1000LL + (mono.tv_nsec - g_start.tv_nsec) / 1000000;
  char line[64 + kLogBlock];
  char* p = line;
  memcpy(p, g_stamp, sizeof g_stamp), p += sizeof g_stamp;
  char digits[20];
  char* const end = PutUnsigned(digits, elapsed < 0 ? 0 : (uint64_t)elapsed);
  for (long k = end - digits; k < 7; ++k) *p++ = ' ';
  memcpy(p, digits, (size_t)(end - digits)), p += end - digits;
  p = Put(p, "ms: <COM1><ASCII>");
  memcpy(p, s, n), p += n;
  *p++ = '\n';
  const int fd = open(g_logPath, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (fd < 0 || write(fd, line, (size_t)(p - line)) != p - line) g_writeFailed = 1;
  if (fd >= 0) close(fd);
}

/* A line with its line end, in blocks of at most kLogBlock bytes. */
static void LogLine(const char* s, size_t n) {
  for (; n > kLogBlock; s += kLogBlock, n -= kLogBlock) LogBlock(s, kLogBlock);
  if (n > 0) LogBlock(s, n);
}

int main(int argc, char** argv) {
  for (; argc > 2 && argv[1][0] == '-'; ++argv, --argc) {
    if (strcmp(argv[1], "--jsonl") == 0) {
      g_jsonl = 1;
    } else if (strcmp(argv[1], "--log") == 0 && argc > 3) {
      g_logPath = argv[2];
      ++argv, --argc;
    } else {
      break;
    }
  }
  if (argc != 2 || argv[1][0] == '-') {
    fputs("usage: kalder_monitor_floor [--jsonl] [--log LOG] FILE\n", stderr);
    return 2;
  }
  clock_gettime(CLOCK_MONOTONIC, &g_start);
  MakeCrc24Table();
  const int fd = open(argv[1], O_RDONLY);
  if (fd < 0) {
    perror(argv[1]);
    return 1;
  }
  g_host.days = (int64_t)time(NULL) / 86400;
  CivilFromDays(g_host.days, &g_host.year, &g_host.month, &g_host.day);
  if (!g_jsonl) {
    static const char kHeader[] = "line\tsentence\tutc\tweek\tsow\tgps_seconds\tleap\tleap_source\t"
                                  "date_source\tvalid\tcheck\toffset_ms\tsuspect\toffset\ttacc_ns\tqerr_ps\n";
    memcpy(g_out, kHeader, sizeof kHeader - 1);
    g_used = sizeof kHeader - 1;
  }
  /* A line that crosses a read is carried to the front; one longer than a read
   * is taken in pieces. */
  char* line = g_buffer;
  int continued = 0;
  for (;;) {
    /* The whole lines before g_text. */
    for (char* nl; (nl = memchr(line, '\n', (size_t)(g_text - line))) != NULL;) {
      if (!Line(line, (size_t)(nl - line), 1, continued)) continue;
      if (g_logPath != NULL) LogLine(line, (size_t)(nl - line) + 1);
      continued = 0;
      line = nl + 1;
    }
    if (g_final) break;
    if ((size_t)(g_end - line) > kRead) {
      /* A line longer than a read: its text so far as a piece. */
      if (!Line(line, (size_t)(g_text - line), 0, continued)) continue;
      if (g_logPath != NULL) LogLine(line, (size_t)(g_text - line));
      line = g_text, continued = 1;
    }
    /* The frames before the open line's first "$" are behind no sentence of
     * it: their rows go now, so that a stream of frames without line ends
     * holds none of them. */
    const char* dollar = memchr(line, '$', (size_t)(g_text - line));
    Frames((size_t)((dollar != NULL ? dollar : g_text) - g_buffer), continued ? g_line : g_line + 1);
    const size_t held = (size_t)(g_end - line);
    Shift((size_t)(line - g_buffer));
    memmove(g_buffer, line, held);
    const int open = g_text < g_end;
    g_text = g_buffer + (g_text - line);
    g_cooked = g_cooked > line ? g_buffer + (g_cooked - line) : g_buffer;
    g_end = g_buffer + held;
    line = g_buffer;
    ssize_t n;
    do n = read(fd, g_end, kRead);
    while (n < 0 && errno == EINTR);
    if (n < 0) {
      perror(argv[1]);
      return 1;
    }
    g_final = n == 0;
    g_end += n;
    /* A frame the last read left undecided is decided first; at the end of
     * the input it is none. */
    if (open) CutFrames(g_text);
    else g_text = g_end;
  }
  /* The last line, without its end; taken again when it held a frame. */
  int taken = 0;
  while (line < g_end && !taken) taken = Line(line, (size_t)(g_end - line), 0, continued);
  if (taken && g_logPath != NULL) LogLine(line, (size_t)(g_end - line));
  close(fd);
  Frames(SIZE_MAX, g_line + 1);
  FlushEpoch();
  g_backward = 0;
  ReleaseWaiting(NULL);
  Flush();
  return g_writeFailed ? 1 : 0;
}
