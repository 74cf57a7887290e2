// Decimal numbers as a person types them on a command line or in a file of
// values: "12.5", "-0.25", "+3", ".5", "1e-3", "6.02E23". Nothing else is one:
// no blanks around it, no hexadecimal ("0x10"), no "inf" or "nan", no text
// after it ("12x", "1,5"). strtod takes all of those, so a value the user
// mistyped would be read as some other number.
#ifndef KALDER_TOOL_CLI_DECIMAL_H
#define KALDER_TOOL_CLI_DECIMAL_H

#include <string>

namespace kalder_tool {

enum class Decimal {
  Read,        // value holds the double nearest the text
  NotDecimal,  // the text is not a decimal number
  OutOfRange,  // a decimal number no double holds: beyond 1.8e308, or so small
               // it would be read as 0 (1e-400)
};

// An optional sign, digits with at most one decimal point among them (at least
// one digit), then optionally e or E, an optional sign and digits.
Decimal ParseDecimal(const std::string& text, double& value);

// The one-line reason for a result other than Read, quoting the text:
// "not a decimal number: '0x10'", "'1e400' is beyond what a double holds".
std::string DecimalProblem(Decimal result, const std::string& text);

// ParseDecimal for an option's value: UsageError "what: <reason>" unless Read.
double ParseDecimalOption(const char* text, const std::string& what);

}  // namespace kalder_tool

#endif
