// Shared pieces of the kalder subcommands: exit statuses, the two kinds of error a
// command may end with, and strict number parsing for option values.
#ifndef KALDER_TOOL_CLI_H
#define KALDER_TOOL_CLI_H

#include <cstdint>
#include <stdexcept>
#include <string>

namespace kalder_tool {

constexpr int kExitOk = 0;
constexpr int kExitRuntime = 1;  // unreadable file, missing device, failed baud setting
constexpr int kExitUsage = 2;    // bad option, bad value, unknown unit

// A mistake in the command line: main prints "kalder: <what>" with a pointer to
// --help on one line, and exits with kExitUsage.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Trouble with the world outside (files, devices): "kalder: <what>", kExitRuntime.
struct RuntimeError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The whole text must be the number: "12x", "", " 5" and out-of-range values are
// refused. what names the option or argument for the error message.
std::int64_t ParseInteger(const char* text, std::int64_t min, std::int64_t max,
                          const std::string& what);
// A finite double in the C locale's notation (strtod): "1e3", "-0.5", "0x1p-2".
double ParseFiniteDouble(const char* text, const std::string& what);
// Like ParseFiniteDouble, but also accepts "inf", "-inf" and "nan".
bool TryParseDouble(const char* text, double& value);

// Shortest decimal text that reads back as the same double (std::to_chars).
std::string ShortestDouble(double value);

// A value as an error message quotes it: at most kQuotedBytes bytes of it, and
// "..." when there was more.
constexpr std::size_t kQuotedBytes = 80;
std::string Quoted(const std::string& value);

}  // namespace kalder_tool

#endif
