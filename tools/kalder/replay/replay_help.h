// The paragraphs of kalder replay --help that differ by system, given by
// system/posix/replay_help.cpp or system/windows/replay_help.cpp; the rest of
// the text is replay/replay_help.cpp's.
#ifndef KALDER_TOOL_REPLAY_HELP_H
#define KALDER_TOOL_REPLAY_HELP_H

namespace kalder_tool {

struct ReplaySystemHelp {
  const char* outline;      // what replay plays into, after the usage line
  const char* outputs;      // the output options before --listen and --send
  const char* sending;      // when sending starts and ends, the stop, the exit status
  const char* firstExample;
  const char* lastExample;
};

const ReplaySystemHelp& SystemReplayHelp();

}  // namespace kalder_tool

#endif
