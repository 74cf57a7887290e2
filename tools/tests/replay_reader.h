// What the tests that read kalder replay's output share: the address it prints
// first, and the loopback socket address of a port.
#ifndef KALDER_TOOL_TESTS_REPLAY_READER_H
#define KALDER_TOOL_TESTS_REPLAY_READER_H

#include <cstdint>
#include <string>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <gtest/gtest.h>

#include "tool_process.h"

namespace kalder_test {

// The first line kalder replay prints: where to read.
inline std::string Address(ToolProcess& replay) {
  EXPECT_TRUE(replay.WaitForOutput([](const std::string& out) { return out.find('\n') != std::string::npos; },
                                   20000))
      << replay.Err();
  const auto lines = Lines(replay.Out());
  return lines.empty() ? std::string() : lines[0];
}

inline sockaddr_in Loopback(int port) {
  sockaddr_in a {};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

}  // namespace kalder_test

#endif
