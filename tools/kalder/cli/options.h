// The one option loop of the kalder commands: a command lists its options in a
// table and is handed each one found, in the order given.
#ifndef KALDER_TOOL_OPTIONS_H
#define KALDER_TOOL_OPTIONS_H

#include <cstddef>
#include <functional>

namespace kalder_tool {

// One option: its long name (without "--"), its one-letter form or 0, whether it
// takes a value, the key the handler is given (the letter, or a number from
// kLongOnly on for an option that has none), and whether it ends the scan, as
// --version does: the options after it are not read. -h and --help are every
// command's.
struct OptionSpec {
  const char* name;
  char letter;
  bool hasValue;
  int key;
  bool endsScan = false;
};

constexpr int kLongOnly = 256;

struct OptionRules {
  // Options end at the first operand: what follows is values ("convert c f -40")
  // or another program's command line.
  bool stopAtOperand = false;
  // For a command whose operands may be negative numbers: "-1" or "-.5" read as
  // an option is answered with the advice to put them after "--", as in this
  // example command line.
  const char* negativeExample = nullptr;
};

// ParseOptions' answers when --help, or an option that ends the scan, came: the
// options after it are not read.
constexpr int kHelpAsked = -1;
constexpr int kScanEnded = -2;

using OptionHandler = std::function<void(int key, const char* value)>;

// Reads the options of argv (argv[0] is the command's name), calling
// handle(key, value) for each (value nullptr for an option without one). Returns
// the index in argv of the first operand, kHelpAsked or kScanEnded. An unknown
// option or a missing value throws UsageError with a message naming it; what
// the handler throws goes through.
int ParseOptions(int argc, char** argv, const OptionSpec* options, std::size_t count,
                 const OptionHandler& handle, const OptionRules& rules = {});

template <std::size_t N>
int ParseOptions(int argc, char** argv, const OptionSpec (&options)[N], const OptionHandler& handle,
                 const OptionRules& rules = {}) {
  return ParseOptions(argc, argv, options, N, handle, rules);
}

// A command without options of its own: only --help.
inline int ParseOptions(int argc, char** argv, const OptionRules& rules = {}) {
  return ParseOptions(argc, argv, nullptr, 0, [](int, const char*) {}, rules);
}

}  // namespace kalder_tool

#endif
