/* The reading loop of the plain floors (nmea_floor.c, nmea_row_floor.c): the
 * file of the command line in 64 KiB reads, split at '\n' with memchr, each line
 * (its '\n' left off) handed to row. A line longer than 256 bytes that crosses
 * a read is dropped, as no sentence is that long. */
#ifndef KALDER_BENCH_FLOOR_LINES_H
#define KALDER_BENCH_FLOOR_LINES_H

#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

/* main's work: 2 for a bad command line (usage names name), 1 when the file
 * cannot be opened, else 0 once the file has been read to its end. */
static int ReadLines(int argc, char** argv, const char* name, void (*row)(const char* line, size_t length)) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s FILE\n", name);
    return 2;
  }
  const int fd = open(argv[1], O_RDONLY);
  if (fd < 0) {
    perror(argv[1]);
    return 1;
  }
  static char buffer[65536 + 256];
  size_t held = 0; /* bytes of an unfinished line at the start of buffer */
  for (;;) {
    const ssize_t n = read(fd, buffer + held, 65536);
    if (n <= 0) break;
    const size_t end = held + (size_t)n;
    size_t start = 0;
    for (;;) {
      const char* nl = memchr(buffer + start, '\n', end - start);
      if (nl == NULL) break;
      const size_t at = (size_t)(nl - buffer);
      row(buffer + start, at - start);
      start = at + 1;
    }
    held = end - start;
    if (held > 256) held = 0; /* no sentence is that long: drop it */
    memmove(buffer, buffer + end - held, held);
  }
  close(fd);
  return 0;
}

#endif
