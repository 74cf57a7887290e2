// A sentence as a receiver sends it, for the tests that write their own input:
// "$", the body, "*", its checksum in two hex digits, CR LF.
#ifndef KALDER_TOOL_TESTS_CHECKED_SENTENCE_H
#define KALDER_TOOL_TESTS_CHECKED_SENTENCE_H

#include <cstdio>
#include <string>

namespace kalder_test {

inline std::string Checked(const std::string& body) {
  unsigned sum = 0;
  for (unsigned char c : body) sum ^= c;
  char tail[8];
  std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
  return "$" + body + tail;
}

}  // namespace kalder_test

#endif
