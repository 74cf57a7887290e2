// A receiver's serial port for the tests: a pseudo-terminal whose slave kalder
// monitor reads as a device while the test writes the master side.
#ifndef KALDER_TOOL_TESTS_RECEIVER_PORT_H
#define KALDER_TOOL_TESTS_RECEIVER_PORT_H

#include <string>

#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace kalder_test {

struct ReceiverPort {
  ReceiverPort() {
    char path[256] = {};
    if (::openpty(&master, &slave, path, nullptr, nullptr) == 0) name = path;
  }
  ~ReceiverPort() {
    if (master >= 0) ::close(master);
    if (slave >= 0) ::close(slave);
  }
  ReceiverPort(const ReceiverPort&) = delete;
  ReceiverPort& operator=(const ReceiverPort&) = delete;

  // True once the reader has put the line in raw mode: it reads now.
  bool Raw() const {
    termios t {};
    return ::tcgetattr(slave, &t) == 0 && (t.c_lflag & ICANON) == 0;
  }
  void Write(const std::string& bytes) const {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(master, bytes.data() + done, bytes.size() - done);
      if (n <= 0) return;
      done += static_cast<std::size_t>(n);
    }
  }

  int master = -1, slave = -1;
  std::string name;  // empty when openpty failed
};

}  // namespace kalder_test

#endif
