// Camera 1's bytes of every built-in text against those the library built before the texts with
// CHECKSUM $D carried the camera address (data/address_one_commands.txt): writing an address
// must leave camera 1's commands as they were. The corrections that change camera 1's bytes on
// purpose are named below, and each command they name must have changed.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "protocols/c_handle.h"

namespace {

using namespace velandrix::protocol_test;

// One line of the file: a call and the bytes it gave.
struct Recorded {
    char kind;  // R relative, A absolute, Q request
    std::string name;
    int32_t parameter;
    std::string bytes;
};

struct Block {
    std::vector<std::string> texts;
    std::vector<Recorded> commands;
};

std::vector<Block> ReadRecording(const std::string& path) {
    std::ifstream file(path);
    EXPECT_TRUE(file) << path;
    std::vector<Block> blocks;
    std::string line;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::istringstream fields(line.substr(2));
        if (line[0] == '=') {
            blocks.emplace_back();
            for (std::string text; fields >> text;) {
                blocks.back().texts.push_back(text);
            }
            continue;
        }
        Recorded command{line[0], "", 0, ""};
        fields >> command.name >> command.parameter >> std::ws;
        std::getline(fields, command.bytes);
        blocks.back().commands.push_back(command);
    }
    return blocks;
}

// Commands whose bytes a correction changed: those of `name` in `text`, or all of the text's.
struct Correction {
    const char* text;
    const char* name;  // null: every command of the text
    const char* what;
    int32_t parameter = kEveryParameter;  // of `name`

    static constexpr int32_t kEveryParameter = -1;
};

const Correction kCorrections[] = {
    {"PELCO_PELCO-P", nullptr, "the check byte is the XOR of bytes 1 to 7"},
    {"PELCO_PELCO-P-V1", nullptr, "the check byte is the XOR of bytes 1 to 7"},
    {"DM-4401_PELCO-P", nullptr, "the check byte is the XOR of bytes 1 to 7"},
    {"MESSOA_PELCO-P", nullptr, "the check byte is the XOR of bytes 1 to 7"},
    {"SONY_VISCA", "IRISSTOP", "VISCA has no iris stop"},
    {"HARRISONTECH_VISCA", "IRISSTOP", "VISCA has no iris stop"},
    {"ORVA_ORVA", "IRISSTOP", "VISCA has no iris stop"},
    {"ORVA_VISCA", "IRISSTOP", "VISCA has no iris stop"},
    {"RQ-3301_VISCA", "IRISSTOP", "VISCA has no iris stop"},
    {"RQ-3302_VISCA", "IRISSTOP", "VISCA has no iris stop"},
    {"PANASONIC_PANASONIC", nullptr, "its byte lists frame the text between STX and ETX"},
    {"RQ-3301_VISCA", "REQUESTABSOLUTEPTZ", "the pan-tilt position inquiry is 09 06 12", 0},
    {"MESSOA_PELCO-D", "MOVEUPLEFT", "the speed 1 line no longer reads parameter 10", 10},
    {"SAMSUNG_SAMSUNG", "MOVEDOWNLEFT", "the speed 1 line no longer reads parameter 10", 10},
};

const Correction* CorrectionOf(const std::string& text, const Recorded& command) {
    for (const Correction& correction : kCorrections) {
        if (text == correction.text && (!correction.name || command.name == correction.name) &&
            (correction.parameter == Correction::kEveryParameter ||
             command.parameter == correction.parameter)) {
            return &correction;
        }
    }
    return nullptr;
}

Answer Replay(CPTZInterface* h, const Recorded& command) {
    switch (command.kind) {
        case 'A':
            return AbsoluteByUnit(h, command.name, command.parameter, -8177, 2607, 3);
        case 'Q':
            return Request(h, command.parameter);
        default:
            return Command(h, command.name, 1, command.parameter);
    }
}

TEST(AddressOne, EveryBuiltInTextGivesTheBytesItGaveBefore) {
    const std::vector<Block> blocks =
        ReadRecording(std::string(VELANDRIX_PROTOCOL_DATA_DIR) + "/address_one_commands.txt");
    std::set<std::string> texts;
    for (const Block& block : blocks) {
        for (const std::string& text : block.texts) {
            texts.insert(text);
            const Handle h = BuiltIn(text);
            ASSERT_NE(h, nullptr) << text;
            int faults = 0;
            for (const Recorded& command : block.commands) {
                const std::string now = HexText(Replay(h.get(), command));
                const Correction* correction = CorrectionOf(text, command);
                if ((now == command.bytes) != (correction == nullptr) && ++faults <= 5) {
                    ADD_FAILURE() << text << " " << command.kind << " " << command.name << " "
                                  << command.parameter << ": " << now << ", before "
                                  << command.bytes
                                  << (correction
                                          ? std::string(", unchanged though ") + correction->what
                                          : std::string());
                }
            }
            EXPECT_EQ(faults, 0) << text;
        }
    }
    EXPECT_EQ(texts.size(), 54u);
}

}  // namespace
