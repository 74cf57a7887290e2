// kalder convert: the library's unit conversions from the command line.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/commands.h"
#include "cli/decimal.h"
#include "cli/options.h"
#include "convert/units.h"

namespace kalder_tool {
namespace {

// Split from kHelpTail because PrintHelp writes the unit list between the two, straight from the
// unit table.
const char kHelpHead[] =
    "Usage: kalder convert FROM TO [VALUE]...\n"
    "Convert values between two units of one family. Without VALUEs, read one value\n"
    "per line from standard input. Each result is printed on its own line in the\n"
    "shortest form that reads back as the same double. Values and results may be\n"
    "negative; options go before FROM, and -- may go before the values.\n"
    "\n"
    "A value is a decimal number (12.5, -0.25, 1e-3: no hexadecimal, inf or nan,\n"
    "nothing after it) that its unit holds: dms has minutes and seconds below 60\n"
    "and at most 900718 degrees, perc lies within -100 to 100, c and f are not\n"
    "below absolute zero. Anything else is refused, and so is a result beyond\n"
    "what a double holds.\n"
    "\n"
    "  -h, --help   show this help\n"
    "\n"
    "Units:\n";

const char kHelpTail[] =
    "\n"
    "Examples:\n"
    "  kalder convert deg rad 180            3.141592653589793\n"
    "  kalder convert c f -40 100            -40 and 212\n"
    "  kalder convert rad dms 0.21960459869114318\n"
    "  printf '1013.25\\n980\\n' | kalder convert hpa inhg\n";

void PrintHelp() {
  std::fputs(kHelpHead, stdout);
  // The table has no count; an entry with a null name ends it.
  for (const Unit* u = AllUnits(); u->name != nullptr; ++u) {
    std::printf("  %-5s %-12s %s\n", u->name, FamilyName(u->family), u->description);
  }
  std::fputs(kHelpTail, stdout);
}

// Looks the name up and throws when it is unknown, so the caller always gets a real table entry.
// what is the operand's label, FROM or TO, at the head of the message.
const Unit& UnitArg(const char* name, const char* what) {
  const Unit* unit = FindUnit(name);
  if (unit == nullptr) {
    throw UsageError(std::string(what) + ": unknown unit '" + Quoted(name) +
                     "' (m, ftus, ft, rad, deg, gon, mil, dms, perc, hpa, torr, inhg, c, f)");
  }
  return *unit;
}

// The value of text in from converted to to, or the one-line reason it is refused
// in problem.
bool ConvertText(const Unit& from, const Unit& to, const std::string& text, double& result,
                 std::string& problem) {
  double value = 0.0;
  const Decimal read = ParseDecimal(text, value);
  if (read != Decimal::Read) {
    problem = DecimalProblem(read, text);
    return false;
  }
  // Runs after the parse because the unit's limits and the DMS digits are judged on the double:
  // "-300" is a fine decimal but is refused for c, whose lowest value is -273.15.
  problem = ValueProblem(from, value, text);
  if (!problem.empty()) return false;
  result = Convert(from, to, value);
  // A valid input can still give a result that the target cannot hold. result is already
  // overwritten by then, so callers use it only when this function returns true.
  const std::string beyond = ResultProblem(to, result);
  if (!beyond.empty()) {
    problem = "'" + Quoted(text) + "' " + from.name + " is out of range for " + to.name + ": " + beyond;
    return false;
  }
  return true;
}

}  // namespace

// Resolves both units first, then takes the values from the arguments or, when there are none,
// from standard input. The two sources treat a bad value differently: an argument stops the
// command before any output, an input line is reported and passed over.
int RunConvert(int argc, char** argv) {
  OptionRules rules;
  // Stop at FROM, so that "-40" after it is a value, not an option.
  rules.stopAtOperand = true;
  const int arg = ParseOptions(argc, argv, rules);
  if (arg == kHelpAsked) {
    PrintHelp();
    return kExitOk;
  }
  if (argc - arg < 2) throw UsageError("needs FROM and TO units");
  const Unit& from = UnitArg(argv[arg], "FROM");
  const Unit& to = UnitArg(argv[arg + 1], "TO");
  // Convert goes through the family's base unit without checking, so a mixed pair must be stopped
  // here or metres would be taken for radians.
  if (from.family != to.family) {
    throw UsageError(std::string("cannot convert ") + FamilyName(from.family) + " (" + from.name +
                     ") to " + FamilyName(to.family) + " (" + to.name + ")");
  }

  // For "convert c f -40" arg is 1, so first is 3 and one value remains. With nothing after the
  // units, or only "--", first equals argc and standard input is read.
  int first = arg + 2;
  // "--" before the values, as other programs take it: kalder convert c f -- -40.
  if (first < argc && std::strcmp(argv[first], "--") == 0) ++first;
  if (argc - first > 0) {
    // Every value is checked before anything is printed.
    std::vector<double> results;
    for (int i = first; i < argc; ++i) {
      double result = 0.0;
      std::string problem;
      if (!ConvertText(from, to, argv[i], result, problem)) throw UsageError(problem);
      results.push_back(result);
    }
    for (double r : results) std::printf("%s\n", ShortestDouble(r).c_str());
    // Results may sit in the buffer until this flush, so a write failure can first show here.
    return std::fflush(stdout) == 0 ? kExitOk : kExitRuntime;
  }

  int status = kExitOk;
  std::string line;
  long lineNumber = 0;
  while (std::getline(std::cin, line)) {
    ++lineNumber;
    // The carriage return of a CRLF line goes before the trimming, which strips only spaces and
    // tabs and would otherwise stop at it.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Surrounding blanks are allowed on input lines; blank lines are skipped.
    const auto first = line.find_first_not_of(" \t");
    // The line was counted before this skip, so the numbers in messages match the lines of the
    // input.
    if (first == std::string::npos) continue;
    const auto last = line.find_last_not_of(" \t");
    const std::string text = line.substr(first, last - first + 1);
    double result = 0.0;
    std::string problem;
    if (!ConvertText(from, to, text, result, problem)) {
      std::fprintf(stderr, "kalder: standard input line %ld: %s\n", lineNumber, problem.c_str());
      // One bad line doesn't end the run: later lines are still converted, and the exit status
      // tells that something was refused.
      status = kExitRuntime;
      continue;
    }
    std::printf("%s\n", ShortestDouble(result).c_str());
  }
  if (std::fflush(stdout) != 0) return kExitRuntime;
  return status;
}

}  // namespace kalder_tool
