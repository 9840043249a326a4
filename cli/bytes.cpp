/*
 * Turns hexadecimal text from arguments or standard input into bytes, and bytes into the output
 * forms the subcommands offer. Reading has one path: AppendText cuts the text at separators, and
 * AppendPiece checks a whole piece before it adds anything, so bad input ends in a usage failure
 * that quotes the piece. InputBytes sits on top, chooses between the arguments and standard input,
 * and returns at least one byte or fails. Writing goes through WriteBytes, in the format that
 * AddByteFormatOption stored during parsing.
 */
#include "bytes.h"

#include <CLI/CLI.hpp>
#include <iostream>
#include <iterator>
#include <map>

#include "failure.h"
#include "numbers.h"

namespace velandrix::cli {
namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

bool IsSeparator(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ',' || c == ':';
}

void AppendPiece(std::string_view piece, Bytes& bytes) {
    std::string_view digits = piece;
    // The size test leaves a bare 0x whole: its x then fails the digit test below, so a prefix
    // without digits is refused instead of adding no bytes.
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        digits.remove_prefix(2);
    }
    bool valid = digits.size() % 2 == 0;
    for (char c : digits) {
        valid = valid && HexValue(c) >= 0;
    }
    if (!valid) {
        FailUsage("\"" + std::string(piece) +
                  "\" is not hexadecimal bytes; write bytes as FF 05, FF05 or 0xFF,0x05");
    }
    // Two digits make one byte, high digit first: in 0xFF05 the pair 05 gives 0 * 16 + 5 = 5. The
    // checks above guarantee an even count and no -1 from HexValue.
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        bytes.push_back(static_cast<uint8_t>(HexValue(digits[i]) * 16 + HexValue(digits[i + 1])));
    }
}

void AppendText(std::string_view text, Bytes& bytes) {
    std::size_t start = 0;
    while (start < text.size()) {
        if (IsSeparator(text[start])) {
            ++start;
            continue;
        }
        std::size_t end = start;
        while (end < text.size() && !IsSeparator(text[end])) {
            ++end;
        }
        AppendPiece(text.substr(start, end - start), bytes);
        start = end;
    }
}

// {0xFF, 0x05}
std::string CArrayText(const Bytes& bytes) {
    const std::string hex = HexText(bytes);
    std::string text = "{";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // HexText separates its two-digit bytes by one blank, so byte i starts at 3 * i: in FF 05,
        // byte 1 is the two characters from position 3.
        text += (i == 0 ? "0x" : ", 0x") + hex.substr(3 * i, 2);
    }
    return text + "}";
}

}  // namespace

Bytes ParseHexWords(const std::vector<std::string>& words) {
    Bytes bytes;
    for (const std::string& word : words) {
        AppendText(word, bytes);
    }
    return bytes;
}

Bytes ParseHexText(std::string_view text) {
    Bytes bytes;
    AppendText(text, bytes);
    return bytes;
}

Bytes InputBytes(const std::vector<std::string>& words, bool raw) {
    if (words.size() == 1 && words.front() == "-") {
        // These iterators take the characters unformatted, so blanks and line ends stay in: with
        // raw they are data, otherwise AppendText skips them.
        const std::string input((std::istreambuf_iterator<char>(std::cin)),
                                std::istreambuf_iterator<char>());
        const Bytes bytes = raw ? Bytes(input.begin(), input.end()) : ParseHexText(input);
        if (bytes.empty()) {
            FailUsage("standard input holds no bytes");
        }
        return bytes;
    }
    if (raw) {
        FailUsage("--raw reads standard input: give - as HEX");
    }
    const Bytes bytes = ParseHexWords(words);
    if (bytes.empty()) {
        FailUsage("HEX is missing: give the bytes, or - to read them from standard input");
    }
    return bytes;
}

std::string JsonLine(const Json& document) {
    return common::JsonText(document, common::JsonStyle::kPlain);
}

void AddByteFormatOption(CLI::App& app, ByteFormat& format) {
    app.add_option_function<std::string>(
           "--format",
           [&format](const std::string& name) {
               const std::map<std::string, ByteFormat> formats = {{"hex", ByteFormat::kHex},
                                                                  {"c", ByteFormat::kC},
                                                                  {"json", ByteFormat::kJson},
                                                                  {"raw", ByteFormat::kRaw}};
               // The check below runs before this callback, so at() finds the name. The callback
               // writes through a reference, so format has to outlive parsing; default_str only
               // feeds the help, and the real default is the caller's initial value.
               format = formats.at(name);
           },
           "hex (FF 05 ...), c (a C array initialiser), json, or raw (the bytes themselves)")
        ->check(OneOf(std::vector<std::string>{"hex", "c", "json", "raw"}))
        ->default_str("hex");
}

void WriteBytes(std::ostream& out, ByteFormat format, const Bytes& bytes, Json described) {
    switch (format) {
        case ByteFormat::kHex:
            out << HexText(bytes) << '\n';
            break;
        case ByteFormat::kC:
            out << CArrayText(bytes) << '\n';
            break;
        case ByteFormat::kJson:
            described["length"] = bytes.size();
            described["hex"] = HexText(bytes);
            described["bytes"] = bytes;
            out << JsonLine(described) << '\n';
            break;
        case ByteFormat::kRaw:
            out.write(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<std::streamsize>(bytes.size()));
            break;
    }
}

}  // namespace velandrix::cli
