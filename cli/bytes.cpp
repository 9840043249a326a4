/*
 * Converts between command bytes and their text forms. For input, InputBytes chooses between
 * arguments and standard input, AppendText cuts text at separators, and AppendPiece checks and
 * converts each piece. For output, WriteBytes picks the format, with JsonObject and the JSON
 * helpers building the JSON form. Bad or empty input ends in FailUsage.
 */
#include "bytes.h"

#include <CLI/CLI.hpp>
#include <iostream>
#include <iterator>
#include <map>

#include "failure.h"

namespace velandrix::cli {
namespace {

// Gives -1 for a character that is no hexadecimal digit, which AppendPiece uses as its validity
// test.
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
    // The prefix goes only when something follows it: a bare "0x" keeps its x and is refused
    // below.
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        digits.remove_prefix(2);
    }
    // An odd number of digits is refused, since "FF5" does not say which byte lacks a digit. The
    // conversion loop reads digits in pairs and relies on this check, and on FailUsage not
    // returning.
    bool valid = digits.size() % 2 == 0;
    for (char c : digits) {
        valid = valid && HexValue(c) >= 0;
    }
    if (!valid) {
        FailUsage("\"" + std::string(piece) +
                  "\" is not hexadecimal bytes; write bytes as FF 05, FF05 or 0xFF,0x05");
    }
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        // "FF" gives 15 * 16 + 15 = 255.
        bytes.push_back(static_cast<uint8_t>(HexValue(digits[i]) * 16 + HexValue(digits[i + 1])));
    }
}

void AppendText(std::string_view text, Bytes& bytes) {
    std::size_t start = 0;
    while (start < text.size()) {
        // Runs of separators produce no empty pieces, so "FF, 05" is two bytes.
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

char HexDigit(unsigned value) {
    // The mask lets HexByte pass the whole byte for the low digit: 0x5C gives '5' from the shifted
    // value and 'C' from the byte itself.
    return "0123456789ABCDEF"[value & 0x0F];
}

std::string HexByte(uint8_t byte) {
    return {HexDigit(byte >> 4u), HexDigit(byte)};
}

std::string CArrayText(const Bytes& bytes) {
    std::string text = "{";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        text += (i == 0 ? "0x" : ", 0x") + HexByte(bytes[i]);
    }
    return text + "}";
}

// The length of the well-formed UTF-8 sequence at the start of `text` (which starts with a byte of
// 0x80 or more); 0 when it is not one.
std::size_t Utf8SequenceLength(std::string_view text) {
    const auto lead = static_cast<unsigned char>(text[0]);
    // The lead byte fixes the length. 0x80 to 0xBF only continue a sequence, 0xC0 and 0xC1 could
    // only start overlong forms, and bytes above 0xF4 would go beyond Unicode.
    const std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                               : lead >= 0xE0 && lead <= 0xEF ? 3
                               : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                              : 0;
    // A sequence cut off by the end of the text is refused before its missing bytes are read.
    if (length == 0 || text.size() < length) {
        return 0;
    }
    const auto second = static_cast<unsigned char>(text[1]);
    // The second byte's range rules out overlong forms, surrogates and values beyond U+10FFFF.
    const unsigned char low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
    const unsigned char high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
    if (second < low || second > high) {
        return 0;
    }
    // Any later byte must have the form 10xxxxxx: E2 82 AC passes with length 3.
    for (std::size_t i = 2; i < length; ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            return 0;
        }
    }
    return length;
}

}  // namespace

Bytes ParseHexWords(const std::vector<std::string>& words) {
    Bytes bytes;
    for (const std::string& word : words) {
        // Each word is converted by itself, so a byte cannot be split over two arguments: "F" "F"
        // is refused.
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
    // Only a lone "-" means standard input; beside other words it is parsed as hexadecimal and
    // refused.
    if (words.size() == 1 && words.front() == "-") {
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

std::string HexText(const Bytes& bytes) {
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        text += (i == 0 ? "" : " ") + HexByte(bytes[i]);
    }
    return text;
}

JsonObject& JsonObject::Add(std::string_view key, std::string_view text) {
    return AddJson(key, JsonString(text));
}

JsonObject& JsonObject::Add(std::string_view key, int64_t number) {
    return AddJson(key, std::to_string(number));
}

// Puts `json` in unchecked, so the caller must pass a complete JSON value. Both Add overloads end
// here, which keeps the commas in one place; a key added twice appears twice.
JsonObject& JsonObject::AddJson(std::string_view key, std::string_view json) {
    if (!members_.empty()) {
        members_ += ",";
    }
    members_ += JsonString(key) + ":" + std::string(json);
    return *this;
}

std::string JsonString(std::string_view text) {
    std::string json = "\"";
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        const auto byte = static_cast<unsigned char>(c);
        const std::size_t sequence = byte < 0x80 ? 1 : Utf8SequenceLength(text.substr(i));
        if (c == '"' || c == '\\') {
            json += '\\';
            json += c;
        } else if (byte < 0x20 || sequence == 0) {
            // A byte outside UTF-8 is taken as the Latin-1 character of its value.
            json += "\\u00";
            json += HexByte(byte);
        } else {
            // The whole sequence is copied at once, because its later bytes would look invalid if
            // examined singly.
            json.append(text.substr(i, sequence));
            i += sequence;
            continue;
        }
        ++i;
    }
    return json + "\"";
}

std::string JsonNumbers(const Bytes& bytes) {
    std::string json = "[";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        json += (i == 0 ? "" : ",") + std::to_string(bytes[i]);
    }
    return json + "]";
}

// The callback keeps a reference to `format`, which must therefore outlive the parsing. It runs
// when the option is given; otherwise `format` keeps the value the caller set, as default_str only
// supplies the help text.
void AddByteFormatOption(CLI::App& app, ByteFormat& format) {
    app.add_option_function<std::string>(
           "--format",
           [&format](const std::string& name) {
               const std::map<std::string, ByteFormat> formats = {{"hex", ByteFormat::kHex},
                                                                  {"c", ByteFormat::kC},
                                                                  {"json", ByteFormat::kJson},
                                                                  {"raw", ByteFormat::kRaw}};
               // The IsMember check has already refused other names, so at() finds its key. A new
               // format needs an entry in both lists.
               format = formats.at(name);
           },
           "hex (FF 05 ...), c (a C array initialiser), json, or raw (the bytes themselves)")
        ->check(CLI::IsMember({"hex", "c", "json", "raw"}))
        ->default_str("hex");
}

void WriteBytes(std::ostream& out, ByteFormat format, const Bytes& bytes, JsonObject described) {
    switch (format) {
        case ByteFormat::kHex:
            out << HexText(bytes) << '\n';
            break;
        case ByteFormat::kC:
            out << CArrayText(bytes) << '\n';
            break;
        case ByteFormat::kJson:
            // `described` is a copy, so the caller's object does not gain these members. The other
            // formats ignore it.
            described.Add("length", static_cast<int64_t>(bytes.size()))
                .Add("hex", HexText(bytes))
                .AddJson("bytes", JsonNumbers(bytes));
            out << described.Text() << '\n';
            break;
        case ByteFormat::kRaw:
            // No line end follows, since a reader would take it for one more byte.
            out.write(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<std::streamsize>(bytes.size()));
            break;
    }
}

}  // namespace velandrix::cli
