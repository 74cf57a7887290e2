// kalder replay: a virtual receiver. Plays a capture into a pseudo-terminal, a
// terminal device or FIFO, TCP clients or UDP datagrams, paced as the receiver
// sent it, so a host can be tested without a receiver on the desk.
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "cli/cli.h"
#include "cli/commands.h"
#include "cli/day_option.h"
#include "cli/options.h"
#include "io/baud.h"
#include "io/net_address.h"
#include "io/output.h"
#include "loop/event_loop.h"
#include "replay/capture.h"
#include "replay/player.h"
#include "replay/timeline.h"
#include "system/pseudo_terminal.h"
#include "system/stop.h"

namespace kalder_tool {
namespace {

enum LongOnly { kLink = kLongOnly, kListen, kSend, kPace, kSpeed, kLoop, kRetime, kShift, kLeapAt, kWeekOffset, kNoWait };

// --shift: a receiver's clock up to a day off the host's.
constexpr std::int64_t kMaxShiftMs = 86400000;
// --week-offset: two rollover periods either way.
constexpr std::int64_t kMaxWeekOffset = 2048;

struct Options {
  const char* capture = nullptr;
  std::string link, to, listen, send;
  long baud = 4800;
  Pace pace = Pace::Time;
  double speed = 1.0;
  std::uint64_t loops = 1;  // 0: forever
  bool retime = false;
  bool shift = false;  // --shift MS given
  std::int64_t shiftMs = 0;
  bool rehearsal = false;  // --leap-at or --week-offset given
  RetimeRule rule;
  bool wait = true;
  int port = 0;
};

Options ParseOptions(int argc, char** argv, bool& help) {
  static const OptionSpec kOptions[] = {
      {"link", 0, true, kLink},
      {"to", 't', true, 't'},
      {"listen", 0, true, kListen},
      {"send", 0, true, kSend},
      {"pace", 0, true, kPace},
      {"baud", 'b', true, 'b'},
      {"speed", 0, true, kSpeed},
      {"loop", 0, true, kLoop},
      {"retime", 0, false, kRetime},
      {"shift", 0, true, kShift},
      {"leap-at", 0, true, kLeapAt},
      {"week-offset", 0, true, kWeekOffset},
      {"no-wait", 0, false, kNoWait},
      {"port", 'p', true, 'p'},
  };
  Options o;
  const int first = ParseOptions(argc, argv, kOptions, [&o](int key, const char* value) {
    switch (key) {
      case kLink: o.link = value; break;
      case 't': o.to = value; break;
      case kListen: o.listen = value; break;
      case kSend: o.send = value; break;
      case kPace:
        if (std::strcmp(value, "time") == 0) {
          o.pace = Pace::Time;
        } else if (std::strcmp(value, "baud") == 0) {
          o.pace = Pace::Baud;
        } else if (std::strcmp(value, "none") == 0) {
          o.pace = Pace::None;
        } else {
          throw UsageError("--pace: expected time, baud or none, not '" + std::string(value) + "'");
        }
        break;
      case 'b': o.baud = ParseBaud(value); break;
      case kSpeed:
        o.speed = ParseFiniteDouble(value, "--speed");
        if (!(o.speed > 0.0)) throw UsageError("--speed: must be more than 0, not '" + std::string(value) + "'");
        break;
      case kLoop:
        o.loops = std::strcmp(value, "forever") == 0
                      ? 0
                      : static_cast<std::uint64_t>(ParseInteger(value, 1, INT64_MAX, "--loop"));
        break;
      case kRetime: o.retime = true; break;
      case kShift:
        o.shift = true;
        o.shiftMs = ParseInteger(value, -kMaxShiftMs, kMaxShiftMs, "--shift");
        break;
      case kLeapAt:
        o.rule.leap = true;
        o.rule.leapDay = ParseDayOption(value, "--leap-at");
        o.rehearsal = true;
        break;
      case kWeekOffset:
        o.rule.weekOffset = ParseInteger(value, -kMaxWeekOffset, kMaxWeekOffset, "--week-offset");
        o.rehearsal = true;
        break;
      case kNoWait: o.wait = false; break;
      case 'p': o.port = static_cast<int>(ParseInteger(value, 1, 2, "--port")); break;
      default: break;
    }
  });
  help = first == kHelpAsked;
  if (help) return o;
  if (argc - first > 1) throw UsageError("more than one CAPTURE: '" + std::string(argv[first + 1]) + "'");
  o.capture = first < argc ? argv[first] : nullptr;
  if (o.shift && !o.retime) throw UsageError("--shift goes with --retime");
  if (o.rehearsal && !o.retime) throw UsageError("--leap-at and --week-offset go with --retime");
  const int outputs = !o.to.empty() + !o.listen.empty() + !o.send.empty();
  if (outputs > 1) throw UsageError("--to, --listen and --send go one at a time");
  if (outputs == 1 && !o.link.empty()) throw UsageError("--link goes with the pseudo-terminal only");
  if (!o.listen.empty()) ParseListenAddress(o.listen);
  if (!o.send.empty()) ParseSendAddress(o.send);
  if (outputs == 0 && !SystemHasPseudoTerminals()) {
    throw UsageError(
        "there is no pseudo-terminal on Windows: name the output with --to COMn, "
        "--listen tcp:[HOST]:PORT or --send udp:HOST:PORT");
  }
  return o;
}

std::unique_ptr<Output> OpenOutput(const Options& o) {
  if (!o.to.empty()) return OpenDeviceOutput(o.to, o.baud);
  if (!o.listen.empty()) return OpenTcpServer(o.listen);
  if (!o.send.empty()) return OpenUdpSender(o.send);
  return OpenPtyOutput(o.link, o.baud);
}

}  // namespace

int RunReplay(int argc, char** argv) {
  bool help = false;
  const Options o = ParseOptions(argc, argv, help);
  if (help) {
    std::fputs(ReplayHelp(), stdout);
    return kExitOk;
  }
  // From here a stop ends the run with its summary, whenever it comes.
  StopSignals stop;
  TimelineOptions timing;
  timing.retime = o.retime;
  timing.shiftMs = o.shiftMs;
  timing.rule = o.rule;
  timing.stampWhenSent = o.pace == Pace::Time;
  timing.join = o.pace == Pace::None;
  timing.utcNowMs = [] {
    return static_cast<std::int64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::system_clock::now().time_since_epoch()).count());
  };
  Timeline tl(OpenCapture(o.capture, o.port, o.loops != 1), std::move(timing));

  EventLoop loop;
  std::unique_ptr<Output> output = OpenOutput(o);
  const std::string address = output->Address();
  if (!address.empty()) {
    std::printf("%s\n", address.c_str());
    std::fflush(stdout);
  }
  const std::string where = output->Describe();

  PlayOptions play;
  play.pace = o.pace;
  play.baud = o.baud;
  play.speed = o.speed;
  play.loops = o.loops;
  play.retime = o.retime;
  play.wait = o.wait;
  PlayCounts count;
  Player player(loop, play, tl, *output, count);
  Ending ending;
  std::string failure;
  try {
    player.Start();
    ending = loop.Run();
  } catch (const RuntimeError& e) {
    failure = e.what();  // the capture that failed to be read: the summary still comes
  }
  if (failure.empty() && ending.kind == Ending::Kind::Failed) failure = ending.reason;
  const std::uint64_t readers = output->Readers();
  const std::uint64_t sendErrors = output->SendErrors();
  const std::uint64_t sent = count.bytes - output->LostBytes();
  output.reset();  // the pseudo-terminal and its link go before the summary

  const std::string reason = !failure.empty() ? failure : ending.reason;
  // What was played where on lines of their own: a path and its link fill a line.
  std::fprintf(stderr, "kalder replay: %s\n", reason.c_str());
  std::fprintf(stderr, "  capture          %s\n", tl.Name().c_str());
  std::fprintf(stderr, "  output           %s\n", where.c_str());
  std::fprintf(stderr, "  plays            %" PRIu64 "\n", count.plays);
  std::fprintf(stderr, "  bytes sent       %" PRIu64 "\n", sent);
  std::fprintf(stderr, "  sentences        %" PRIu64 "\n", count.sentences);
  std::fprintf(stderr, "  epochs           %" PRIu64 "\n", count.epochs);
  std::fprintf(stderr, "  clients          %" PRIu64 "\n", readers);
  if (sendErrors > 0) std::fprintf(stderr, "  send errors      %" PRIu64 "\n", sendErrors);
  return failure.empty() ? kExitOk : kExitRuntime;
}

}  // namespace kalder_tool
