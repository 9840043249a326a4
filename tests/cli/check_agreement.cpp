// velandrix check and the library's loader agree on every text: check reports an error saying
// that the file does not load exactly when a load fails, and the first such error stands at the
// line the load failed at.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli_process.h"
#include "interface/camera.h"

namespace {

using namespace std::string_literals;

constexpr const char* kLoadFails = ": the file does not load";

// The line of the first error that check gives as keeping the text from loading; 0 for none.
// `label` is the name check gives the text in its report.
std::size_t FirstLoadFailure(const std::string& report, const std::string& label) {
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);) {
        if (line.find(kLoadFails) == std::string::npos) {
            continue;
        }
        // LABEL:LINE: error: ...
        const std::string place = line.substr(0, line.find(": error: "));
        EXPECT_EQ(place.compare(0, label.size() + 1, label + ":"), 0) << line;
        return std::stoul(place.substr(label.size() + 1));
    }
    return 0;
}

void ExpectAgreement(const velandrix::Camera& loader, bool loads, const CliResult& check,
                     const std::string& label) {
    const std::size_t failure = FirstLoadFailure(check.out, label);
    if (loads) {
        EXPECT_EQ(failure, 0u) << check.out;
    } else {
        EXPECT_EQ(failure, loader.LastLoadError()->line) << check.out;
        EXPECT_EQ(check.status, 1);
    }
}

std::vector<std::string> CorpusFiles() {
    std::vector<std::string> files = {"/dev/zero"};  // one endless line of NULs
    for (const char* folder :
         {VELANDRIX_DEFINITIONS_DIR, VELANDRIX_DEFINITION_CORPUS_DIR, VELANDRIX_CLI_DATA_DIR}) {
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            files.push_back(entry.path().string());
        }
    }
    return files;
}

TEST(CheckAgreesWithTheLoader, OnEveryFileOfTheCorpus) {
    const std::vector<std::string> files = CorpusFiles();
    EXPECT_GT(files.size(), 54u + 10u);
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        velandrix::Camera loader;
        const bool loads = loader.LoadFile(file);
        ExpectAgreement(loader, loads, RunCli({"check", file}), file);
    }
}

// Texts that read otherwise than they look, and the edges of the reading; check reads them from
// standard input in pieces, the loader from memory in one.
TEST(CheckAgreesWithTheLoader, OnTextsThatReadOtherwiseThanTheyLook) {
    const std::string longest = "[PANTILT]\nPANLEFT;1;0;" + std::string(1023 - 12, 'A') + "\n";
    const std::string tooLong = "[PANTILT]\nPANLEFT;1;0;" + std::string(1024 - 12, 'A') + "\n";
    const std::pair<const char*, std::string> texts[] = {
        {"attributes in a command section",
         "[PANTILT]\nCHECKSUM;$B7=$B2+$B3+$B4+$B5+$B6\nADDRIDPOS;2\nADDRIDSTART;1\n"
         "PANLEFT;1;0;0xFF,0x01,0x00,0x04,0x0C,0x00,0x11\n"},
        {"byte order mark before a header", "\xEF\xBB\xBF[ATTRIBUTES]\nCOMMANDTYPE;2\n"},
        {"byte order mark before a comment", "\xEF\xBB\xBF# mine\n[PANTILT]\nPANLEFT;1;0;0xFF\n"},
        {"byte order mark alone", "\xEF\xBB\xBF"},
        {"lone carriage returns", "[ATTRIBUTES]\rCOMMANDTYPE;1\r[PANTILT]\rPANLEFT;1;0;0xFF\r"},
        {"lone carriage return ending a comment", "# mine\r[PANTILT]\nPANLEFT;1;0;0xFF\n"},
        {"carriage return line ends", "[PANTILT]\r\nPANLEFT;1;0;0xFF\r\n"},
        {"NUL in a data line", "[PANTILT]\nPANLEFT;1;0;0xFF\0,junk\n"s},
        {"NUL in a header", "[PAN\0TILT]\nPANLEFT;1;0;0xFF\n"s},
        {"NULs only", std::string(5000, '\0')},
        {"comment after a header", "[ATTRIBUTES] # note\nCOMMANDTYPE;1\n"},
        {"longest line", longest},
        {"over-long line", tooLong},
        {"over-long line of blanks", std::string(1024, ' ') + "\n[PANTILT]\n"},
        {"tabs are not counted", std::string(5000, '\t') + "[PANTILT]\n"},
        {"refusals after a refusal", "x\n[PANTILT]\ny\n[]\n[Z\n"},
        {"over-long line after a refusal", "x\n" + tooLong},
        {"empty text", ""},
        {"no line feed at the end", "[PANTILT]\nPANLEFT;1;0;0xFF"},
    };
    for (const auto& [name, text] : texts) {
        SCOPED_TRACE(name);
        velandrix::Camera loader;
        const bool loads = loader.LoadText(text);
        ExpectAgreement(loader, loads, RunCli({"check", "-"}, text), "-");
    }
}

// Standard input comes in pieces of 4096 bytes: a carriage return last in one and its line feed
// first in the next still end a line.
TEST(CheckReadsInPieces, CarriageReturnAndLineFeedAcrossTwoReadsEndALine) {
    std::string text;
    while (text.size() < 4000) {
        text += "#" + std::string(97, 'a') + "\r\n";
    }
    text += "#" + std::string(4095 - text.size() - 1, 'b') + "\r\n[PANTILT]\r\n";
    ASSERT_EQ(text.substr(4095, 2), "\r\n");
    const CliResult result = RunCli({"check", "-"}, text);
    EXPECT_EQ(result.out, "-: 0 errors, 0 warnings\n");
}

}  // namespace
