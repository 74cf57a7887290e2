/*
 * Accepts text as a number only after walking its whole grammar by hand, so which spellings pass
 * is decided here and std::from_chars merely does the conversion. ParseDecimal moves one index
 * over sign, digits, fraction and exponent; DecimalProblem words a refusal, and ParseDecimalOption
 * combines them into a UsageError.
 */
#include "cli/decimal.h"

#include <charconv>
#include <system_error>

#include "cli/chars.h"
#include "cli/cli.h"

namespace kalder_tool {
namespace {

// Where the run of digits that starts at at ends.
std::size_t SkipDigits(const std::string& s, std::size_t at) {
  while (at < s.size() && IsDigit(s[at])) ++at;
  return at;
}

}  // namespace

Decimal ParseDecimal(const std::string& text, double& value) {
  std::size_t at = 0;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
  const std::size_t number = at;
  const std::size_t whole = SkipDigits(text, at);
  std::size_t digits = whole - at;
  at = whole;
  if (at < text.size() && text[at] == '.') {
    const std::size_t fraction = SkipDigits(text, at + 1);
    digits += fraction - (at + 1);
    at = fraction;
  }
  // Digits on both sides of the point count together, so "5." and ".5" pass, while "", "-" and "."
  // stop here.
  if (digits == 0) return Decimal::NotDecimal;
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    std::size_t exponent = at + 1;
    if (exponent < text.size() && (text[exponent] == '+' || text[exponent] == '-')) ++exponent;
    const std::size_t end = SkipDigits(text, exponent);
    // An exponent mark needs digits after it: "1e" and "1e+" are refused, not read as 1.
    if (end == exponent) return Decimal::NotDecimal;
    at = end;
  }
  if (at != text.size()) return Decimal::NotDecimal;
  // from_chars reads the same grammar less the leading plus; it reports a value
  // that overflows, or underflows to zero, as out of range.
  double read = 0.0;
  // Only a plus is skipped, as from_chars reads the minus itself. The digit check above guarantees
  // that text[0] exists.
  const char* first = text.data() + (text[0] == '+' ? number : 0);
  const auto [end, problem] = std::from_chars(first, text.data() + text.size(), read);
  if (problem == std::errc::result_out_of_range) return Decimal::OutOfRange;
  if (problem != std::errc() || end != text.data() + text.size()) return Decimal::NotDecimal;
  // value is written on success only; a refusal leaves the caller's variable as it was.
  value = read;
  return Decimal::Read;
}

std::string DecimalProblem(Decimal result, const std::string& text) {
  if (result == Decimal::OutOfRange) return "'" + Quoted(text) + "' is beyond what a double holds";
  return "not a decimal number: '" + Quoted(text) + "'";
}

double ParseDecimalOption(const char* text, const std::string& what) {
  const std::string s = text != nullptr ? text : "";
  double value = 0.0;
  const Decimal result = ParseDecimal(s, value);
  if (result != Decimal::Read) throw UsageError(what + ": " + DecimalProblem(result, s));
  return value;
}

}  // namespace kalder_tool
