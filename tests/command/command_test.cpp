// Relative commands through the camera: bytes, address and check byte, "$D", the three command
// types and refusals. The null buffers of the exports are tested with them
// (tests/interface/buffer_rules_test.cpp).
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "command/address_field.h"
#include "command/byte_list.h"
#include "command/command_assembler.h"
#include "interface/camera.h"
#include "support/canary_buffer.h"
#include "support/frame_buffer.h"

namespace {

using velandrix::Camera;
using velandrix::test::Bytes;

using velandrix::test::ExpectCommand;
using velandrix::test::ExpectRefused;
using velandrix::test::ExpectWritten;
using velandrix::test::kCanary;
using velandrix::test::kUnwritten;
using velandrix::test::Output;
using velandrix::test::Request;

// A frame as the exports write it into a caller's buffer.
Output Of(const std::optional<velandrix::Frame>& frame) {
    // A refused command is an empty optional; passing it through WriteFrame as well gives refusals
    // and frames the same Output form for the expectations.
    return Request([&](uint8_t* buffer, int32_t* length) {
        return velandrix::test::WriteFrame(frame, buffer, length);
    });
}

Output ById(Camera& h, int32_t id, int32_t address, int32_t parameter) {
    return Of(h.Command(id, address, parameter));
}

Output ByName(Camera& h, std::string_view name, int32_t address, int32_t parameter) {
    return Of(h.Command(name, address, parameter));
}

// One command of a built-in text and the whole frame expected for it, check byte included.
struct BuiltInCase {
    const char* what;
    const char* definition;
    const char* name;  // asked for by name; by identifier when null
    // Not read when name is set; those rows put 0 here.
    int32_t id;
    int32_t address;
    int32_t parameter;
    Bytes bytes;
};

// The address byte is the definition's start value plus the address minus 1, at a position counted
// from 1. With start 0, address 3 puts 0x02 at position 7; with start 0xF1, address 1 keeps 0xF1.
// The check byte follows from the bytes with the address already in place: in the second row 0x05
// + 0x04 + 0x0C gives 0x15, against 0x11 for address 1.
TEST(RelativeCommand, GivesTheBytesOfTheBuiltInDefinitions) {
    // In the negated sums, the bytes after the leading 0xFF add up to 0x225 for address 3, and the
    // low byte 0x25 negated is 0xDB; address 1 gives 0x223 and so 0xDD. In the xor row the two
    // 0x01 bytes cancel, which leaves 0x02 ^ 0x18 = 0x1A.
    const BuiltInCase cases[] = {
        {"stored bytes for address 1",
         "PELCO_PELCO-D",
         nullptr,
         2,
         1,
         1,
         {0xFF, 0x01, 0x00, 0x04, 0x0C, 0x00, 0x11}},
        {"address byte and check byte",
         "PELCO_PELCO-D",
         nullptr,
         2,
         5,
         1,
         {0xFF, 0x05, 0x00, 0x04, 0x0C, 0x00, 0x15}},
        {"a function without identifier",
         "PELCO_PELCO-D",
         "ZOOMSPEED",
         0,
         1,
         3,
         {0xFF, 0x01, 0x00, 0x25, 0x00, 0x02, 0x28}},
        {"placeholders give 0x00, the check byte lands on the last",
         "PELCO_PELCO-D",
         "SETABSOLUTEZ",
         0,
         1,
         0,
         {0xFF, 0x01, 0x00, 0x4F, 0x00, 0x00, 0x50}},
        {"the command text starts inside 00xFF",
         "DM-4401_PELCO-D",
         nullptr,
         19,
         2,
         0,
         {0xFF, 0x02, 0x00, 0x00, 0x00, 0x00, 0x02}},
        {"address at position 1, xor check byte",
         "DYNACOLOR_DYNACOLOR",
         nullptr,
         2,
         2,
         1,
         {0x02, 0x00, 0x18, 0x01, 0x01, 0x1A}},
        {"origin 0 at position 7, negated sum",
         "GE_KALATEL",
         nullptr,
         2,
         3,
         1,
         {0xFF, 0x09, 0x09, 0x14, 0xFE, 0xFE, 0x02, 0x01, 0x00, 0x00, 0xDB}},
        {"negated sum wrapping to 0xDD",
         "GE_KALATEL",
         nullptr,
         2,
         1,
         1,
         {0xFF, 0x09, 0x09, 0x14, 0xFE, 0xFE, 0x00, 0x01, 0x00, 0x00, 0xDD}},
        {"constants in the checksum",
         "EYEVIEW_EYEVIEW-V1",
         nullptr,
         3,
         1,
         1,
         {0xA0, 0x01, 0x00, 0x00, 0x02, 0x08, 0x00, 0x00, 0xFF, 0xAF, 0xF5}},
        {"hexadecimal origin 0xF1;0",
         "TOA_TOA",
         nullptr,
         2,
         1,
         1,
         {0xF1, 0x00, 0x00, 0x02, 0x08, 0x00, 0x04}},
        {"the ;; after the last operand",
         "PELCO_PELCO-P-V2",
         nullptr,
         2,
         3,
         1,
         {0xA0, 0x02, 0x00, 0x04, 0x0C, 0x3F, 0xAF, 0x3A}},
        {"origin 1;0 and position 3;0",
         "SAMSUNG_SAMSUNG",
         nullptr,
         2,
         2,
         1,
         {0xA0, 0x00, 0x02, 0x01, 0x00, 0x01, 0x08, 0x00, 0xF3}},
        {"$D: the address byte, no check byte",
         "SONY_VISCA",
         nullptr,
         2,
         3,
         1,
         {0x83, 0x01, 0x06, 0x01, 0x01, 0x00, 0x01, 0x03, 0xFF}},
        {"$D with another address, by name",
         "SONY_VISCA",
         "PANLEFT",
         0,
         7,
         1,
         {0x87, 0x01, 0x06, 0x01, 0x01, 0x00, 0x01, 0x03, 0xFF}},
        {"identifier 31 names BLC",
         "SONY_VISCA",
         nullptr,
         31,
         1,
         1,
         {0x81, 0x01, 0x04, 0x33, 0x02, 0xFF}},
        {"identifier 32 names BLC too",
         "SONY_VISCA",
         nullptr,
         32,
         1,
         1,
         {0x81, 0x01, 0x04, 0x33, 0x02, 0xFF}},
        {"the parameter chooses the line",
         "SONY_VISCA",
         nullptr,
         32,
         1,
         0,
         {0x81, 0x01, 0x04, 0x33, 0x03, 0xFF}},
        {"text between STX and ETX, the unit address digit written",
         "PANASONIC_PANASONIC",
         nullptr,
         28,
         9,
         1,
         {0x02, 0x41, 0x44, 0x30, 0x39, 0x3B, 0x47, 0x43, 0x37, 0x3A, 0x32, 0x30, 0x32, 0x31, 0x32,
          0x32, 0x38, 0x03}},
        {"command type 1: bytes as written",
         "VIDEOTEC_MACRO",
         nullptr,
         4,
         1,
         1,
         {0x5B, 0x54, 0x4D, 0x31, 0x4B, 0x41, 0x31, 0x4D, 0x58, 0x55, 0x70, 0x31, 0x45, 0x5D}},
    };
    for (const BuiltInCase& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " (" + c.definition + ")");
        // A new camera for each row keeps one definition from affecting the next.
        Camera h;
        ASSERT_TRUE(h.LoadBuiltIn(c.definition));
        ExpectCommand(c.name ? ByName(h, c.name, c.address, c.parameter)
                             : ById(h, c.id, c.address, c.parameter),
                      c.bytes);
    }
}

// The 7 given at loading must not reach a command. If it did, the second byte would be 0x07 and
// the check byte 0x17 instead of 0x11.
TEST(RelativeCommand, TakesTheAddressFromTheCallOnly) {
    const Bytes stored = {0xFF, 0x01, 0x00, 0x04, 0x0C, 0x00, 0x11};
    Camera h;
    ASSERT_TRUE(h.LoadBuiltIn("PELCO_PELCO-D", 7));
    ExpectCommand(ById(h, 2, 1, 1), stored);
    ExpectCommand(ByName(h, "PANLEFT", 1, 1), stored);
}

// One camera goes through every state in turn: nothing loaded, loaded, unloaded, then loaded again
// with other texts. The order of the lines matters, since each refusal depends on what is loaded
// at that point.
TEST(RelativeCommand, RefusesWhatTheBuiltInDefinitionsDoNotGive) {
    // One character more than a function name may have.
    const std::string longName(velandrix::kMaxFunctionNameLength + 1, 'P');
    Camera h;
    ExpectRefused(ById(h, 2, 1, 1));  // nothing loaded
    ASSERT_TRUE(h.LoadBuiltIn("PELCO_PELCO-D"));
    // Identifier 2 gives a command in this same definition, so these are refused for the
    // identifier alone.
    for (int32_t id : {-1, 0, 1, 41}) {
        SCOPED_TRACE(id);
        ExpectRefused(ById(h, id, 1, 1));
    }
    ExpectRefused(ById(h, 2, 1, 6));  // no line for the parameter
    ExpectRefused(ById(h, 2, 1, 0));  // only commented out
    ExpectRefused(ByName(h, "", 1, 0));
    // Names are compared with their case: PANLEFT with the same address and parameter gives a
    // command.
    ExpectRefused(ByName(h, "panleft", 1, 1));
    ExpectRefused(ByName(h, longName, 1, 1));
    // The definition must be gone after unloading; the request repeated below is one that this
    // text answers while it is loaded.
    h.Unload();
    ExpectRefused(ById(h, 2, 1, 1));

    ASSERT_TRUE(h.LoadBuiltIn("NICECAM_NICECAM"));  // no CHECKSUM
    ExpectRefused(ById(h, 2, 1, 1));
    // a line without the separator between its parameters reads parameter 10
    ASSERT_TRUE(h.LoadText(
        "[ATTRIBUTES]\nADDRIDSTART;1\nADDRIDPOS;2\nCHECKSUM;$B7=$B2+$B3+$B4+$B5+$B6\n[MOVE]\n"
        "MOVEUPLEFT;    1 0;0xFF,0x01,0x00,0x0C,0x0C,0x0C,0x25\n"));
    // In "1 0" the two digits join into 10, so a request for parameter 1 finds no line while 10
    // finds the command. The load also replaces the previous text without an Unload() in between.
    ExpectRefused(ById(h, 37, 1, 1));
    ExpectCommand(ById(h, 37, 1, 10), {0xFF, 0x01, 0x00, 0x0C, 0x0C, 0x0C, 0x25});
}

// Both arguments may hold several lines joined by a newline; the last one needs none. The result
// has exactly two sections, which the test of the partly loaded definition counts.
std::string Definition(const std::string& attributes, const std::string& lines) {
    return "[ATTRIBUTES]\n" + attributes + "\n[COMMANDS]\n" + lines + "\n";
}

// The first item is written before the loop, so a count of 0 would still give one item.
std::string ByteItems(std::size_t count) {
    std::string items = "0x01";
    for (std::size_t i = 1; i < count; ++i) {
        items += ",0x01";
    }
    return items;
}

// A small definition, the address to ask for and the expected outcome. The attributes may be
// several lines.
struct DefinitionCase {
    const char* what;
    std::string attributes;
    std::string line;  // of the function F, found with parameter 1
    int32_t address;
    // False when the command must be refused; bytes is then left empty and not compared.
    bool done;
    Bytes bytes;
};

// Every row has the single function F, so rows differ only in the attributes, the line and the
// address. Addresses run from 1 to ADDRIDMAX where that attribute is given, for all three command
// types; without it any address is taken, even -5000.
TEST(RelativeCommand, AssemblesSmallDefinitions) {
    // Puts the address itself into the second byte: address 5 turns 0x10,0x00,0x00 into
    // 0x10,0x05,0x00, and $B3=$B1+$B2 then gives 0x15.
    const std::string kSum = "ADDRIDSTART;1\nADDRIDPOS;2\n";
    // The last byte is not zero, so a frame shows whether a check byte was written over it: 0x30
    // stays where none is sent.
    const std::string kBytes = "F;1;0;0x10,0x00,0x30";
    // Address bytes keep their low 8 bits: start 0x81 with address 0x180 gives 0x200 and so 0x00,
    // with address 256 it gives 0x180 and so 0x80. Positions 0 and 127 can be read by the checksum
    // though they lie outside a three-byte frame: with the address 5 at position 0, $B+$B1 is 0x05
    // + 0x10 = 0x15. Positions -1 and 128 are refused, as is a command of 128 items, while 127
    // items pass.
    const DefinitionCase cases[] = {
        {"the check byte is computed from the address byte",
         kSum + "CHECKSUM;$B3=$B1+$B2",
         "F;1;0;0x10,0x00,0x00",
         5,
         true,
         {0x10, 0x05, 0x15}},
        {"a checksum with a group is evaluated as text",
         kSum + "CHECKSUM;$B3=($B1+$B2)*2",
         "F;1;0;0x10,0x00,0x00",
         1,
         true,
         {0x10, 0x01, 0x22}},
        {"a check byte on the address position is computed from the address",
         "ADDRIDSTART;1\nADDRIDPOS;3\nCHECKSUM;$B3=$B3+1",
         kBytes,
         5,
         true,
         {0x10, 0x00, 0x06}},
        {"a check byte at position 0 is not sent",
         kSum + "CHECKSUM;$B0=$B1",
         kBytes,
         1,
         true,
         {0x10, 0x01, 0x30}},
        {"a check byte after the command is not sent",
         kSum + "CHECKSUM;$B9=$B1",
         kBytes,
         1,
         true,
         {0x10, 0x01, 0x30}},
        {"an address at position 0 is read but not sent",
         "ADDRIDSTART;1\nADDRIDPOS;0\nCHECKSUM;$B3=$B+$B1",
         kBytes,
         5,
         true,
         {0x10, 0x00, 0x15}},
        {"an address after the command is read but not sent",
         "ADDRIDSTART;1\nADDRIDPOS;127\nCHECKSUM;$B3=$B127",
         kBytes,
         5,
         true,
         {0x10, 0x00, 0x05}},
        {"the address wraps to 8 bits",
         "ADDRIDSTART;0x81\nADDRIDPOS;2\nCHECKSUM;$B9=1",
         kBytes,
         0x180,
         true,
         {0x10, 0x00, 0x30}},
        {"only the low 8 bits of the start count",
         "ADDRIDSTART;0x181\nADDRIDPOS;2\nCHECKSUM;$D",
         kBytes,
         2,
         true,
         {0x10, 0x82, 0x30}},
        {"an upper-case 0X origin",
         "ADDRIDSTART;0X80\nADDRIDPOS;2\nCHECKSUM;$B9=1",
         kBytes,
         2,
         true,
         {0x10, 0x81, 0x30}},
        {"a hexadecimal origin of 15 characters",
         "ADDRIDSTART;0x0000000000081\nADDRIDPOS;2\nCHECKSUM;$B9=1",
         kBytes,
         1,
         true,
         {0x10, 0x81, 0x30}},
        {"$D without an address position: the bytes as written",
         "ADDRIDSTART;1\nCHECKSUM;$D",
         kBytes,
         5,
         true,
         {0x10, 0x00, 0x30}},
        {"$D with an address place: the address byte, no check byte",
         kSum + "CHECKSUM;$D",
         kBytes,
         5,
         true,
         {0x10, 0x05, 0x30}},
        {"$D with an address start that cannot be read",
         "ADDRIDSTART;x81\nADDRIDPOS;2\nCHECKSUM;$D",
         kBytes,
         1,
         false,
         {}},
        {"the highest address of ADDRIDMAX",
         kSum + "ADDRIDMAX;7\nCHECKSUM;$B3=$B1+$B2",
         kBytes,
         7,
         true,
         {0x10, 0x07, 0x17}},
        {"an address above ADDRIDMAX", kSum + "ADDRIDMAX;7\nCHECKSUM;$D", kBytes, 8, false, {}},
        {"address 0 under ADDRIDMAX", kSum + "ADDRIDMAX;7\nCHECKSUM;$D", kBytes, 0, false, {}},
        {"a negative address under ADDRIDMAX",
         kSum + "ADDRIDMAX;7\nCHECKSUM;$D",
         kBytes,
         -1,
         false,
         {}},
        {"ADDRIDMAX 0 carries no address", kSum + "ADDRIDMAX;0\nCHECKSUM;$D", kBytes, 1, false, {}},
        {"below ADDRIDMAX the address byte wraps as for any address",
         "ADDRIDSTART;0x81\nADDRIDPOS;2\nADDRIDMAX;300\nCHECKSUM;$D",
         kBytes,
         256,
         true,
         {0x10, 0x80, 0x30}},
        {"without an address place every address takes the bytes as written",
         "CHECKSUM;$D",
         kBytes,
         -5000,
         true,
         {0x10, 0x00, 0x30}},
        {"ADDRIDMAX limits bytes sent as written",
         "COMMANDTYPE;1\nADDRIDMAX;1",
         kBytes,
         2,
         false,
         {}},
        {"ADDRIDMAX limits text commands",
         "COMMANDTYPE;2\nADDRIDMAX;1",
         "F;1;0;AD01",
         2,
         false,
         {}},
        {"a trailing comma adds a 0x00 byte",
         "CHECKSUM;$D",
         "F;1;0;0x01,0x02,",
         1,
         true,
         {0x01, 0x02, 0x00}},
        {"items that do not read give 0x00",
         "CHECKSUM;$D",
         "F;1;0;0x10,0X12,12,Z_HI,,0x1FF",
         1,
         true,
         {0x10, 0x00, 0x00, 0x00, 0x00, 0xFF}},
        {"127 items", "CHECKSUM;$D", "F;1;0;" + ByteItems(127), 1, true, Bytes(127, 0x01)},
        {"command type 1 ignores address and checksum",
         "COMMANDTYPE;1\n" + kSum + "CHECKSUM;$B3=1",
         kBytes,
         5,
         true,
         {0x10, 0x00, 0x30}},
        {"128 items", "CHECKSUM;$D", "F;1;0;" + ByteItems(128), 1, false, {}},
        {"an address position beyond the store",
         "ADDRIDSTART;1\nADDRIDPOS;128\nCHECKSUM;$B3=1",
         kBytes,
         1,
         false,
         {}},
        {"a negative address position",
         "ADDRIDSTART;1\nADDRIDPOS;-1\nCHECKSUM;$B3=1",
         kBytes,
         1,
         false,
         {}},
        {"an origin with an x not after a 0",
         "ADDRIDSTART;x81\nADDRIDPOS;2\nCHECKSUM;$B3=1",
         kBytes,
         1,
         false,
         {}},
        {"a hexadecimal origin of 16 characters",
         "ADDRIDSTART;0x00000000000081\nADDRIDPOS;2\nCHECKSUM;$B3=1",
         kBytes,
         1,
         false,
         {}},
        {"no address start", "ADDRIDPOS;2\nCHECKSUM;$B3=1", kBytes, 1, false, {}},
        {"no address position", "ADDRIDSTART;1\nCHECKSUM;$B3=1", kBytes, 1, false, {}},
        {"no checksum", "ADDRIDSTART;1\nADDRIDPOS;2", kBytes, 1, false, {}},
        {"a lower-case $d marker is no marker", kSum + "CHECKSUM;$d", kBytes, 1, false, {}},
        {"a checksum that cannot be applied", kSum + "CHECKSUM;=$B1", kBytes, 1, false, {}},
        {"command type 1 with an empty command text", "COMMANDTYPE;1", "F;1;0;", 1, false, {}},
        {"command type 1 with two ; only", "COMMANDTYPE;1", "F;1;0x01", 1, false, {}},
    };
    for (const DefinitionCase& c : cases) {
        SCOPED_TRACE(c.what);
        Camera h;
        ASSERT_TRUE(h.LoadText(Definition(c.attributes, c.line)));
        const Output output = ByName(h, "F", c.address, 1);
        if (c.done) {
            // The whole frame is compared, so a byte too many fails as well as a wrong one.
            ExpectCommand(output, c.bytes);
        } else {
            ExpectRefused(output);
        }
    }
}

// Commands of every length that takes a different way through the byte cache and the copies,
// passed through and with a check byte that sums every other position of the store.
TEST(RelativeCommand, KeepsTheBytesOfCommandsOfEveryLength) {
    // Lengths on both sides of 4, 8 and 16, and 127, the longest command that is accepted.
    const std::vector<std::size_t> lengths = {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 127};
    // The value depends on length and position, so a byte taken from another command or moved by
    // one place shows. For length 2 the bytes are 0x0F and 0x1C. Within one command no value
    // repeats, because steps of 13 do not come round again within 127 positions.
    const auto byteOf = [](std::size_t length, std::size_t i) {
        return static_cast<uint8_t>(length * 7 + i * 13 + 1);
    };
    std::string lines;
    for (std::size_t length : lengths) {
        // The length doubles as the parameter, so all commands can share the name F and the
        // parameter picks the line.
        lines += "F;" + std::to_string(length) + ";0;";
        for (std::size_t i = 0; i < length; ++i) {
            // The longest item, a comma and 0xFF, takes five characters and the terminator, so it
            // is not cut.
            char item[8];
            std::snprintf(item, sizeof item, "%s0x%02X", i == 0 ? "" : ",", byteOf(length, i));
            lines += item;
        }
        lines += "\n";
    }
    // The sum runs to position 127 whatever the command's length, so anything but 0x00 behind the
    // end of a short command would change its first byte.
    std::string sum = "$B1=$B2";
    for (int position = 3; position <= 127; ++position) {
        sum += "+$B" + std::to_string(position);
    }
    for (const bool passThrough : {true, false}) {
        SCOPED_TRACE(passThrough ? "passed through" : "summed");
        Camera h;
        // Position 0 keeps the address out of the frame and out of the sum, which starts at
        // position 2; the expected bytes then depend on the line alone.
        ASSERT_TRUE(h.LoadText(Definition(
            "ADDRIDSTART;1\nADDRIDPOS;0\nCHECKSUM;" + (passThrough ? std::string("$D") : sum),
            lines)));
        for (std::size_t length : lengths) {
            SCOPED_TRACE(length);
            Bytes bytes;
            unsigned total = 0;
            for (std::size_t i = 0; i < length; ++i) {
                bytes.push_back(byteOf(length, i));
                // The first byte is left out because the sum replaces it.
                total += i > 0 ? bytes.back() : 0;
            }
            if (!passThrough) {
                // Only the low 8 bits are sent. Length 2 gives 0x1C twice, and length 1 gives
                // 0x00, as nothing is left to add.
                bytes[0] = static_cast<uint8_t>(total);
            }
            ExpectCommand(ByName(h, "F", 1, static_cast<int32_t>(length)), bytes);
        }
    }
}

TEST(RelativeCommand, GivesTextCommandsWithTheirNul) {
    Camera h;
    // The semicolon inside the text of F belongs to the command: only the first three separate
    // fields. G has an empty text and is refused.
    ASSERT_TRUE(h.LoadText(Definition("COMMANDTYPE;2", "F;1;0;AD01;GCF:2021368:2022110\nG;1;0;")));
    const std::string text = "AD01;GCF:2021368:2022110";
    Bytes written(text.begin(), text.end());
    written.push_back('\0');
    // The reported length is 24, without the terminator, although 25 bytes are written.
    ExpectWritten(ByName(h, "F", 1, 1), written, static_cast<int32_t>(text.size()));
    ExpectRefused(ByName(h, "G", 1, 1));
}

// A definition line allows at most a 1019-character text; a model built line by line may hold
// more, which the buffer contract does not cover.
TEST(RelativeCommand, RefusesTextCommandsBeyondTheLineLimit) {
    // The model is filled through AddLine() and given to the assembler directly, with no Camera
    // and no LoadText() on the way.
    velandrix::CProtocol definition;
    const std::string longest(velandrix::kMaxTextCommandLength, 'A');
    ASSERT_TRUE(definition.AddLine("[S]"));
    ASSERT_TRUE(definition.AddLine("COMMANDTYPE;2"));
    ASSERT_TRUE(definition.AddLine("F;1;0;" + longest));
    // One character over the limit; the line itself is accepted, so the refusal has to come from
    // the assembler.
    ASSERT_TRUE(definition.AddLine("G;1;0;" + longest + "A"));
    // Has to follow the COMMANDTYPE line, since it reads the type from the lines added so far.
    definition.ReadCommandType();
    velandrix::CommandAssembler assembler;
    assembler.Prepare(definition, {"", "", "", 2});
    const auto command = [&](const char* name) {
        return Request([&](uint8_t* buffer, int32_t* length) {
            return assembler.Assemble(definition, velandrix::NameKey(name), 1, 1, buffer, length);
        });
    };
    Bytes written(longest.begin(), longest.end());
    written.push_back('\0');
    ExpectWritten(command("F"), written, static_cast<int32_t>(longest.size()));
    ExpectRefused(command("G"));
}

TEST(RelativeCommand, LooksUpNamesUpToTheirLimitOnly) {
    const std::string longest(velandrix::kMaxFunctionNameLength, 'N');
    Camera h;
    // The name that is too long has a line of its own and the text loads, so its refusal comes
    // from the length of the name and not from a missing function.
    ASSERT_TRUE(
        h.LoadText(Definition("CHECKSUM;$D", longest + ";1;0;0x01\n" + longest + "N;1;0;0x02")));
    ExpectCommand(ByName(h, longest, 1, 1), {0x01});
    ExpectRefused(ByName(h, longest + "N", 1, 1));
}

TEST(RelativeCommand, GivesNothingFromAPartlyLoadedDefinition) {
    Camera h;
    // The last line has no separator and makes the load fail, after the complete line of F has
    // been read.
    EXPECT_FALSE(h.LoadText(Definition("CHECKSUM;$D", "F;1;0;0x01\nno separator")));
    // Shows that the sections read before the bad line are still in the model, so the refusal
    // below is not merely that of an empty definition.
    ASSERT_TRUE(h.Definition().Sections().size() == 2);
    ExpectRefused(ByName(h, "F", 1, 1));
}

TEST(ByteList, ReadsItemsAsLowerCasePrefixedHexadecimal) {
    // Reading needs the prefix 0x in lower case and stops at the first character that is no
    // hexadecimal digit: 0xAg gives 0x0A. Of longer numbers the low 8 bits stay, so 0x1FF gives
    // 0xFF. Whatever does not start that way gives 0x00 and is no error.
    const struct {
        const char* item;
        uint8_t byte;
    } cases[] = {
        {"0xFF", 0xFF}, {"0x1FF", 0xFF}, {"0x0c", 0x0C}, {"0xAg", 0x0A}, {"0x", 0x00},
        {"0X12", 0x00}, {"12", 0x00},    {"", 0x00},     {"Z_HI", 0x00}, {"x12", 0x00},
    };
    for (const auto& c : cases) {
        // Compared as int so that a failure prints numbers and not characters.
        EXPECT_EQ(int{velandrix::ReadByteItem(c.item)}, int{c.byte}) << c.item;
    }
}

// Lists mix the common "0xHH" item with every other form, which must read as a lone item reads.
TEST(ByteList, ReadsEveryItemOfAListAsItsOwn) {
    // A list has one item more than it has commas, so the empty list is one 0x00 byte and a lone
    // comma is two. An item that stops early, such as 0x12x, must not disturb the next one.
    const struct {
        const char* list;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"0xFF,0x01,0x00", {0xFF, 0x01, 0x00}},
        {"0x1,0xABC,0xAg,0xA,0X05,0x", {0x01, 0xBC, 0x0A, 0x0A, 0x00, 0x00}},
        {"0x12x,0x34", {0x12, 0x34}},
        {"", {0x00}},
        {",", {0x00, 0x00}},
        {"0xFF,", {0xFF, 0x00}},
        {"Z_HI,0x7F", {0x00, 0x7F}},
    };
    for (const auto& c : cases) {
        std::array<uint8_t, velandrix::kMaxCommandBytes> bytes{};
        std::size_t count = 0;
        ASSERT_TRUE(velandrix::ParseByteList(c.list, bytes.data(), bytes.size(), count)) << c.list;
        // Only the first count bytes belong to the list; the rest of the array is its zero
        // filling.
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + count), c.bytes) << c.list;
    }
    std::string longest = "0x01";
    for (std::size_t i = 1; i < velandrix::kMaxCommandBytes; ++i) {
        longest += ",0x01";
    }
    std::array<uint8_t, velandrix::kMaxCommandBytes> bytes{};
    std::size_t count = 0;
    EXPECT_TRUE(velandrix::ParseByteList(longest, bytes.data(), bytes.size(), count));
    EXPECT_EQ(count, velandrix::kMaxCommandBytes);
    // The trailing comma adds an empty item, one more than the array holds, so the list fails.
    EXPECT_FALSE(velandrix::ParseByteList(longest + ",", bytes.data(), bytes.size(), count));
    // Even on failure the count must not pass the size of the array.
    EXPECT_EQ(count, velandrix::kMaxCommandBytes);
}

// The byte is start plus address minus 1, cut to 8 bits: start 1 with address -1 gives -1 and so
// 0xFF. Start 0x81 with address 0x7FFFFFFF gives 0x8000007F, beyond the range of int32_t, and must
// still come out as 0x7F.
TEST(AddressField, ReadsPositionAndOrigin) {
    const struct {
        const char* position;
        const char* start;
        int32_t address;
        // False for a start value that cannot be read: an x without a 0 directly before it, or a
        // hexadecimal text of 16 characters. The position and byte of such rows are fillers.
        bool readable;
        int32_t expectedPosition;
        uint8_t byte;
    } cases[] = {
        {"2", "1", 5, true, 2, 0x05},
        {"7", "0", 3, true, 7, 0x02},
        {"3;0", "1;0", 2, true, 3, 0x02},
        {"1", "0xF1;0", 1, true, 1, 0xF1},
        {"1", "0x81", 3, true, 1, 0x83},
        {"1", "0X81", 1, true, 1, 0x81},
        {"1", "0x", 1, true, 1, 0x00},
        {"1", "1", -1, true, 1, 0xFF},
        {"1", "0x81", 0x7FFFFFFF, true, 1, 0x7F},
        {"", "", 1, true, 0, 0x00},
        {"1", "x81", 1, false, 0, 0},
        {"1", "1x", 1, false, 0, 0},
        {"1", "0x00000000000081", 1, false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.position) + " / " + c.start);
        velandrix::AddressField field;
        ASSERT_EQ(velandrix::AddressField::Read(c.position, c.start, field), c.readable);
        // After a failed read the field is not looked at.
        if (c.readable) {
            EXPECT_EQ(field.Position(), c.expectedPosition);
            EXPECT_EQ(int{field.ByteFor(c.address)}, int{c.byte});
        }
    }
}

}  // namespace
