// The definition parser and its lookups: cleaning, sections, first-match order, command texts.
#include "definition/protocol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "definition/line_cleaning.h"
#include "support/temp_file.h"

namespace velandrix {
namespace {

// "section: NAME=line|line; NAME=line" for every section, to compare whole models.
std::string Dump(const CProtocol& p) {
    std::string out;
    for (const Section& section : p.Sections()) {
        // Sections are written one by one even when they share a name, so a dump also shows
        // whether two of them were wrongly merged.
        out += "[" + section.Name() + "]";
        for (const Attribute& attribute : section.Attributes()) {
            out += " " + std::string(attribute.Name()) + "=";
            for (LineId line : attribute.Lines()) {
                // Every line is closed by "|", which makes an empty line or a stray character at
                // its end visible in a comparison.
                out += std::string(p.Line(line)) + "|";
            }
        }
        out += "\n";
    }
    return out;
}

// For texts that must parse; tests of refused texts call ParseText themselves. The check is not
// fatal, as the function returns a value, so after a failure the caller goes on with whatever was
// read before the refusal.
CProtocol Parsed(std::string_view text) {
    CProtocol p;
    EXPECT_TRUE(p.ParseText(text)) << text;
    return p;
}

TEST(CleanLine, DropsBlanksTabsAndCarriageReturnsWhereverTheyStand) {
    struct Case {
        const char* name;
        // Fed one after another into the same CleanedLine, as a reader does when a line is spread
        // over several chunks.
        std::vector<std::string> pieces;
        std::string cleaned;
    };
    // A character after each blank run of 1 to 33 blanks: the runs end at every place of the
    // bytes that are looked at together.
    std::string runs;
    std::string kept;
    // The runs add up to 594 characters, and the 33 letters x are all that may remain. Since each
    // run is one blank longer than the last, their ends fall at shifting offsets.
    for (std::size_t n = 1; n <= 33; ++n) {
        runs += "x" + std::string(n, ' ');
        kept += "x";
    }
    // The text with a NUL is built with its size, because the constructor without one would stop
    // at the NUL; the piece "C" after it shows that the line stays ended in later calls. The
    // control characters stand in a literal of their own, since a hex escape would otherwise take
    // the following digits into itself.
    const std::vector<Case> cases = {
        {"blanks inside values go",
         {"PANLEFT; 1;0;0xFF, 0x01, 0x02,0x03"},
         "PANLEFT;1;0;0xFF,0x01,0x02,0x03"},
        {"tabs and carriage returns go", {"\tA;\t1\r"}, "A;1"},
        {"a line may come in pieces", {"PANLE", "FT; 1;0;0xFF,0x0", "1 "}, "PANLEFT;1;0;0xFF,0x01"},
        {"blank runs of every length go, wherever they end", {runs}, kept},
        {"NUL ends the line", {std::string("A;1\0B;2", 7), "C"}, "A;1"},
        {"other control characters stay",
         {"A;\x01\x7f\x1f"
          "0123456789"},
         "A;\x01\x7f\x1f"
         "0123456789"},
        {"only blanks leave nothing", {" \t \r"}, ""},
    };
    for (const Case& c : cases) {
        CleanedLine line;
        for (const std::string& piece : c.pieces) {
            std::string_view rest = piece;
            ASSERT_TRUE(CleanLine(rest, line)) << c.name;
            // CleanLine moves the start of the view past what it has used. Nothing may be left
            // over, not even the bytes behind a NUL that are dropped.
            EXPECT_TRUE(rest.empty()) << c.name;
        }
        EXPECT_EQ(line.Text(), c.cleaned) << c.name;
        // No piece holds a line feed, so the line is still open and a caller would have to supply
        // more bytes.
        EXPECT_FALSE(line.Complete()) << c.name;
    }
}

TEST(CleanLine, StopsAfterTheLineFeed) {
    CleanedLine line;
    std::string_view bytes = "PANLEFT; 1;0;0xFF,0x01,0x00\r\nNEXT";
    ASSERT_TRUE(CleanLine(bytes, line));
    EXPECT_TRUE(line.Complete());
    EXPECT_EQ(line.Text(), "PANLEFT;1;0;0xFF,0x01,0x00");
    // The view now starts at the next line, so a caller reads a text by calling again with the
    // same view and a fresh CleanedLine.
    EXPECT_EQ(bytes, "NEXT");
    // Line ends at every place of the bytes looked at together, with a long line after them.
    const std::string next = "NEXT;1;0;0x01,0x02,0x03,0x04";
    for (const char* end : {"\r\n", "\n", "\r\r\n", "\r \n"}) {
        for (std::size_t n = 0; n <= 33; ++n) {
            const std::string text = std::string(n, 'A') + end + next;
            // A new view for each round, because the call moves its start; `text` has to live as
            // long as the view into it.
            std::string_view rest = text;
            CleanedLine cleaned;
            ASSERT_TRUE(CleanLine(rest, cleaned)) << n;
            EXPECT_TRUE(cleaned.Complete()) << n;
            EXPECT_EQ(cleaned.Text(), std::string(n, 'A')) << n;
            EXPECT_EQ(rest, next) << n;
        }
    }
}

TEST(CleanLine, CountsEverythingButTabsAndCarriageReturnsAgainstTheLimit) {
    CleanedLine line;
    // The blanks and the "#" make exactly kMaxLineLength counted characters. Blanks count although
    // they are dropped, while the two tabs and the carriage return do not, so the line is full but
    // accepted.
    const std::string fits = std::string(kMaxLineLength - 1, ' ') + "\t\t\r#";
    std::string_view bytes = fits;
    EXPECT_TRUE(CleanLine(bytes, line));
    EXPECT_EQ(line.Text(), "#");
    // The count is kept in the CleanedLine between calls: a single further character is one too
    // many.
    bytes = "x";
    EXPECT_FALSE(CleanLine(bytes, line));
}

TEST(Parser, BuildsSectionsAndAttributesInTextOrder) {
    const CProtocol p = Parsed(
        "# comment\r\n"
        "   # indented comment\r\n"
        "\t \r\n"
        "[PAN TILT]\r\n"
        "PANLEFT; 1;0;0xFF, 0x01\r\n"
        "TILTUP;1;0;0x02\r\n"
        "PANLEFT;2;0;0x03 # note\r\n"
        "panleft;1;0;0x04\r\n"
        ";1;0;0x05\r\n"
        "[ZOOM]\r\n"
        "ZOOMIN;1;0;0x06\r\n"
        "[ZOOM]\r\n"
        "ZOOMIN;1;0;0x07");
    // The second PANLEFT line joins the first although TILTUP stands between them, while "panleft"
    // is a name of its own. A line that starts with a semicolon has the empty name. "#" opens a
    // comment only at the start of a line: after data it is kept as text. The two ZOOM sections
    // stay apart.
    EXPECT_EQ(Dump(p),
              "[PANTILT] PANLEFT=PANLEFT;1;0;0xFF,0x01|PANLEFT;2;0;0x03#note| "
              "TILTUP=TILTUP;1;0;0x02| panleft=panleft;1;0;0x04| =;1;0;0x05|\n"
              "[ZOOM] ZOOMIN=ZOOMIN;1;0;0x06|\n"
              "[ZOOM] ZOOMIN=ZOOMIN;1;0;0x07|\n");
    EXPECT_EQ(p.CommandType(), 0);
}

TEST(Parser, HeaderNameDropsFirstBrackets) {
    // Only the first "[" and the first "]" go, so the name is "AB]"; the outer brackets in the
    // expected text are added by Dump.
    EXPECT_EQ(Dump(Parsed("[A]B]\nX;1")), "[AB]] X=X;1|\n");
    EXPECT_EQ(Dump(Parsed("pre[A]post\nX;1")), "[preApost] X=X;1|\n");
}

// A "[" anywhere in a line's kept text makes it a header, wherever it stands among the bytes the
// cleaning looks at together; one after a NUL is not kept.
TEST(Parser, ABracketAnywhereMakesAHeader) {
    for (std::size_t n = 0; n <= 33; ++n) {
        // The growing run of x moves the bracket one place further in each round. With one x,
        // "N;1;x[S]" is a header whose section is named "N;1;xS", although it looks like a data
        // line.
        const std::string before(n, 'x');
        for (const std::string& line :
             {"N;1;" + before + "[S]", "N; 1;" + before + " [S]\t", "N;" + before + "\r[S] y"}) {
            const std::string text = "[A]\nN;0;0x01\n" + line + "\nM;0;0x02\n";
            // The reference model: AddLine is given lines that are already clean, so the search
            // for the bracket during cleaning has no part in it. Both ways must build the same
            // sections.
            CProtocol byLines;
            ASSERT_TRUE(byLines.AddLine("[A]"));
            ASSERT_TRUE(byLines.AddLine("N;0;0x01"));
            std::string cleaned;
            // The cleaning done slowly, one character at a time, to have a result that does not
            // depend on CleanLine.
            for (char c : line) {
                cleaned += c == ' ' || c == '\t' || c == '\r' ? "" : std::string(1, c);
            }
            ASSERT_TRUE(byLines.AddLine(cleaned));
            ASSERT_TRUE(byLines.AddLine("M;0;0x02"));
            EXPECT_EQ(Dump(Parsed(text)), Dump(byLines)) << n;
            EXPECT_EQ(Parsed(text).Sections().size(), 2u) << n;
        }
        // The NUL ends the line before the bracket, so it remains a data line of section A and no
        // second section starts.
        const std::string nul = "[A]\nN;1;" + before + std::string(1, '\0') + "[S]\n";
        EXPECT_EQ(Parsed(nul).Sections().size(), 1u) << n;
    }
}

TEST(Parser, RefusedLinesStopTheParseAndKeepWhatCameBefore) {
    struct Case {
        const char* name;
        const char* text;
        // The dump of what must remain: everything before the refused line and nothing after it,
        // even where the later lines would be good ones.
        const char* kept;
    };
    const std::vector<Case> cases = {
        {"data line without semicolon", "[S]\nA;1\nB;2\nBROKEN\nC;3", "[S] A=A;1| B=B;2|\n"},
        {"data line before any header", "A;1\n[S]\nB;2", ""},
        {"header without closing bracket", "[S]\nA;1\n[T\nB;2", "[S] A=A;1|\n"},
        {"closing bracket before opening", "[S]\nA;1\n]T[\nB;2", "[S] A=A;1|\n"},
        {"header without a name", "[S]\nA;1\n[]\nB;2", "[S] A=A;1|\n"},
    };
    for (const Case& c : cases) {
        CProtocol p;
        EXPECT_FALSE(p.ParseText(c.text)) << c.name;
        EXPECT_EQ(Dump(p), c.kept) << c.name;
        // A refused text leaves the command type at -1, which tells it apart from a good text
        // without a COMMANDTYPE line, where it is 0.
        EXPECT_EQ(p.CommandType(), -1) << c.name;
    }
}

TEST(Parser, EmptyAndCommentOnlyTextsParseIntoEmptyModel) {
    for (const char* text : {"", "# only\r\n#comments\r\n", "\r\n\r\n"}) {
        CProtocol p = Parsed(text);
        EXPECT_TRUE(p.Sections().empty());
        EXPECT_EQ(p.CommandType(), 0);
    }
}

TEST(Parser, LinesUpToTheLimitParseAndLongerOnesFail) {
    const std::string head = "[S]\nA;";
    CProtocol fits;
    // "A;" and the digits make exactly kMaxLineLength characters, and the carriage return and tab
    // behind them are not counted. The second text has one digit more and is refused, which leaves
    // its section empty.
    EXPECT_TRUE(fits.ParseText(head + std::string(kMaxLineLength - 2, '1') + "\r\t\n"));
    CProtocol tooLong;
    EXPECT_FALSE(tooLong.ParseText(head + std::string(kMaxLineLength - 1, '1') + "\n"));
    EXPECT_EQ(Dump(tooLong), "[S]\n");
}

// A file is read in chunks of 4096 bytes; a line cleaned in pieces must come out as it does
// from the same bytes in memory, wherever the chunk boundary falls: in a blank run, between a
// carriage return and its line feed, in a comment, after a NUL, in a line at the limit. Data
// lines before the sample fill the first chunk, so that the text's room grows while a line is
// in pieces.
TEST(Parser, FileChunkBoundaryAnywhereInALineChangesNothing) {
    // The piece with a NUL is given its size of 10 bytes, or it would be cut at the NUL. "LONG;"
    // and its digits fill a line to the limit, and the last line has no line feed, so the end of
    // the file has to close it.
    const std::string sample = "[PAN TILT]\r\n" + std::string("PANLEFT;     1; 0;0xFF, 0x01\r\n") +
                               "  # a comment\twith a tab\r\n" + std::string("A;1\0 ; x\t\n", 10) +
                               "LONG;" + std::string(kMaxLineLength - 5, '7') + "\t\r\n" +
                               "LAST;2;0;0x02";
    // Guards the sample itself: were the long line refused, the comparisons below would cover less
    // than they claim.
    ASSERT_NE(Dump(Parsed(sample)).find("LONG=LONG;777"), std::string::npos);
    // Must equal the chunk size of the file reader; with another value the boundary would no
    // longer fall where the loop puts it.
    constexpr std::size_t kChunk = 4096;
    for (std::size_t at = 0; at <= sample.size(); ++at) {
        // Byte `at` of the sample comes first in the second chunk.
        std::string text = "[PAD]\n";
        // A padding line is 100 bytes: "P;", 97 letters and the line feed. The subtraction is
        // unsigned, so the sample and the "[PAD]" header together must stay within one chunk.
        while (text.size() + 100 <= kChunk - at) {
            text += "P;" + std::string(97, 'x') + "\n";
        }
        // Fewer than 100 bytes are missing now, and empty lines fill them without adding to the
        // model. For `at` = 0 the header and 40 padding lines make 4006 bytes, 90 line feeds
        // follow, and the sample starts at byte 4096.
        text += std::string(kChunk - at - text.size(), '\n') + sample;
        const test::TempFile file(text);
        CProtocol p;
        ASSERT_TRUE(p.ParseFile(file.Path())) << at;
        ASSERT_EQ(Dump(p), Dump(Parsed(text))) << at;
    }
}

TEST(CommandType, ReadFromTheFirstCommandTypeLine) {
    struct Case {
        const char* line;  // stands before a second line "COMMANDTYPE;2"
        int32_t type;
    };
    const std::vector<Case> cases = {
        {"COMMANDTYPE; 1", 1}, {"COMMANDTYPE;2", 2},  {"COMMANDTYPE;3", 0}, {"COMMANDTYPE;01", 0},
        {"COMMANDTYPE;", 0},   {"COMMANDTYPE;1;", 0}, {"OTHER;1", 2},       {"commandtype;1", 2},
    };
    for (const Case& c : cases) {
        // The first COMMANDTYPE line decides even when its value is not a known one: "3" gives 0,
        // and the 2 behind it is not tried. The value is compared as text, so "01" is not 1. Only
        // a line of another name, also one in other case, lets the second line count.
        EXPECT_EQ(Parsed(std::string("[A]\n") + c.line + "\nCOMMANDTYPE;2").CommandType(), c.type)
            << c.line;
    }
}

TEST(Lookup, FirstMatchAcrossSectionsThenLines) {
    const CProtocol p = Parsed(
        "[A]\nPANLEFT;1;0;0x01\nPANLEFT;1;0;0x02\n"
        "[B]\nPANLEFT;1;0;0x03\nPANLEFT;2;0;0x04\n"
        "[A]\nPANLEFT;2;0;0x05\nPANLEFT;3;0;0x06\n");
    struct Case {
        int32_t parameter;
        const char* text;
    };
    // Parameter 2 is found in section B, before the later section A: a repeated section name does
    // not move its lines forward. The search goes by place in the text alone.
    for (const Case& c : std::vector<Case>{{1, "0x01"}, {2, "0x04"}, {3, "0x06"}}) {
        std::string_view text;
        ASSERT_TRUE(p.GetCommandText("PANLEFT", c.parameter, text)) << c.parameter;
        EXPECT_EQ(text, c.text) << c.parameter;
    }
    std::string_view line;
    ASSERT_TRUE(p.FindFirstLine("PANLEFT", line));
    EXPECT_EQ(line, "PANLEFT;1;0;0x01");
}

TEST(Lookup, NamesMatchWholeAndWithCase) {
    const CProtocol p = Parsed("[A]\npanleft;1;0;0x01\nPANLEFTX;1;0;0x02\nPANLEF;1;0;0x03");
    // A marker value: a lookup that finds nothing must leave the caller's view as it was.
    std::string_view out = "untouched";
    EXPECT_FALSE(p.FindLine("PANLEFT", 1, out));
    EXPECT_FALSE(p.FindFirstLine("PANLEFT", out));
    EXPECT_FALSE(p.FindFirstLine("", out));
    EXPECT_FALSE(p.FindLine("", 0, out));
    EXPECT_EQ(out, "untouched");
}

TEST(Lookup, FirstParameterReadsLikeAtoi) {
    const CProtocol p = Parsed(
        "[A]\nN;+3;0;0x03\nN;3a;0;0x33\nN;-1;0;0xFF\nN;0x05;0;0x55\nN;;0;0x00\n"
        "N;10;0;0x0A\nN;99999999999;0;0x7F\nN;-99999999999;0;0x80\nONE;7\n");
    struct Case {
        const char* what;
        const char* name;
        int32_t parameter;
        const char* text;  // null: not found
    };
    // Both "+3" and "3a" read as 3, and both "0x05" and the empty field read as 0, so these cases
    // also show that the earlier line wins. The two values of eleven digits are found under the
    // limits of 32 bits.
    const std::vector<Case> cases = {
        {"+3 reads 3, the first such line wins", "N", 3, "0x03"},
        {"-1 reads -1", "N", -1, "0xFF"},
        {"0x05 reads 0 and the text starts at that field", "N", 0, "0x05;0;0x55"},
        {"5 is not the 0x05 line", "N", 5, nullptr},
        {"beyond 32 bits saturates high", "N", INT32_MAX, "0x7F"},
        {"beyond 32 bits saturates low", "N", INT32_MIN, "0x80"},
        {"a line with one semicolon never matches", "ONE", 7, nullptr},
    };
    for (const Case& c : cases) {
        std::string_view text;
        const bool found = p.GetCommandText(c.name, c.parameter, text);
        EXPECT_EQ(found, c.text != nullptr) << c.what;
        if (found && c.text) {
            EXPECT_EQ(text, c.text) << c.what;
        }
    }
}

TEST(Lookup, AttributeValueIsTheFirstLinesRest) {
    const CProtocol p = Parsed(
        "[ATTRIBUTES]\nADDRIDSTART; 0xF1;0\nADDRIDPOS;\nADDRIDPOS;2\n"
        "CHECKSUM;$B8=$B1^$B2;;\n"
        "[PANTILT]\nPANLEFT; 1;0;0xFF,0x01\n");
    struct Case {
        const char* name;
        const char* value;  // null: not found
    };
    // The value is all that follows the first semicolon, with later semicolons kept, and the
    // section does not matter: PANLEFT is found outside ATTRIBUTES.
    const std::vector<Case> cases = {
        {"ADDRIDSTART", "0xF1;0"},
        {"ADDRIDPOS", nullptr},  // the first line has nothing after
                                 // ";", the second is not read
        {"CHECKSUM", "$B8=$B1^$B2;;"},
        {"PANLEFT", "1;0;0xFF,0x01"},
        {"MISSING", nullptr},
    };
    for (const Case& c : cases) {
        std::string_view value = "before";
        EXPECT_EQ(p.GetAttribute(c.name, value), c.value != nullptr) << c.name;
        EXPECT_EQ(value, c.value ? c.value : "before") << c.name;
    }
}

TEST(Lookup, CommandTextFollowsTheCommandType) {
    // One set of lines for all three command types, so that only the COMMANDTYPE line makes the
    // difference. "1 0" loses its blank and becomes parameter 10.
    const std::string lines =
        "PANLEFT; 1; 0;AD01;GCF:2021368:2022110\n"
        "FOCUSSTOP; 0; 0;00xFF,0x01\n"
        "MOVEUPLEFT; 1 0;0xFF,0x25\n"
        "EMPTY;1;0;\n";
    struct Case {
        const char* name;
        int32_t parameter;
        const char* type0;  // null: refused
        const char* type1;
    };
    // With type 0 the text starts at the first "0x": "00xFF" loses its leading zero, a line with
    // one semicolon fewer still works, and one without "0x" is refused. With types 1 and 2 it is
    // what follows the third semicolon, taken as it stands, so the shorter line is refused and an
    // empty text is a valid answer.
    const std::vector<Case> cases = {
        {"PANLEFT", 1, nullptr, "AD01;GCF:2021368:2022110"},
        {"FOCUSSTOP", 0, "0xFF,0x01", "00xFF,0x01"},
        {"MOVEUPLEFT", 10, "0xFF,0x25", nullptr},
        {"EMPTY", 1, nullptr, ""},
    };
    const CProtocol type0 = Parsed("[A]\n" + lines);
    const CProtocol type1 = Parsed("[ATTRIBUTES]\nCOMMANDTYPE;1\n[A]\n" + lines);
    const CProtocol type2 = Parsed("[ATTRIBUTES]\nCOMMANDTYPE;2\n[A]\n" + lines);
    for (const Case& c : cases) {
        std::string_view text;
        EXPECT_EQ(type0.GetCommandText(c.name, c.parameter, text), c.type0 != nullptr) << c.name;
        if (c.type0) {
            EXPECT_EQ(text, c.type0) << c.name;
        }
        for (const CProtocol* textual : {&type1, &type2}) {
            std::string_view after = "untouched";
            EXPECT_EQ(textual->GetCommandText(c.name, c.parameter, after), c.type1 != nullptr)
                << c.name;
            EXPECT_EQ(after, c.type1 ? c.type1 : "untouched") << c.name;
        }
    }
}

TEST(Lookup, PartialParseAnswersLineLookupsButNoCommandText) {
    CProtocol p;
    // The last line is refused, so the command type is -1. The lines read before it can still be
    // looked up, but none of them may be turned into a command.
    ASSERT_FALSE(p.ParseText("[ATTRIBUTES]\nCHECKSUM;$D\n[PANTILT]\nPANLEFT;1;0;0x01\nBROKEN"));
    std::string_view out;
    EXPECT_TRUE(p.GetAttribute("CHECKSUM", out));
    EXPECT_TRUE(p.FindLine("PANLEFT", 1, out));
    EXPECT_FALSE(p.GetCommandText("PANLEFT", 1, out));
}

TEST(Lookup, ClearEmptiesModelAndIndexesButKeepsCommandType) {
    CProtocol p = Parsed("[ATTRIBUTES]\nCOMMANDTYPE;1\n[A]\nX;1;0;0x01");
    p.Clear();
    std::string_view out;
    // The sections and both lookups are checked, since an index entry that outlived its line would
    // refer to text that is gone.
    EXPECT_TRUE(p.Sections().empty());
    EXPECT_FALSE(p.FindFirstLine("X", out));
    EXPECT_FALSE(p.FindLine("X", 1, out));
    EXPECT_EQ(p.CommandType(), 1);
}

TEST(Lookup, ManyLinesStayInFirstMatchOrder) {
    // Enough lines to make the indexes grow several times.
    std::string text = "[A]\n";
    for (int i = 0; i < 2000; ++i) {
        text += "L" + std::to_string(i % 500) + ";" + std::to_string(i % 3) + ";0;0x" +
                std::to_string(i) + "\n";
    }
    const CProtocol p = Parsed(text);
    for (int i = 0; i < 2000; ++i) {
        const std::string name = "L" + std::to_string(i % 500);
        // The first line of a name and parameter is the one with the smallest such index.
        int first = i;
        // Finds the expected line by plain search, independent of the indexes under test.
        for (int j = 0; j < i; ++j) {
            if (j % 500 == i % 500 && j % 3 == i % 3) {
                first = j;
                break;
            }
        }
        std::string_view out;
        ASSERT_TRUE(p.GetCommandText(name, i % 3, out));
        EXPECT_EQ(out, "0x" + std::to_string(first)) << name;
    }
}

}  // namespace
}  // namespace velandrix
