// The one line each mistake on the command line or in a configuration gets, word for word, and
// its exit status: lower case, the option named, the accepted range or form given, no library's
// own text. {data} stands for tests/cli/data; a case's file holds `file` when it has one.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "cli_process.h"

namespace {

// One row of the table below. Rows are brace-initialized by position, so the field order matters,
// and `file` and `input` have defaults so that most rows can stop after `line`.
struct Message {
    std::vector<std::string> arguments;  // {file} stands for a file holding `file`
    // In the rows below, 2 goes with a rejected argument or configuration and 1 with a file that
    // cannot be opened.
    int status;
    // May hold {data} and {file} too; both are filled in before the comparison.
    std::string line;  // standard error, without its line end
    std::string file = "";
    std::string input = "";
};

// Rows append this after their own [[camera]] table: TOML ties [[camera.user]] to the latest
// camera, and coming last it leaves the line numbers in the expected messages unshifted.
const char* const kUser = "[[camera.user]]\nname = \"u\"\npassword = \"p\"\n";

const Message kMessages[] = {
    {{"command", "Pelco_Pelco-D", "PANLEFT", "-p", "abc"},
     2,
     "velandrix command: --param: \"abc\" is not a whole number from -2147483648 to 2147483647 "
     "(see velandrix command --help)"},
    {{"send", "Pelco_Pelco-D", "PANLEFT", "--port", "/dev/null", "--baud", "fast"},
     2,
     "velandrix send: --baud: \"fast\" is not one of 1200, 2400, 4800, 9600, 19200, 38400, "
     "57600, 115200, 230400 (see velandrix send --help)"},
    {{"send", "Pelco_Pelco-D", "PANLEFT", "--udp", "127.0.0.1:9", "--timeout", "0"},
     2,
     "velandrix send: --timeout: \"0\" is not a whole number from 1 to 600000 (see velandrix "
     "send --help)"},
    {{"simulate", "Pelco_Pelco-D", "--pty", "--for", "0"},
     2,
     "velandrix simulate: --for: \"0\" is not a number above 0, such as 2.5 (see velandrix "
     "simulate --help)"},
    {{"command", "Pelco_Pelco-D", "PANLEFT", "extra"},
     2,
     "velandrix command: the following argument was not expected: extra (see velandrix command "
     "--help)"},
    {{"send", "Pelco_Pelco-D", "--hex", "", "--udp", "127.0.0.1:9"},
     2,
     "velandrix send: --hex: the bytes are empty: give bytes such as \"FF 01 00 04 0C 00 11\", "
     "or - for standard input"},
    {{"send", "--hex", "-", "--udp", "127.0.0.1:9"},
     2,
     "velandrix send: --hex -: standard input holds no bytes"},
    {{"check", "{data}/absent.txt"},
     1,
     "velandrix check: cannot open {data}/absent.txt: no such file or directory"},
    {{"command", "--file", "{data}/absent.txt", "PANLEFT"},
     1,
     "velandrix command: cannot open {data}/absent.txt: no such file or directory"},
    {{"onvif", "--config", "{file}", "--no-discovery"},
     2,
     "velandrix onvif: {file}: line 4: camera \"lobby\": key \"udp\": \"127.0.0.1\" has no port: "
     "give HOST:PORT",
     "[[camera]]\nname = \"lobby\"\ndefinition = \"Pelco_Pelco-D\"\nudp = \"127.0.0.1\"\n"
     "onvif_port = 0\n" +
         std::string(kUser)},
    {{"onvif", "--config", "{file}", "--no-discovery"},
     2,
     "velandrix onvif: {file}: line 5: camera \"lobby\": key \"listen\": \"999.1.1.1\" is not an "
     "IPv4 or IPv6 address or a host name",
     "[[camera]]\nname = \"lobby\"\ndefinition = \"Pelco_Pelco-D\"\nudp = \"127.0.0.1:9\"\n"
     "listen = \"999.1.1.1\"\nonvif_port = 0\n" +
         std::string(kUser)},
    {{"onvif", "--config", "{file}", "--no-discovery"},
     2,
     "velandrix onvif: {file}: line 1: camera: key \"name\" is missing",
     "[[camera]]\ndefinition = \"Pelco_Pelco-D\"\nudp = \"127.0.0.1:9\"\nonvif_port = 0\n" +
         std::string(kUser)},
    {{"onvif", "--config", "{file}", "--no-discovery"},
     2,
     "velandrix onvif: {file}: line 2: not valid TOML: name = ",
     "[[camera]]\nname = \n"},
    {{"onvif", "--config", "{file}", "--no-discovery"},
     2,
     "velandrix onvif: {file}: camera \"stage\": key \"address\": 9 is outside the addresses "
     "Sony_Visca carries (1-7)",
     "[[camera]]\nname = \"stage\"\ndefinition = \"Sony_Visca\"\naddress = 9\nudp = "
     "\"127.0.0.1:9\"\nonvif_port = 0\n" +
         std::string(kUser)},
};

// Replaces each occurrence of `mark`, left to right, in its own copy of `text`. `mark` must not be
// empty: find would match at every position and the loop would never end.
std::string Replaced(std::string text, const std::string& mark, const std::string& by) {
    for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at)) {
        text.replace(at, mark.size(), by);
        // Resumes after the inserted text, so a `by` that contains `mark` is not replaced again.
        // With {file} found at 17 and a path of 20 characters, the search goes on from 37.
        at += by.size();
    }
    return text;
}

TEST(Messages, EachMistakeGetsItsOneLineAndExitStatus) {
    // All rows reuse this one path; the process id keeps test processes running at the same time
    // from overwriting each other's file.
    const std::string file =
        testing::TempDir() + "velandrix_messages_" + std::to_string(getpid()) + ".toml";
    for (const Message& message : kMessages) {
        // The temporary stream truncates what the previous row wrote, and closes at the end of
        // this statement, so the content is on disk before the tool starts.
        std::ofstream(file) << message.file;
        // Such a warning would add to standard error and break the exact comparison below.
        chmod(file.c_str(), 0600);  // holds a password: readable by others, it is warned about
        std::vector<std::string> arguments;
        for (const std::string& argument : message.arguments) {
            arguments.push_back(
                Replaced(Replaced(argument, "{data}", VELANDRIX_CLI_DATA_DIR), "{file}", file));
        }
        // Gets the same substitutions as the arguments, so the path expected in the message is
        // exactly the one passed in.
        const std::string expected =
            Replaced(Replaced(message.line, "{data}", VELANDRIX_CLI_DATA_DIR), "{file}", file);
        const CliResult result = RunCli(arguments, message.input);
        // A failed expectation does not stop the loop, so later rows still run and the file is
        // still removed; the expected line tells which row failed.
        EXPECT_EQ(result.status, message.status) << expected;
        // Compares all of standard error, so a second line or a missing line end fails as well.
        EXPECT_EQ(result.err, expected + "\n");
    }
    std::remove(file.c_str());
}

// --hex - reads the bytes from standard input; --hex needs no definition.
TEST(Messages, HexFromStandardInputAndWithoutADefinition) {
    // The bytes arrive as a text line with its line end, which must not show up in the output as
    // an extra byte or line.
    const CliResult piped = RunCli({"send", "Pelco_Pelco-D", "--hex", "-", "--udp", "127.0.0.1:9"},
                                   "FF 01 00 04 0C 00 11\n");
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.out, "sent FF 01 00 04 0C 00 11\n");
    // The hex text is given directly and no definition name follows `send`, so the bytes must go
    // out as they stand.
    const CliResult bare = RunCli({"send", "--hex", "81 01 06 04 FF", "--udp", "127.0.0.1:9"});
    EXPECT_EQ(bare.status, 0) << bare.err;
    EXPECT_EQ(bare.out, "sent 81 01 06 04 FF\n");
}

}  // namespace
