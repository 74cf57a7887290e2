// The message every log benchmark writes: 60 characters with its newline, made
// from a format with integer and floating conversions, as a host logs a fix.
#ifndef KALDER_BENCH_LOG_COMMON_H
#define KALDER_BENCH_LOG_COMMON_H

#define KBENCH_MESSAGE_FORMAT "GGA fix %d sats %02d hdop %.1f alt %.2f m geoid %.1f m age %02d\n"
#define KBENCH_MESSAGE_ARGS 1, 9, 0.9, 545.42, 46.9, 3
// What the format gives, for checking the lines written.
#define KBENCH_MESSAGE_TEXT "GGA fix 1 sats 09 hdop 0.9 alt 545.42 m geoid 46.9 m age 03\n"

static_assert(sizeof(KBENCH_MESSAGE_TEXT) - 1 == 60, "the benchmark message is 60 characters");

#endif
