#include "cli/options.h"

#include <cstring>
#include <string>
#include <vector>

#include <getopt.h>

#include "cli/cli.h"

namespace kalder_tool {
namespace {

constexpr int kHelpKey = 'h';

bool Contains(const char* element, int letter) {
  return element[0] == '-' && element[1] != '-' && std::strchr(element + 1, letter) != nullptr;
}

// The element of argv that the failed option came from. getopt_long has moved
// optind past it, except for a short option amid others ("-xz"), whose element
// is still argv[optind].
const char* Offending(int c, char** argv, int argc) {
  const char* before = optind > 0 ? argv[optind - 1] : "";
  if (c == ':' || optopt == 0 || optopt > 255 || (before[0] == '-' && before[1] == '-')) return before;
  if (Contains(before, optopt) || optind >= argc || !Contains(argv[optind], optopt)) return before;
  return argv[optind];
}

// The unknown-option or missing-value message for the getopt_long result c.
std::string Problem(int c, char** argv, int argc, const OptionRules& rules) {
  const std::string element = Offending(c, argv, argc);
  if (c == ':') return "option '" + Quoted(element) + "' needs a value";
  if (element.compare(0, 2, "--") == 0) {
    // getopt_long names the option in optopt when it was given a value it takes not.
    const std::size_t equals = element.find('=');
    if (optopt != 0 && equals != std::string::npos) {
      return "option '" + Quoted(element.substr(0, equals)) + "' takes no value";
    }
    return "unknown option '" + Quoted(element) + "'";
  }
  if (rules.negativeExample != nullptr && ((optopt >= '0' && optopt <= '9') || optopt == '.')) {
    return "'" + Quoted(element) + "' reads as an option: put negative values after --, as in " +
           rules.negativeExample;
  }
  return std::string("unknown option '-") + static_cast<char>(optopt) + "'";
}

}  // namespace

int ParseOptions(int argc, char** argv, const OptionSpec* options, std::size_t count,
                 const OptionHandler& handle, const OptionRules& rules) {
  // ":" first: a missing value is told from an unknown option; "+": stop at the
  // first operand.
  std::string letters = rules.stopAtOperand ? "+:" : ":";
  std::vector<option> table;
  table.reserve(count + 2);
  for (std::size_t i = 0; i < count; ++i) {
    const OptionSpec& o = options[i];
    table.push_back({o.name, o.hasValue ? required_argument : no_argument, nullptr, o.key});
    if (o.letter != 0) {
      letters += o.letter;
      if (o.hasValue) letters += ':';
    }
  }
  table.push_back({"help", no_argument, nullptr, kHelpKey});
  letters += 'h';
  table.push_back({nullptr, 0, nullptr, 0});

  // glibc: optind 0 also forgets the state of a scan that stopped half-way.
  optind = 0;
  opterr = 0;
  int c = 0;
  while ((c = getopt_long(argc, argv, letters.c_str(), table.data(), nullptr)) != -1) {
    if (c == kHelpKey) return kHelpAsked;
    if (c == '?' || c == ':') throw UsageError(Problem(c, argv, argc, rules));
    handle(c, optarg);
    for (std::size_t i = 0; i < count; ++i) {
      if (options[i].key == c && options[i].endsScan) return kScanEnded;
    }
  }
  return optind;
}

}  // namespace kalder_tool
