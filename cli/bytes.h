// Command bytes on the command line: reading them from hexadecimal text and writing them out in
// the formats that scripts and programs take.
#ifndef VELANDRIX_CLI_BYTES_H
#define VELANDRIX_CLI_BYTES_H

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "common/bytes.h"
#include "common/json.h"

namespace CLI {
class App;
}

namespace velandrix::cli {

using common::Bytes;
using common::HexText;
using common::Json;

// Reads bytes from words such as "FF 05", "FF05", "0xFF,0x05" or "ff:05": every word split at
// blanks, commas and colons, each piece an optional 0x prefix and pairs of hexadecimal digits.
// Anything else is a usage failure.
Bytes ParseHexWords(const std::vector<std::string>& words);
// The same for a whole text (the words read from standard input).
Bytes ParseHexText(std::string_view text);
// The bytes of HEX... arguments: the words as ParseHexWords reads them, or, for the single word
// "-", standard input as hexadecimal text or, with `raw`, as the bytes themselves.
Bytes InputBytes(const std::vector<std::string>& words, bool raw);

// The tool's JSON output: the document on one line, as JsonStyle::kPlain writes it.
std::string JsonLine(const Json& document);

enum class ByteFormat { kHex, kC, kJson, kRaw };

// Adds --format hex|c|json|raw to a subcommand.
void AddByteFormatOption(CLI::App& app, ByteFormat& format);

// Writes `bytes` in `format`: hex "FF 05 ..." and a line end, c "{0xFF, 0x05}" and a line end,
// raw the bytes alone, json `described` with "length", "hex" and "bytes" members added.
void WriteBytes(std::ostream& out, ByteFormat format, const Bytes& bytes, Json described);

}  // namespace velandrix::cli

#endif
