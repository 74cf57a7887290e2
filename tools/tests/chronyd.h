// chronyd for the tests of monitor's samples: started with a configuration of
// its own in a scratch directory, in the foreground (-d), never touching the
// system clock (-x), stopped by its PID, started again on demand (a daemon
// restarted under a running feed).
#ifndef KALDER_TOOL_TESTS_CHRONYD_H
#define KALDER_TOOL_TESTS_CHRONYD_H

#include <string>
#include <vector>

#include <sys/types.h>

namespace kalder_test {

class Chronyd {
public:
  // refclocks: the "refclock ..." lines of its configuration. skip says why it
  // cannot run (not installed, did not start); empty when it runs.
  Chronyd(const std::string& dir, const std::vector<std::string>& refclocks, std::string& skip);
  ~Chronyd() { Stop(); }
  Chronyd(const Chronyd&) = delete;
  Chronyd& operator=(const Chronyd&) = delete;

  // SIGTERM, then SIGKILL after 10 s, by its PID; waits for the end.
  void Stop();
  // Starts it again with the same configuration; false (and the log in why)
  // when it did not come up.
  bool Start(std::string& why);

  // chronyc -c -n sources: the fields of the source with this refid, or none.
  std::vector<std::string> Source(const std::string& refid) const;
  // The same once chronyd selected it ('*') and has heard from it (reach not
  // 0); none before.
  std::vector<std::string> Selected(const std::string& refid) const;
  // chronyc -c tracking: its fields (reference id, name, stratum, reference
  // time, system time, last offset, ...), or none.
  std::vector<std::string> Tracking() const;
  // Its log so far.
  std::string Log() const;

private:
  std::string Chronyc(const std::string& command) const;
  bool Exited();

  std::string m_dir, m_chronyd, m_chronyc, m_socket;
  pid_t m_pid = -1;
  bool m_reaped = true;
};

// The fields of one CSV line.
std::vector<std::string> CsvFields(const std::string& line);

// A capture whose times have milliseconds, for a feed whose offsets chronyd's
// must match: retimed to the field's step, an epoch's time is within 1 ms of the
// host's clock when it was sent (hundredths would make it 0 or 10 ms off from
// epoch to epoch, and two medians disagree by as much). A real one beside the
// clone, or one of our own written into dir (1 Hz, RMC and GGA).
std::string MillisecondCapture(const std::string& dir);

}  // namespace kalder_test

#endif
