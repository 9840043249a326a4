// Numbers on the command line.
#ifndef VELANDRIX_CLI_NUMBERS_H
#define VELANDRIX_CLI_NUMBERS_H

#include <CLI/CLI.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velandrix::cli {

// Makes an integer option read "010" as ten, not as octal eight: leading zeros are dropped
// before the conversion, which otherwise follows the C library's base prefixes. A 0x prefix
// still reads hexadecimal. An empty text is refused, not read as 0.
CLI::Validator Decimal();

// Refuses a text that does not read as a finite number: empty, "nan", "inf", or anything that is
// no number.
CLI::Validator FiniteNumber();

// The checks of option values, each refusing with the accepted range or values in the tool's
// words ("--timeout: \"0\" is not a whole number from 1 to 600000"; CLI11 puts the option's
// name before them):
// a whole decimal number from `lowest` to `highest`;
CLI::Validator WholeNumberIn(int64_t lowest, int64_t highest);
// a number above 0, such as 2.5 (seconds);
CLI::Validator NumberAboveZero();
// a velocity: PAN,TILT or PAN,TILT,ZOOM, each a number from -1 to 1 ("0.5,-0.25").
CLI::Validator VelocityText();
// The components of a velocity that VelocityText accepts; empty for any other text.
std::optional<std::vector<double>> ReadVelocity(const std::string& text);
// one of `values` ("--baud: \"fast\" is not one of 1200, 2400, ...").
CLI::Validator OneOf(const std::vector<std::string>& values);
CLI::Validator OneOf(const std::vector<int>& values);

}  // namespace velandrix::cli

#endif
