// A table of velandrix command lines with the exact standard output and exit status each gives.
// In arguments and expected output, {data} stands for tests/cli/data and {defs} for the
// built-in definition texts. Every run that fails writes exactly one line to standard error.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "cli_process.h"

namespace {

enum class Match { kExact, kContains };

struct CommandLine {
    const char* name;
    std::vector<std::string> arguments;
    int status;
    std::string out;
    Match match = Match::kExact;
    std::string errContains = "";
    std::string input = "";
};

// Test names list the command line rather than the bytes of the case.
void PrintTo(const CommandLine& line, std::ostream* out) {
    *out << "velandrix";
    for (const std::string& argument : line.arguments) {
        *out << ' ' << argument;
    }
}

std::string Expand(std::string text) {
    const std::pair<std::string, std::string> places[] = {{"{data}", VELANDRIX_CLI_DATA_DIR},
                                                          {"{defs}", VELANDRIX_DEFINITIONS_DIR}};
    for (const auto& [mark, path] : places) {
        for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at)) {
            text.replace(at, mark.size(), path);
            at += path.size();
        }
    }
    return text;
}

const std::string kVendors =
    "RQ-3301\nRQ-3302\nLK-2101\nLK-2102\nLK-2103\nLK-2104\nDM-4401\nDM-4402\nDM-4403\nDM-4404\n"
    "DM-4405\nORVA\nSONY\nDynaColor\nEyeView\nGE\nHarrisonTech\nKampro\nLiLin\nMessoa\nNicecam\n"
    "Panasonic\nPelco\nPixim\nSamSung\nTOA\nVCL\nVicon\nVideotrec\nVideotec\nVIDO\n";

const CommandLine kCatalogue[] = {
    {"VendorsInCatalogueOrder", {"vendors"}, 0, kVendors},
    {"ProtocolsOfAVendor", {"protocols", "Pelco"}, 0, "Pelco-D\nPelco-P\nPelco-P-V1\nPelco-P-V2\n"},
    {"ProtocolsTakeTheFirstVendorThatBeginsSo", {"protocols", "P"}, 0, "Panasonic\n"},
    {"ProtocolsOfAnUnknownVendorSuggestOne",
     {"protocols", "Samsung"},
     1,
     "",
     Match::kExact,
     "no vendor name begins with \"Samsung\" (letter case matters); closest: SamSung"},
    {"ProtocolsWithoutVendorIsUsage", {"protocols"}, 2, "", Match::kExact, "VENDOR is required"},
    {"DefinitionWithItsIndexVendorAndProtocol",
     {"definitions"},
     0,
     "PELCO_PELCO-D        44  Pelco         Pelco-D\n",
     Match::kContains},
    {"DefinitionIndexSpelledInAnotherCase",
     {"definitions"},
     0,
     "SAMSUNG_SAMSUNG      49  SamSung       SamSung\n",
     Match::kContains},
    {"DefinitionWithoutIndex",
     {"definitions"},
     0,
     "RQ-3301_VISCA        -   RQ-3301       VISCA\n",
     Match::kContains},
    {"NoSubcommandIsUsage", {}, 2, "", Match::kExact, "A subcommand is required"},
    {"UnknownSubcommandSuggestsTheClosest",
     {"comand"},
     2,
     "",
     Match::kExact,
     "unknown subcommand \"comand\"; closest: command"},
};

const CommandLine kFunctions[] = {
    {"GroupsThenFunctionsWithFoldedParametersAndIdentifiers",
     {"functions", "--file", "{data}/small.txt"},
     0,
     "groups       PANTILT,BLC\n"
     "PANLEFT      1-2,4  2\n"
     "PANTILTSTOP  0      6\n"
     "BLC          0-1    31,32\n"
     "APERTURE     -1-1   -\n"},
    {"BuiltInFunctionsInAnyCase",
     {"functions", "pelco_PELCO-d"},
     0,
     "PRESETGOTO       1-32   25\n",
     Match::kContains},
    {"FunctionsWithoutIdentifier",
     {"functions", "Pelco_Pelco-D"},
     0,
     "ZOOMSPEED        1-5    -\n",
     Match::kContains},
    {"MisspeltDefinitionSuggestsTheClosest",
     {"functions", "Pelco_PelcoD"},
     1,
     "",
     Match::kExact,
     "no built-in definition \"Pelco_PelcoD\"; closest: PELCO_PELCO-D"},
    {"MissingFileSaysWhy",
     {"functions", "--file", "{data}/absent.txt"},
     1,
     "",
     Match::kExact,
     "cannot open {data}/absent.txt: No such file or directory"},
    {"FileThatDoesNotLoadPointsToCheck",
     {"functions", "--file", "{data}/faulty_lines.txt"},
     1,
     "",
     Match::kExact,
     "velandrix check {data}/faulty_lines.txt shows which"},
    {"FileAndDefinitionTogetherIsUsage",
     {"functions", "--file", "{data}/small.txt", "Pelco_Pelco-D"},
     2,
     "",
     Match::kExact,
     "unexpected argument \"Pelco_Pelco-D\" (with --file there is no DEF)"},
    {"NoDefinitionIsUsage", {"functions"}, 2, "", Match::kExact, "DEF is missing"},
};

const CommandLine kCommands[] = {
    {"ReadmeCommand",
     {"command", "Pelco_Pelco-D", "PANLEFT", "-a", "5", "-p", "1"},
     0,
     "FF 05 00 04 0C 00 15\n"},
    {"FunctionByIdentifier",
     {"command", "PELCO_PELCO-D", "2", "--address", "5", "--param", "1"},
     0,
     "FF 05 00 04 0C 00 15\n"},
    {"CArray",
     {"command", "Pelco_Pelco-D", "PANLEFT", "-p", "1", "--format", "c"},
     0,
     "{0xFF, 0x01, 0x00, 0x04, 0x0C, 0x00, 0x11}\n"},
    {"Json",
     {"command", "Pelco_Pelco-D", "PANLEFT", "-a", "5", "-p", "1", "--format", "json"},
     0,
     "{\"definition\":\"PELCO_PELCO-D\",\"function\":\"PANLEFT\",\"address\":5,\"parameter\":1,"
     "\"length\":7,\"hex\":\"FF 05 00 04 0C 00 15\",\"bytes\":[255,5,0,4,12,0,21]}\n"},
    {"RawBytes",
     {"command", "Pelco_Pelco-D", "PANLEFT", "-a", "5", "-p", "1", "--format", "raw"},
     0,
     std::string("\xFF\x05\x00\x04\x0C\x00\x15", 7)},
    {"TextCommandWithoutItsTerminator",
     {"command", "--file", "{data}/text_commands.txt", "PANLEFT", "-p", "1", "--format", "raw"},
     0,
     "AD01;GCF:2021368:2022110"},
    {"FileDefinitionWithAddressAndChecksum",
     {"command", "--file", "{data}/small.txt", "PANLEFT", "-a", "3", "-p", "2"},
     0,
     "FF 03 00 04 18 00 1F\n"},
    {"LeadingZeroIsDecimalNotOctal",
     {"command", "Pelco_Pelco-D", "PRESETGOTO", "-p", "010"},
     0,
     "FF 01 00 07 00 0A 12\n"},
    {"ViscaWritesTheAddressIntoTheHeaderWithoutACheckByte",
     {"command", "Sony_Visca", "PANLEFT", "-a", "3", "-p", "1"},
     0,
     "83 01 06 01 01 00 01 03 FF\n"},
    {"MisspeltFunctionSuggestsTheClosest",
     {"command", "Pelco_Pelco-D", "PANLFT", "-p", "1"},
     1,
     "",
     Match::kExact,
     "PELCO_PELCO-D has no function PANLFT; closest: PANLEFT"},
    {"LowerCaseFunctionIsAnotherName",
     {"command", "Pelco_Pelco-D", "panleft", "-p", "1"},
     1,
     "",
     Match::kExact,
     "has no function panleft; closest: PANLEFT"},
    {"ParameterWithoutLineListsTheParameters",
     {"command", "Pelco_Pelco-D", "PANLEFT", "-p", "6"},
     1,
     "",
     Match::kExact,
     "PELCO_PELCO-D has no PANLEFT line for parameter 6 (its parameters: 1-5)"},
    {"IdentifierOutsideTheTable",
     {"command", "Pelco_Pelco-D", "41"},
     1,
     "",
     Match::kExact,
     "no function identifier 41 (identifiers run 2-40"},
    {"MissingFunctionIsUsage",
     {"command", "Pelco_Pelco-D"},
     2,
     "",
     Match::kExact,
     "FUNCTION is missing"},
    {"UnknownFormatIsUsage",
     {"command", "Pelco_Pelco-D", "PANLEFT", "--format", "xml"},
     2,
     "",
     Match::kExact,
     "--format: xml not in {hex,c,json,raw}"},
    {"AddressThatIsNoNumberIsUsage",
     {"command", "Pelco_Pelco-D", "PANLEFT", "-a", "five"},
     2,
     "",
     Match::kExact,
     "--address"},
};

const CommandLine kIdentify[] = {
    {"OneFrame",
     {"identify", "Pelco_Pelco-D", "FF", "05", "00", "04", "0C", "00", "15"},
     0,
     "0 PANLEFT 1 5 FF 05 00 04 0C 00 15\n"},
    {"EveryFunctionThatGivesTheBytes",
     {"identify", "Pelco_Pelco-D", "FF0100000000", "01"},
     0,
     "0 PANTILTSTOP 0 1 FF 01 00 00 00 00 01\n"
     "0 ZOOMSTOP 0 1 FF 01 00 00 00 00 01\n"
     "0 FOCUSSTOP 0 1 FF 01 00 00 00 00 01\n"
     "0 IRISSTOP 0 1 FF 01 00 00 00 00 01\n"},
    {"StreamWithNoiseAroundTheFrames",
     {"identify", "Pelco_Pelco-D", "AA", "0xFF,0x05,0x00,0x04,0x0C,0x00,0x15", "FF07000700", "0A",
      "18", "BB", "CC"},
     0,
     "0 ? - - AA\n"
     "1 PANLEFT 1 5 FF 05 00 04 0C 00 15\n"
     "8 PRESETGOTO 10 7 FF 07 00 07 00 0A 18\n"
     "15 ? - - BB CC\n"},
    {"AddressThatDoesNotChangeTheBytes",
     {"identify", "--file", "{data}/text_commands.txt", "41 44 30 31 3B 47 43 46 3A 32 30 32 31 33 "
      "36 38 3A 32 30 32 32 31 31 30"},
     0,
     "0 PANLEFT 1 any 41 44 30 31 3B 47 43 46 3A 32 30 32 31 33 36 38 3A 32 30 32 32 31 31 30\n"},
    {"ViscaHeaderGivesTheAddress",
     {"identify", "SONY_VISCA", "83 01 06 01 01 00 01 03 FF"},
     0,
     "0 PANLEFT 1 3 83 01 06 01 01 00 01 03 FF\n"},
    {"BytesFromStandardInput",
     {"identify", "Pelco_Pelco-D", "-"},
     0,
     "0 PANLEFT 1 5 FF 05 00 04 0C 00 15\n",
     Match::kExact,
     "",
     "ff:05:00:04:0c:00:15\n"},
    {"RawBytesFromStandardInput",
     {"identify", "Pelco_Pelco-D", "-", "--raw"},
     0,
     "0 PANLEFT 1 5 FF 05 00 04 0C 00 15\n",
     Match::kExact,
     "",
     std::string("\xFF\x05\x00\x04\x0C\x00\x15", 7)},
    {"BytesOfNoCommand",
     {"identify", "Pelco_Pelco-D", "12 34"},
     1,
     "",
     Match::kExact,
     "no command of PELCO_PELCO-D gives these bytes"},
    {"WordThatIsNoHexIsUsage",
     {"identify", "Pelco_Pelco-D", "FF", "5"},
     2,
     "",
     Match::kExact,
     "\"5\" is not hexadecimal bytes"},
    {"NoBytesIsUsage", {"identify", "Pelco_Pelco-D"}, 2, "", Match::kExact, "HEX is missing"},
};

const std::string kDynaColorReply = "FF 00 01 09 21 03 2A 00 01 0A 7B 00 70 00 01 B2 BC 3D 32";

const CommandLine kPosition[] = {
    {"AbsoluteInDegrees",
     {"absolute", "DynaColor_DynaColor", "SETABSOLUTEPTZ", "--pan", "180", "--tilt", "45", "--zoom",
      "50"},
     0,
     "01 00 C2 21 03 7B 00 BC 3D 1B\n"},
    {"AbsoluteInUnitsCounterClockwise",
     {"absolute", "DynaColor_DynaColor", "SETABSOLUTEPTZ", "--units", "--ccw", "--pan", "801",
      "--tilt", "123", "--zoom", "19"},
     0,
     "01 00 C2 21 83 7B 00 BC 3D 9B\n"},
    {"AbsoluteWithoutTheZoomTable",
     {"absolute", "DynaColor_DynaColor", "SETABSOLUTEPTZ", "--no-zoom-table", "--pan", "180",
      "--tilt", "45", "--zoom", "50"},
     0,
     "01 00 C2 21 03 7B 00 00 00 9A\n"},
    {"AbsoluteRoundsTheLowEndOfASignedAxisToIt",
     {"absolute", "SONY_VISCA", "SETABSOLUTEPT", "--pan", "0", "--tilt", "90", "--zoom", "0"},
     0,
     "81 01 06 02 18 14 0E 00 00 0E 00 0A 02 0F FF\n"},
    {"AbsoluteZoomOfTheZoomTable",
     {"absolute", "Pelco_Pelco-D", "SETABSOLUTEZ", "--units", "--pan", "0", "--tilt", "0", "--zoom",
      "51", "--format", "c"},
     0,
     "{0xFF, 0x01, 0x00, 0x4F, 0x04, 0xFB, 0x4F}\n"},
    {"AbsoluteUnitsThatAreNotWholeIsUsage",
     {"absolute", "SONY_VISCA", "SETABSOLUTEPT", "--units", "--pan", "0.5", "--tilt", "0", "--zoom",
      "0"},
     2,
     "",
     Match::kExact,
     "--pan takes a whole number of device units with --units"},
    {"AbsoluteWithoutZoomIsUsage",
     {"absolute", "SONY_VISCA", "SETABSOLUTEPT", "--pan", "0", "--tilt", "0"},
     2,
     "",
     Match::kExact,
     "--zoom is required"},
    {"AbsoluteOfAMisspeltTemplate",
     {"absolute", "SONY_VISCA", "SETABSOLUTPT", "--pan", "0", "--tilt", "0", "--zoom", "0"},
     1,
     "",
     Match::kExact,
     "SONY_VISCA has no function SETABSOLUTPT; closest: SETABSOLUTEPT"},
    {"RequestForADeviceAddress",
     {"request", "DynaColor_DynaColor", "--device-address", "5"},
     0,
     "05 00 C3 00 00 00 00 00 00 C6\n"},
    {"RequestOfADefinitionWithout",
     {"request", "Pelco_Pelco-D"},
     1,
     "",
     Match::kExact,
     "PELCO_PELCO-D has no position request (no REQUESTABSOLUTEPTZ line)"},
    {"ReplyOfThreeFramesWithNoise",
     {"reply", "DynaColor_DynaColor", kDynaColorReply},
     0,
     "pan 801 units 180.11 degrees\ntilt 123 units 45.00 degrees\nzoom 19 units 50.00 percent\n"},
    {"ReplyOfOneAxis",
     {"reply", "DynaColor_DynaColor", "-"},
     0,
     "tilt 123 units 45.00 degrees\n",
     Match::kExact,
     "",
     "00 01 0A 7B 00 70\n"},
    {"ReplyWithoutFrames",
     {"reply", "DynaColor_DynaColor", "00 01 09 21 03"},
     1,
     "",
     Match::kExact,
     "no pan, tilt or zoom frame in the 5 bytes"},
    {"ReplyOfADefinitionWithoutReplies",
     {"reply", "Pelco_Pelco-D", "FF 01"},
     1,
     "",
     Match::kExact,
     "(the definition describes no position replies)"},
    {"ConvertToUnits",
     {"convert", "DynaColor_DynaColor", "--pan", "180", "--tilt", "45", "--zoom", "50"},
     0,
     "pan 801 units\ntilt 123 units\nzoom 19 units\n"},
    {"ConvertBack",
     {"convert", "DynaColor_DynaColor", "--units", "801", "123", "19"},
     0,
     "pan 180.11 degrees\ntilt 45.00 degrees\nzoom 50.00 percent\n"},
    {"ConvertNegativeAnglesClampToTheLowEnd",
     {"convert", "SONY_VISCA", "--pan", "-10", "--tilt", "0", "--zoom", "50"},
     0,
     "pan -8178 units\ntilt -1224 units\nzoom 0 units\n"},
    {"ConvertHalfOfEachIsUsage",
     {"convert", "SONY_VISCA", "--pan", "0", "--units", "1", "2", "3"},
     2,
     "",
     Match::kExact,
     "give --pan DEG --tilt DEG --zoom PCT, or --units P T Z"},
};

const CommandLine kCheck[] = {
    {"EveryProblemWithItsLine",
     {"check", "{data}/faulty_lines.txt"},
     1,
     "{data}/faulty_lines.txt:1: error: data line before the first section header: the file does "
     "not load\n"
     "{data}/faulty_lines.txt:6: error: PANEL item ZOM names no section; closest: ZOOM\n"
     "{data}/faulty_lines.txt:7: warning: unknown attribute CHECKSUN: nothing reads it; closest: "
     "CHECKSUM\n"
     "{data}/faulty_lines.txt:10: error: PANLEFT with first parameter 1 is shadowed by line 9, "
     "which the lookups find first\n"
     "{data}/faulty_lines.txt:11: error: unknown function name \"PANLFT\" (not in the built-in "
     "set); closest: PANLEFT\n"
     "{data}/faulty_lines.txt:12: error: \"0X0C\" is not read as hexadecimal: write 0x (lower-case "
     "x)\n"
     "{data}/faulty_lines.txt:13: error: no 0x item: under command type 0 this line gives no "
     "command\n"
     "{data}/faulty_lines.txt:14: error: the check byte position 7 (CHECKSUM) is outside the 5 "
     "bytes of this command: no check byte is sent\n"
     "{data}/faulty_lines.txt:15: error: section header without a name (write [NAME]): the file "
     "does not load\n"
     "{data}/faulty_lines.txt:17: warning: blanks are removed: the first parameter \"1 0\" reads "
     "as 10\n"
     "{data}/faulty_lines.txt:18: error: data line without \";\": the file does not load\n"
     "{data}/faulty_lines.txt:19: error: longer than 1023 characters (tabs and carriage returns "
     "not counted): the file does not load\n"
     "{data}/faulty_lines.txt: 10 errors, 2 warnings\n",
     Match::kExact,
     "10 errors in {data}/faulty_lines.txt"},
    {"AttributesThatCommandsNeed",
     {"check", "{data}/faulty_attributes.txt"},
     1,
     "{data}/faulty_attributes.txt: error: no ADDRIDPOS line: commands that carry the address and "
     "a check byte need it\n"
     "{data}/faulty_attributes.txt:2: error: CHECKSUM \"$B7=$X2+$B3\" cannot be applied: no "
     "command is built\n"
     "{data}/faulty_attributes.txt:3: error: ADDRIDSTART is empty: commands that carry the "
     "address and a check byte need it\n"
     "{data}/faulty_attributes.txt:4: warning: COMMANDTYPE \"3\" reads as 0: only 1 and 2 choose "
     "another command type\n"
     "{data}/faulty_attributes.txt:7: error: no first parameter field (NAME;PARAMETER;...): no "
     "lookup finds this line\n"
     "{data}/faulty_attributes.txt: 4 errors, 1 warning\n"},
    {"Json",
     {"check", "--json", "{data}/faulty_attributes.txt"},
     1,
     "{\"file\":\"{data}/faulty_attributes.txt\",\"loads\":true,\"errors\":4,\"warnings\":1,"
     "\"problems\":[{\"line\":0,\"severity\":\"error\",\"message\":\"no ADDRIDPOS line: commands "
     "that carry the address and a check byte need it\"},{\"line\":2,\"severity\":\"error\","
     "\"message\":\"CHECKSUM \\\"$B7=$X2+$B3\\\" cannot be applied: no command is built\"},"
     "{\"line\":3,\"severity\":\"error\",\"message\":\"ADDRIDSTART is empty: commands that carry "
     "the address and a check byte need it\"},{\"line\":4,\"severity\":\"warning\",\"message\":"
     "\"COMMANDTYPE \\\"3\\\" reads as 0: only 1 and 2 choose another command type\"},{\"line\":7,"
     "\"severity\":\"error\",\"message\":\"no first parameter field (NAME;PARAMETER;...): no "
     "lookup finds this line\"}]}\n"},
    {"CleanFile", {"check", "{data}/small.txt"}, 0, "{data}/small.txt: 0 errors, 0 warnings\n"},
    {"WarningsAloneAreNoFailure",
     {"check", "{defs}/PELCO_PELCO-D.txt"},
     0,
     "{defs}/PELCO_PELCO-D.txt:94: warning: the byte list starts inside \"00xFF\": what stands "
     "before its 0x is dropped\n"
     "{defs}/PELCO_PELCO-D.txt: 0 errors, 1 warning\n"},
    {"MissingFileIsUsage",
     {"check", "{data}/absent.txt"},
     2,
     "",
     Match::kExact,
     "File does not exist"},
};

class CommandLineTest : public ::testing::TestWithParam<CommandLine> {};

TEST_P(CommandLineTest, GivesItsOutputAndStatus) {
    const CommandLine& line = GetParam();
    std::vector<std::string> arguments;
    for (const std::string& argument : line.arguments) {
        arguments.push_back(Expand(argument));
    }
    const CliResult result = RunCli(arguments, line.input);
    EXPECT_EQ(result.status, line.status) << result.err;
    if (line.match == Match::kExact) {
        EXPECT_EQ(result.out, Expand(line.out));
    } else {
        EXPECT_NE(result.out.find(Expand(line.out)), std::string::npos) << result.out;
    }
    if (line.status == 0) {
        EXPECT_EQ(result.err, "");
    } else {
        EXPECT_NE(result.err.find(Expand(line.errContains)), std::string::npos) << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        EXPECT_EQ(result.err.back(), '\n');
    }
}

std::string CaseName(const ::testing::TestParamInfo<CommandLine>& info) {
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Catalogue, CommandLineTest, ::testing::ValuesIn(kCatalogue), CaseName);
INSTANTIATE_TEST_SUITE_P(Functions, CommandLineTest, ::testing::ValuesIn(kFunctions), CaseName);
INSTANTIATE_TEST_SUITE_P(Command, CommandLineTest, ::testing::ValuesIn(kCommands), CaseName);
INSTANTIATE_TEST_SUITE_P(Identify, CommandLineTest, ::testing::ValuesIn(kIdentify), CaseName);
INSTANTIATE_TEST_SUITE_P(Position, CommandLineTest, ::testing::ValuesIn(kPosition), CaseName);
INSTANTIATE_TEST_SUITE_P(Check, CommandLineTest, ::testing::ValuesIn(kCheck), CaseName);

TEST(DefinitionsListing, NamesEveryBuiltInDefinitionOnce) {
    const CliResult result = RunCli({"definitions"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 54);
}

}  // namespace
