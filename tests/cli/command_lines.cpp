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

using namespace std::string_literals;

// Each row of the tables becomes one test case: the fixture takes the row as its parameter, Expand
// puts real paths for the marks, RunCli runs the binary to its end, and the one test body compares
// exit status, standard output and standard error. The INSTANTIATE lines near the end tie a table
// to the fixture, and CaseName turns the row's name into the case's name. Cases share nothing but
// constant tables, so they run in any order. Match says whether a row gives the whole standard
// output or only a piece that must occur in it.
enum class Match { kExact, kContains };

// Rows fill this struct by position, so the order of the fields is part of every table: moving or
// inserting one shifts the meaning of the rows. The fields with defaults stand last, which lets a
// short row end after `out`. A row that needs a later field must spell out those before it, which
// is why rows with an expected error message write Match::kExact although it is the default.
struct CommandLine {
    // Becomes part of the GoogleTest case name through CaseName, so it must hold only letters,
    // digits or underscores and be unique within its table. Two tables may use the same name, as
    // kCommands and kCheck do with Json, because each table is instantiated under its own prefix.
    const char* name;
    // The arguments after the program's name, one element for each. An element may hold blanks and
    // is still one argument: "12 34" in kIdentify is a single word of hex bytes. Marks such as
    // {data} are replaced just before the run, not here.
    std::vector<std::string> arguments;
    // In these tables 0 means done, 1 that a well-formed request could not be carried out or that
    // check found errors, and 2 that the command line itself was refused. The value also selects
    // what is asked of standard error: nothing for 0, one line otherwise.
    int status;
    // Compared after Expand, so it may hold the marks. Under kExact it covers blanks, column
    // widths and the last line feed. A failing row can still expect output here: check writes its
    // report to standard output and its closing message to standard error.
    std::string out;
    // Applies to `out` alone; the message on standard error is searched for as a piece whichever
    // value stands here. kContains suits long listings, where one line is the point of the row.
    Match match = Match::kExact;
    // A piece of the expected message, with marks replaced. It is looked at only when `status` is
    // not 0. A failing row may leave it out, as Json in kCheck does; its standard error must still
    // be a single line.
    std::string errContains = "";
    // What the process reads from standard input, passed on byte for byte: marks are not replaced
    // here. Rows whose input holds NUL bytes build the string with a length or the s suffix, since
    // a plain literal would be cut at the first NUL.
    std::string input = "";
};

// Test names list the command line rather than the bytes of the case.
void PrintTo(const CommandLine& line, std::ostream* out) {
    *out << "velandrix";
    // Arguments are printed as the row gives them, with marks unreplaced and without quotes, so an
    // argument that holds blanks looks like several. GoogleTest finds this function by
    // argument-dependent lookup, which needs it in the same namespace as CommandLine.
    for (const std::string& argument : line.arguments) {
        *out << ' ' << argument;
    }
}

// Works on its own copy of the text, so the constant rows stay as they are. With a data folder of
// /t/data, "{data}/small.txt" becomes "/t/data/small.txt". Only the two exact marks are touched:
// the braces of the expected JSON and of the C array come through unchanged.
std::string Expand(std::string text) {
    // Both macros must give string literals, because they initialise std::string members. To add a
    // mark, add a pair here; no other line of the function depends on how many there are.
    const std::pair<std::string, std::string> places[] = {{"{data}", VELANDRIX_CLI_DATA_DIR},
                                                          {"{defs}", VELANDRIX_DEFINITIONS_DIR}};
    // Each mark gets a full pass over the text, so one text may hold both. The second pass runs
    // over the result of the first.
    for (const auto& [mark, path] : places) {
        // The step of the loop searches from `at`, which the body has already moved on, and so
        // finds the next mark rather than the same one. Repetition matters: the expected report
        // for faulty_lines.txt carries {data} on each of its lines.
        for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at)) {
            // The text grows or shrinks by the difference between path and mark, so positions
            // found earlier would no longer hold; the search therefore goes on in the changed
            // text.
            text.replace(at, mark.size(), path);
            // Skips the path just put in. With a mark at 3 and a path of 20 characters the search
            // resumes at 23. Without this step a path that itself contained the mark would be
            // expanded without end.
            at += path.size();
        }
    }
    return text;
}

// The 31 names in the catalogue's own order, which is not alphabetical: Videotrec comes before
// Videotec. The order carries meaning, since a vendor given by its beginning takes the first
// match. It must be defined above kCatalogue, which copies it while being initialised; objects in
// one source file are initialised in the order they are written.
const std::string kVendors =
    "RQ-3301\nRQ-3302\nLK-2101\nLK-2102\nLK-2103\nLK-2104\nDM-4401\nDM-4402\nDM-4403\nDM-4404\n"
    "DM-4405\nORVA\nSONY\nDynaColor\nEyeView\nGE\nHarrisonTech\nKampro\nLiLin\nMessoa\nNicecam\n"
    "Panasonic\nPelco\nPixim\nSamSung\nTOA\nVCL\nVicon\nVideotrec\nVideotec\nVIDO\n";

// Vendor names are matched by their beginning and with letter case. "P" fits Panasonic, Pelco and
// Pixim, and the answer is for Panasonic, the first of them in kVendors; "Samsung" fits nothing,
// because the catalogue spells it SamSung, which is then offered as the closest. The rows for
// definitions each look for one line of the long listing, its column blanks included. The number
// in the second column is the index, and a "-" stands there when the definition has none, as for
// RQ-3301_VISCA.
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
    {"NoSubcommandIsUsage", {}, 2, "", Match::kExact, "a subcommand is required"},
    {"UnknownSubcommandSuggestsTheClosest",
     {"comand"},
     2,
     "",
     Match::kExact,
     "unknown subcommand \"comand\"; closest: command"},
};

// The columns are function name, parameters and identifiers. Consecutive parameters are folded
// into runs: "1-2,4" is 1, 2 and 4, and "-1-1" runs from minus 1 to 1. Identifiers are not folded,
// so BLC shows "31,32", and "-" means that the function has none. Definition names are found in
// any letter case, but a missing hyphen is a misspelling: Pelco_PelcoD fails and names the
// closest. Bad file contents or an absent file give status 1, while giving both --file and a
// definition, or neither, gives 2.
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
     "PRESETGOTO          1-32   25\n",
     Match::kContains},
    {"FunctionsWithoutIdentifier",
     {"functions", "Pelco_Pelco-D"},
     0,
     "ZOOMSPEED           1-5    -\n",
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
     "cannot open {data}/absent.txt: no such file or directory"},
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

// To work out a Pelco-D row, add bytes 2 to 6 and keep the low eight bits. For address 5,
// 05+00+04+0C+00 gives 15; without -a the address is 1 and the sum 11; for address 255 the sum is
// 10F, so the last byte is 0F. Address 256 would not fit the byte and is refused with status 2. In
// VISCA the address is part of the first byte, 83 for address 3, and 8 is too high. Function names
// need their exact letter case, unlike definition names. Templates with placeholders are refused
// with a pointer to the subcommand that handles them.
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
    {"ViscaCarriesTheCameraAddress",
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
     "--format: \"xml\" is not one of hex, c, json, raw"},
    {"AddressThatIsNoNumberIsUsage",
     {"command", "Pelco_Pelco-D", "PANLEFT", "-a", "five"},
     2,
     "",
     Match::kExact,
     "--address"},
    {"HighestAddressOfTheAddressByte",
     {"command", "Pelco_Pelco-D", "PANLEFT", "-a", "255", "-p", "1"},
     0,
     "FF FF 00 04 0C 00 0F\n"},
    {"AddressWhoseByteWrapsIsUsage",
     {"command", "Pelco_Pelco-D", "PANLEFT", "-a", "256", "-p", "1"},
     2,
     "",
     Match::kExact,
     "--address 256 is outside the addresses PELCO_PELCO-D carries (0-255)"},
    {"AddressBeyondAddridmaxIsUsage",
     {"command", "Sony_Visca", "PANLEFT", "-a", "8", "-p", "1"},
     2,
     "",
     Match::kExact,
     "--address 8 is outside the addresses SONY_VISCA carries (1-7)"},
    {"AbsoluteTemplateIsNoRelativeCommand",
     {"command", "Sony_Visca", "SETABSOLUTEPT"},
     1,
     "",
     Match::kExact,
     "SONY_VISCA: SETABSOLUTEPT is a template with placeholders, not a relative command: "
     "velandrix absolute builds it"},
    {"ZoomTemplateIsNoRelativeCommand",
     {"command", "Pelco_Pelco-D", "SETABSOLUTEZ"},
     1,
     "",
     Match::kExact,
     "SETABSOLUTEZ is a template with placeholders, not a relative command: velandrix absolute "
     "builds it"},
    {"PositionRequestIsBuiltByRequest",
     {"command", "DynaColor_DynaColor", "REQUESTABSOLUTEPTZ"},
     1,
     "",
     Match::kExact,
     "REQUESTABSOLUTEPTZ is the position request, a template with placeholders: velandrix request "
     "builds it"},
    {"ReplyTemplateIsDecodedByReply",
     {"command", "DynaColor_DynaColor", "GETABSOLUTEPAN"},
     1,
     "",
     Match::kExact,
     "GETABSOLUTEPAN is a reply template, no command: velandrix reply decodes its frames"},
};

// A result line gives the offset in the input, function, parameter, address and bytes. In the
// noisy stream AA is at 0, the first frame fills 1 to 7, the second 8 to 14, and the rest starts
// at 15; noise shows as "? - -". Bytes that several functions share give one line for each, so the
// Pelco-D stop yields four. "any" stands for the address when it does not change the bytes. Hex
// may be joined, separated by blanks, commas or colons, or carry 0x, but a lone digit is refused.
// With no command found at all, nothing is printed and the status is 1.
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
     {"identify", "--file", "{data}/text_commands.txt",
      "41 44 30 31 3B 47 43 46 3A 32 30 32 31 33 "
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

// A stray FF followed by three frames of six bytes, told apart by their third byte: 09 pan, 0A
// tilt, B2 zoom. Values have the low byte first, so 21 03 is 0x0321, 801 units, and 7B 00 is 123.
// The zoom bytes BC 3D are looked up in a table and give 19 units. Each frame ends in the
// exclusive or of its other bytes: 00, 01, 09, 21 and 03 give 2A. Defined before kPosition, which
// copies it during initialisation.
const std::string kDynaColorReply = "FF 00 01 09 21 03 2A 00 01 0A 7B 00 70 00 01 B2 BC 3D 32";

// Units are whole numbers, so a round trip is not exact: 180 degrees becomes 801 units, which
// reads back as 180.11. DynaColor sends 801 as 21 03, and --ccw sets the top bit, making 21 83;
// the last byte follows, from 1B to 9B. VISCA spreads a value over four bytes of one nibble each:
// 00 00 07 03 is 0x73, 115 units, and a negative tilt is sent in two's complement, 0F 0F 02 0B
// being -213. Replies are filtered by device address: for address 2 the frame starting with A0 is
// read, the one starting with 90 is not.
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
    {"RelativeMoveInSignedDegrees",
     {"absolute", "SONY_VISCA", "SETRELATIVE", "--pan", "10", "--tilt", "-5", "--zoom", "0"},
     0,
     "81 01 06 03 18 14 00 01 0C 0D 0F 0F 02 0B FF\n"},
    {"ZoomPercentAbove100IsUsage",
     {"absolute", "DynaColor_DynaColor", "SETABSOLUTEPTZ", "--pan", "0", "--tilt", "0", "--zoom",
      "100.5"},
     2,
     "",
     Match::kExact,
     "--zoom 100.5 is outside 0 to 100 percent"},
    {"NegativeZoomPercentIsUsage",
     {"convert", "DynaColor_DynaColor", "--pan", "0", "--tilt", "0", "--zoom", "-3"},
     2,
     "",
     Match::kExact,
     "--zoom -3 is outside 0 to 100 percent"},
    {"AbsoluteForADeviceAddressBeyondAddridmaxIsUsage",
     {"absolute", "SONY_VISCA", "SETABSOLUTEPT", "--pan", "0", "--tilt", "0", "--zoom", "0",
      "--device-address", "8"},
     2,
     "",
     Match::kExact,
     "--device-address 8 is outside the addresses SONY_VISCA carries (1-7)"},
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
    {"RequestForADeviceAddressWhoseByteWrapsIsUsage",
     {"request", "DynaColor_DynaColor", "--device-address", "256"},
     2,
     "",
     Match::kExact,
     "--device-address 256 is outside the addresses DYNACOLOR_DYNACOLOR carries (0-255)"},
    {"RequestOfADefinitionWithout",
     {"request", "Samsung_Samsung"},
     1,
     "",
     Match::kExact,
     "SAMSUNG_SAMSUNG has no position request (no REQUESTABSOLUTEPTZ line)"},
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
    {"ReplyOfTheDeviceAddress",
     {"reply", "Sony_Visca", "--device-address", "2", "A0 50 00 00 07 03 00 02 0B 03 FF"},
     0,
     "pan 115 units 180.00 degrees\ntilt 691 units 44.99 degrees\n"},
    {"ReplyOfAnotherCameraIsNotRead",
     {"reply", "Sony_Visca", "--device-address", "2", "90 50 00 00 07 03 00 02 0B 03 FF"},
     1,
     "",
     Match::kExact,
     "no pan, tilt or zoom frame in the 11 bytes"},
    {"ReplyDeviceAddressBeyondAddridmaxIsUsage",
     {"reply", "Sony_Visca", "--device-address", "8", "90 50"},
     2,
     "",
     Match::kExact,
     "--device-address 8 is outside the addresses SONY_VISCA carries (1-7)"},
    {"ZoomBytesOfNoRowAreUnknown",
     {"reply", "DynaColor_DynaColor", "00 01 09 21 03 2A 00 01 B2 11 22 33"},
     0,
     "pan 801 units 180.11 degrees\nzoom unknown\n"},
    {"LaterZoomFrameOverridesAnUnknownOne",
     {"reply", "DynaColor_DynaColor", "00 01 B2 11 22 33 00 01 B2 BC 3D 32"},
     0,
     "zoom 19 units 50.00 percent\n"},
    {"ReplyTemplatesReadAsCheckSays",
     {"reply", "--file", "{data}/faulty_replies.txt", "00 01 09 21 03 2A 00 01 B2 6E 03 05"},
     0,
     "zoom 5 units 400.00 percent\n"},
    {"ReplyOfADefinitionWithoutReplies",
     {"reply", "Samsung_Samsung", "FF 01"},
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
     "pan -8178 units\ntilt -1224 units\nzoom 8192 units\n"},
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
    {"ReplyTemplatesAgainstTheirFrames",
     {"check", "{data}/faulty_replies.txt"},
     1,
     "{data}/faulty_replies.txt:8: error: item 2 \"P_LO\" stands in the header of 3 bytes "
     "(REQUESTPACKAGEHEADERSIZE), which holds 0x bytes only: this reply template matches nothing\n"
     "{data}/faulty_replies.txt:8: warning: \"P_LO\" at item 4 is not read: its first item, 2, "
     "gives the value, and this one takes any byte\n"
     "{data}/faulty_replies.txt:9: error: item 7 \"0xFF\" lies beyond the frame of 6 bytes "
     "(REQUESTPACKAGESIZE): this reply template matches nothing\n"
     "{data}/faulty_replies.txt:9: error: no placeholder of pan, tilt or zoom: this reply's frames "
     "give no position\n"
     "{data}/faulty_replies.txt:10: warning: item 5 \"XX\" is neither a 0x byte nor a placeholder: "
     "it takes any byte\n"
     "{data}/faulty_replies.txt:10: warning: Z_LO and Z_HI are not read: the zoom nibbles (Z_H1 to "
     "Z_L2) of this reply give the zoom\n"
     "{data}/faulty_replies.txt: 3 errors, 3 warnings\n",
     Match::kExact,
     "3 errors in {data}/faulty_replies.txt"},
    {"ReplyLengthsAndAddressThatFindNoFrame",
     {"check", "-"},
     1,
     "-: error: no REQUESTPACKAGEHEADERSIZE line: a reply frame begins with a header of 1 byte at "
     "least, so no reply frame is found\n"
     "-:2: error: REQUESTPACKAGESIZE 0 is below 1: no reply frame is found\n"
     "-:5: error: REPLYADDRIDSTEP \"1x\" cannot be read: a value with an x must begin with 0x and "
     "hold at most 15 characters; no reply frame is found\n"
     "-: 3 errors, 0 warnings\n",
     Match::kExact,
     "3 errors in -",
     "[ATTRIBUTES]\nREQUESTPACKAGESIZE; 0\nREPLYADDRIDPOS; 1\nREPLYADDRIDSTART; 0x90\n"
     "REPLYADDRIDSTEP; 1x\n[ABSOLUTEPOSITION]\n"
     "GETABSOLUTEPAN; 0; 0; 0x90,0x50,P_H1,P_H2,P_L1,P_L2,0xFF\n"},
    {"HeaderLongerThanATemplateWithoutFrameSize",
     {"check", "-"},
     1,
     "-:3: error: REPLYADDRIDPOS without REPLYADDRIDSTART: the two are read together, so replies "
     "are matched as the templates give them, whatever the device address\n"
     "-:5: error: item 3 \"Z_H1\" stands in the header of 8 bytes (REQUESTPACKAGEHEADERSIZE), "
     "which holds 0x bytes only: this reply template matches nothing\n"
     "-:5: error: the header of 8 bytes (REQUESTPACKAGEHEADERSIZE) is longer than the frame of 7 "
     "bytes (the template's items): this reply template matches nothing\n"
     "-: 3 errors, 0 warnings\n",
     Match::kExact,
     "3 errors in -",
     "[ATTRIBUTES]\nREQUESTPACKAGEHEADERSIZE; 8\nREPLYADDRIDPOS; 1\n[ABSOLUTEPOSITION]\n"
     "GETABSOLUTEZOOM; 0; 0; 0x90,0x50,Z_H1,Z_H2,Z_L1,Z_L2,0xFF\n"},
    {"ReplyAddressOutsideTheFrame",
     {"check", "-"},
     1,
     "-:6: error: the reply address position 12 (REPLYADDRIDPOS) is outside the 7 bytes of this "
     "reply's frame: this reply template matches nothing\n"
     "-: 1 error, 0 warnings\n",
     Match::kExact,
     "1 error in -",
     "[ATTRIBUTES]\nREQUESTPACKAGEHEADERSIZE; 2\nREPLYADDRIDPOS; 12\nREPLYADDRIDSTART; 0x90\n"
     "[ABSOLUTEPOSITION]\nGETABSOLUTEZOOM; 0; 0; 0x90,0x50,Z_H1,Z_H2,Z_L1,Z_L2,0xFF\n"},
    {"AddressPlaceOfCommandsWithoutCheckByte",
     {"check", "-"},
     1,
     "-:5: warning: ADDRIDMAX \"7x\" reads as 7\n"
     "-:8: error: the address position 9 (ADDRIDPOS) is outside the 8 bytes of this command: no "
     "address is sent\n"
     "-: 1 error, 1 warning\n",
     Match::kExact,
     "1 error in -",
     "[ATTRIBUTES]\nCHECKSUM; $D\nADDRIDPOS; 9\nADDRIDSTART; 0x81\nADDRIDMAX; 7x\n[PANTILT]\n"
     "PANLEFT; 1; 0; 0x81,0x01,0x06,0x01,0x01,0x01,0x01,0x03,0xFF\n"
     "PANRIGHT; 1; 0; 0x81,0x01,0x06,0x01,0x01,0x01,0x02,0xFF\n"
     "PANTILTSTOP; 0; 0; 0x81,0x01,0x06,0x01,0x00,0x00,0x03,0x03,0xFF\n"},
    {"RangesTemplatesAndParametersThatComeOutWrong",
     {"check", "-"},
     1,
     "-:6: error: PMAX 10 is below PMIN 100: conversions of the axis run backwards\n"
     "-:8: error: TMAX -5 is below TMIN 5: conversions of the axis run backwards\n"
     "-:12: error: the first parameter \"0x02\" is not a decimal number: the line is read as "
     "PRESETGOTO 0\n"
     "-:12: warning: \"0x02;0;0xFF\" has text after its digits, which is ignored\n"
     "-:13: error: the first parameter \"2a\" is not a decimal number: the line is read as "
     "PRESETSET 2\n"
     "-:15: error: P_HI without P_LO: the template sends only part of the value\n"
     "-:16: error: Z_H1 without Z_L2: the template sends only part of the value\n"
     "-: 6 errors, 1 warning\n",
     Match::kExact,
     "6 errors in -",
     "[ATTRIBUTES]\nADDRIDSTART; 1\nADDRIDPOS; 2\nCHECKSUM; $B7=$B2+$B3+$B4+$B5+$B6\nPMIN; 100\n"
     "PMAX; 10\nTMIN; 5\nTMAX; -5\nZMIN; 1\nZMAX; 100\n[PRESET]\n"
     "PRESETGOTO; 0x02; 0; 0xFF,0x01,0x00,0x07,0x00,0x02,0x0A\n"
     "PRESETSET; 2a; 0; 0xFF,0x01,0x00,0x03,0x00,0x02,0x06\n[ABSOLUTEPOSITION]\n"
     "SETABSOLUTEPT; 0; 0; 0xFF,0x01,0x00,0x4B,P_HI,0x00,SUM\n"
     "SETABSOLUTEZ; 0; 0; 0x81,0x01,0x04,0x47,Z_H1,Z_H2,Z_L1,0xFF\n"},
    {"CheckBytePlaceBeyondEveryCommandIsOneFault",
     {"check", "-"},
     1,
     "-:4: error: the check byte position 9 (CHECKSUM) is beyond every command (the longest has 7 "
     "bytes): no check byte is sent\n"
     "-: 1 error, 0 warnings\n",
     Match::kExact,
     "1 error in -",
     "[ATTRIBUTES]\nADDRIDSTART; 1\nADDRIDPOS; 2\nCHECKSUM; $B9=$B2+$B3+$B4+$B5+$B6\n[PANTILT]\n"
     "PANLEFT; 1; 0; 0xFF,0x01,0x00,0x04,0x0C,0x00,0x11\n"
     "PANRIGHT; 1; 0; 0xFF,0x01,0x00,0x02,0x0C,0x00,0x0F\n"
     "PANTILTSTOP; 0; 0; 0xFF,0x01,0x00,0x00,0x00,0x00,0x01\n"},
    {"AddridmaxBelowOneCarriesNoAddress",
     {"check", "-"},
     1,
     "-:3: error: ADDRIDMAX 0 is below 1: the protocol carries no address, so no command is built\n"
     "-: 1 error, 0 warnings\n",
     Match::kExact,
     "1 error in -",
     "[ATTRIBUTES]\nCOMMANDTYPE; 2\nADDRIDMAX; 0\n[PANTILT]\nPANLEFT; 1; 0; AD01\n"
     "PANTILTSTOP; 0; 0; AD00\n"},
    {"SpeedPlaceholderWithoutItsRange",
     {"check", "-"},
     1,
     "-:4: error: TSPEED \"0x3F,0x01\" cannot be read: write LOWEST,HIGHEST or "
     "LOWEST,HIGHEST,TURBO, each 0 to 255 (decimal or 0x), the lowest not above the highest\n"
     "-:6: error: T_SP has no speed range (TSPEED): the line is not filled, and velocities take "
     "the fixed speeds\n"
     "-:7: error: Z_SP has no speed range (ZSPEED): the line is not filled, and velocities take "
     "the fixed speeds\n"
     "-: 3 errors, 0 warnings\n",
     Match::kExact,
     "3 errors in -",
     "[ATTRIBUTES]\nCHECKSUM; $D\nPSPEED; 0x01,0x18\nTSPEED; 0x3F,0x01\n[VELOCITY]\n"
     "VMOVEUPLEFT; 0; 0; 0x81,0x01,0x06,0x01,P_SP,T_SP,0x01,0x01,0xFF\n"
     "VZOOMIN; 0; 0; 0x81,0x01,0x04,0x07,Z_SP|0x20,0xFF\n"
     "VPANLEFT; 0; 0; 0x81,0x01,0x06,0x01,P_SP,0x00,0x01,0x03,0xFF\n"},
    {"SpeedRangesAndPlaceholdersThatRead",
     {"check", "-"},
     0,
     "-: 0 errors, 0 warnings\n",
     Match::kExact,
     "",
     "[ATTRIBUTES]\nCHECKSUM; $D\nPSPEED; 1,24\nTSPEED; 0x00,0x3F,0x40\nZSPEED; 0,7\n"
     "[VELOCITY]\nVMOVEUPLEFT; 0; 0; 0x81,0x01,0x06,0x01,P_SP,T_SP,0x01,0x01,0xFF\n"
     "VZOOMIN; 0; 0; 0x81,0x01,0x04,0x07,Z_SP|0x20,0xFF\n"},
    {"WarningsAloneAreNoFailure",
     {"check", "{defs}/PELCO_PELCO-D.txt"},
     0,
     "{defs}/PELCO_PELCO-D.txt:127: warning: the byte list starts inside \"00xFF\": what stands "
     "before its 0x is dropped\n"
     "{defs}/PELCO_PELCO-D.txt: 0 errors, 1 warning\n"},
    {"MissingFileIsNotDone",
     {"check", "{data}/absent.txt"},
     1,
     "",
     Match::kExact,
     "velandrix check: cannot open {data}/absent.txt: no such file or directory"},
    {"DirectoryIsNotDone",
     {"check", "{data}"},
     1,
     "",
     Match::kExact,
     "velandrix check: cannot open {data}: is a directory"},
    {"EndlessLineIsOneError",
     {"check", "/dev/zero"},
     1,
     "/dev/zero:1: error: longer than 1023 characters (tabs and carriage returns not counted): the "
     "file does not load (a NUL byte ends the line's text: the rest of the line is not read)\n"
     "/dev/zero: 1 error, 0 warnings\n"},
    {"AttributesAreReadInAnySection",
     {"check", "-"},
     0,
     "-:2: warning: CHECKSUM and 2 more attributes stand in [PANTILT]: they are read wherever they "
     "stand, but outside [ATTRIBUTES] they are also listed as functions\n"
     "-: 0 errors, 1 warning\n",
     Match::kExact,
     "",
     "[PANTILT]\nCHECKSUM; $B7=$B2+$B3+$B4+$B5+$B6\nADDRIDPOS; 2\nADDRIDSTART; 1\n"
     "PANLEFT; 1; 0; 0xFF,0x01,0x00,0x04,0x0C,0x00,0x11\n"
     "PANTILTSTOP; 0; 0; 0xFF,0x01,0x00,0x00,0x00,0x00,0x01\n"},
    // A move that nothing stops; a direction stopped by its own parameter 0, a zoom by its stop
    // line and an iris that moves by steps are no fault.
    {"MoveWithoutAStop",
     {"check", "-"},
     0,
     "-:4: warning: PANLEFT has no stop: neither PANTILTSTOP nor PANLEFT 0\n"
     "-: 0 errors, 1 warning\n",
     Match::kExact,
     "",
     "[ATTRIBUTES]\nCHECKSUM; $D\n[PANTILT]\nPANLEFT; 1; 0; 0xA0,0x01\n"
     "TILTUP; 1; 0; 0xA0,0x03\nTILTUP; 0; 0; 0xA0,0x13\n"
     "[ZOOM]\nZOOMIN; 1; 0; 0xA0,0x10\nZOOMSTOP; 0; 0; 0xA0,0x12\n"
     "[IRIS]\nIRISOPEN; 1; 0; 0xA0,0x20\n"},
    {"ByteOrderMarkThatStopsTheLoad",
     {"check", "-"},
     1,
     "-:1: error: data line without \";\": the file does not load (the file begins with a UTF-8 "
     "byte order mark, which the library reads as three characters of line 1)\n"
     "-: 1 error, 0 warnings\n",
     Match::kExact,
     "1 error in -",
     "\xEF\xBB\xBF# my camera\n[PANTILT]\nPANLEFT; 1; 0; AD01\n[ATTRIBUTES]\nCOMMANDTYPE; 2\n"},
    {"ByteOrderMarkThatLoads",
     {"check", "-"},
     0,
     "-:1: warning: the file begins with a UTF-8 byte order mark, which the library reads as "
     "three characters of line 1\n"
     "-: 0 errors, 1 warning\n",
     Match::kExact,
     "",
     "\xEF\xBB\xBF[PANTILT]\nPANLEFT; 1; 0; AD01\n[ATTRIBUTES]\nCOMMANDTYPE; 2\n"
     "[MOVE]\nPANTILTSTOP; 0; 0; AD00\n"},
    {"TextAfterAHeaderIsPartOfTheName",
     {"check", "-"},
     0,
     "-:1: warning: the section is named \"PANTILT#left\": what stands outside its \"[\" and "
     "\"]\" is part of the name (a \"#\" after text starts no comment)\n"
     "-: 0 errors, 1 warning\n",
     Match::kExact,
     "",
     "[PANTILT] # left\nPANLEFT; 1; 0; AD01\n[ATTRIBUTES]\nCOMMANDTYPE; 2\n"
     "[MOVE]\nPANTILTSTOP; 0; 0; AD00\n"},
    {"LoneCarriageReturnJoinsLines",
     {"check", "-"},
     1,
     "-:1: warning: a carriage return not followed by a line feed ends no line: the text on both "
     "sides of it is one line\n"
     "-:2: error: data line before the first section header: the file does not load\n"
     "-: 1 error, 1 warning\n",
     Match::kExact,
     "1 error in -",
     "# my camera\r[PANTILT]\nPANLEFT; 1; 0; AD01\n"},
    {"NulByteEndsTheLine",
     {"check", "-"},
     1,
     "-:1: error: section header without \"]\" after its \"[\": the file does not load (a NUL "
     "byte ends the line's text: the rest of the line is not read)\n"
     "-:3: warning: a NUL byte ends the line's text: the rest of the line is not read\n"
     "-: 1 error, 1 warning\n",
     Match::kExact,
     "1 error in -",
     "[PAN\0TILT]\n[ATTRIBUTES]\nCOMMANDTYPE; 2\0 # two\n"s},
};

// Holds no state of its own: what a case needs comes from its row and lives in the test body, and
// each case starts a new process. That makes it enough to add a row to a table to add a test.
class CommandLineTest : public ::testing::TestWithParam<CommandLine> {};

// The checks are EXPECT rather than ASSERT, so a wrong status does not hide what is wrong with the
// output. A case that fails can report status, standard output and standard error in one run.
TEST_P(CommandLineTest, GivesItsOutputAndStatus) {
    // A reference is enough, since GoogleTest keeps the parameter alive while the test runs.
    const CommandLine& line = GetParam();
    // A separate list, because the row is constant and its arguments may still hold marks.
    std::vector<std::string> arguments;
    // Keeps the order of the row, on which positional arguments such as definition, function and
    // hex bytes depend.
    for (const std::string& argument : line.arguments) {
        // Replaced argument by argument, so a path that contains blanks still reaches the program
        // as one argument.
        arguments.push_back(Expand(argument));
    }
    // Returns only when the process has ended, with both streams collected. The input goes in
    // unexpanded, so line numbers and byte positions in the expected report can be counted
    // straight from the row.
    const CliResult result = RunCli(arguments, line.input);
    // Standard error is added to a failure because the program gives its reason there. A process
    // that does not exit normally has status -1, which no row expects, so a crash fails here.
    EXPECT_EQ(result.status, line.status) << result.err;
    // Only the comparison of standard output differs between the two kinds of row; the checks of
    // standard error further down are the same for both.
    if (line.match == Match::kExact) {
        // Nothing may be missing or added, not even a line feed at the end. For refused command
        // lines this also proves that no partial result was written before the error.
        EXPECT_EQ(result.out, Expand(line.out));
    } else {
        // The position of the piece does not matter, only that it occurs. The whole output is
        // printed on failure, since npos alone would say nothing about what came instead.
        EXPECT_NE(result.out.find(Expand(line.out)), std::string::npos) << result.out;
    }
    // Goes by the expected status, not the one received. When a run that should succeed fails, its
    // error message is compared with nothing and so appears in the test's report.
    if (line.status == 0) {
        // A successful run must be silent here. This holds for check with warnings too: they
        // belong to the report on standard output.
        EXPECT_EQ(result.err, "");
    } else {
        // Expanded because messages name files by their full path, as in "cannot open
        // {data}/absent.txt". Rows give only the telling part, so a prefix before it, such as the
        // program's name, need not be repeated.
        EXPECT_NE(result.err.find(Expand(line.errContains)), std::string::npos) << result.err;
        // One line feed in all means one message: a usage text printed after the error, or a
        // reason spread over two lines, would fail here even though the expected piece is found.
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        EXPECT_EQ(result.err.back(), '\n');
    }
}

// Given to INSTANTIATE_TEST_SUITE_P so that cases carry names instead of running numbers: the row
// CArray runs as Command/CommandLineTest.GivesItsOutputAndStatus/CArray. Adding or moving rows
// therefore leaves the names of the others alone.
std::string CaseName(const ::testing::TestParamInfo<CommandLine>& info) {
    // The row's text is copied into the std::string that GoogleTest asks for. GoogleTest stops the
    // program on a name that is repeated within a table or has characters it does not accept.
    return info.param.name;
}

// What a newcomer meets first: the version, a text to start from, and numbers that are no numbers.
const CommandLine kFirstSteps[] = {
    {"SendRefusesAnAddressTheDefinitionDoesNotCarry",
     {"send", "Sony_Visca", "PANLEFT", "-a", "8", "-p", "1", "--udp", "127.0.0.1:9"},
     2,
     "",
     Match::kExact,
     "--address 8 is outside the addresses SONY_VISCA carries (1-7)"},
    {"ControlRefusesAnAddressTheDefinitionDoesNotCarry",
     {"control", "Sony_Visca", "-a", "8", "--udp", "127.0.0.1:9"},
     2,
     "",
     Match::kExact,
     "--address 8 is outside the addresses SONY_VISCA carries (1-7)"},
    {"VersionIsNoSubcommand", {"--version"}, 0, "velandrix 1.0.0\n"},
    {"ShowPrintsTheStoredText",
     {"show", "pelco_pelco-d"},
     0,
     "# PELCO_PELCO-D: built-in definition of the Pelco-D protocol.",
     Match::kContains},
    {"ShowOfAnUnknownNameIsNotDone",
     {"show", "Pelco_Pelco-X"},
     1,
     "",
     Match::kExact,
     "no built-in definition \"Pelco_Pelco-X\""},
    {"EmptyAddressIsUsage",
     {"command", "Pelco_Pelco-D", "PANLEFT", "-a", "", "-p", "1"},
     2,
     "",
     Match::kExact,
     "--address: an empty text is no number"},
    {"NotANumberIsUsage",
     {"absolute", "DynaColor_DynaColor", "SETABSOLUTEPTZ", "--pan", "NaN", "--tilt", "0", "--zoom",
      "0"},
     2,
     "",
     Match::kExact,
     "--pan: \"NaN\" is no finite number"},
    {"EmptyAngleIsUsage",
     {"absolute", "DynaColor_DynaColor", "SETABSOLUTEPTZ", "--pan", "", "--tilt", "0", "--zoom",
      "0"},
     2,
     "",
     Match::kExact,
     "--pan: \"\" is no finite number"},
    {"DirectoryIsNotDoneWithTheSystemsReason",
     {"command", "--file", "{data}", "PANLEFT", "-p", "1"},
     1,
     "",
     Match::kExact,
     "cannot open {data}: is a directory"},
    {"JsonStaysUtf8ForLatin1Names",
     {"command", "--file", "{data}/latin1_name.txt", "PAN\xe9", "-p", "1", "--format", "json"},
     0,
     "\"function\":\"PAN\\u00E9\"",
     Match::kContains},
};

INSTANTIATE_TEST_SUITE_P(Catalogue, CommandLineTest, ::testing::ValuesIn(kCatalogue), CaseName);
INSTANTIATE_TEST_SUITE_P(Functions, CommandLineTest, ::testing::ValuesIn(kFunctions), CaseName);
// The prefix is Command while the table is kCommands; filters go by the prefix. It also keeps this
// table's Json case apart from the one under Check.
INSTANTIATE_TEST_SUITE_P(Command, CommandLineTest, ::testing::ValuesIn(kCommands), CaseName);
INSTANTIATE_TEST_SUITE_P(Identify, CommandLineTest, ::testing::ValuesIn(kIdentify), CaseName);
INSTANTIATE_TEST_SUITE_P(Position, CommandLineTest, ::testing::ValuesIn(kPosition), CaseName);
// Many of these cases read files from the data folder, and one reads a built-in definition text,
// so an edit to those files can fail cases here without any change to the program.
INSTANTIATE_TEST_SUITE_P(Check, CommandLineTest, ::testing::ValuesIn(kCheck), CaseName);
// kFirstSteps stands below the fixture, unlike the other tables, but is run by the same test body
// under the same rules.
INSTANTIATE_TEST_SUITE_P(FirstSteps, CommandLineTest, ::testing::ValuesIn(kFirstSteps), CaseName);

// Complements the rows of kCatalogue, which each look for a single line of the same listing: this
// one checks its length as a whole.
TEST(DefinitionsListing, NamesEveryBuiltInDefinitionOnce) {
    // Needs no Expand, as the argument holds no mark, and no input is given.
    const CliResult result = RunCli({"definitions"});
    // Checked apart from the count, so a run that prints the full listing and then fails is still
    // noticed.
    EXPECT_EQ(result.status, 0);
    // The listing has one line for each definition and no heading, so line feeds count
    // definitions. The 54 must change along with the number of built-in definitions;
    // check_agreement.cpp uses the same number for the least size of its corpus.
    EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 54);
}

}  // namespace
