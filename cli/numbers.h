// Numbers on the command line.
#ifndef VELANDRIX_CLI_NUMBERS_H
#define VELANDRIX_CLI_NUMBERS_H

#include <CLI/CLI.hpp>

namespace velandrix::cli {

// Makes an integer option read "010" as ten, not as octal eight: leading zeros are dropped
// before the conversion, which otherwise follows the C library's base prefixes. A 0x prefix
// still reads hexadecimal. An empty text is refused, not read as 0.
CLI::Validator Decimal();

// Refuses a text that does not read as a finite number: empty, "nan", "inf", or anything that is
// no number.
CLI::Validator FiniteNumber();

}  // namespace velandrix::cli

#endif
