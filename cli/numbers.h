// Whole numbers on the command line.
#ifndef VELANDRIX_CLI_NUMBERS_H
#define VELANDRIX_CLI_NUMBERS_H

#include <CLI/CLI.hpp>

namespace velandrix::cli {

// Makes an integer option read "010" as ten, not as octal eight: leading zeros are dropped
// before the conversion, which otherwise follows the C library's base prefixes. A 0x prefix
// still reads hexadecimal.
CLI::Validator Decimal();

}  // namespace velandrix::cli

#endif
