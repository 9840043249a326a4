// Commands by function identifier take their lines from a table built at load; they must give
// exactly what the lookup by the identifier's name gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "catalogue/builtin_texts.h"
#include "command/command_assembler.h"
#include "command/function_catalogue.h"
#include "definition/protocol.h"
#include "interface/camera.h"
#include "support/frame_buffer.h"

namespace {

using velandrix::kFirstFunctionId;
using velandrix::kLastFunctionId;

// Stands in each byte a request leaves alone, which makes a stray write visible when whole buffers
// are compared.
constexpr uint8_t kCanary = 0xCC;

// What one request wrote, in a buffer with room for the longest text command.
struct Written {
    bool done = false;
    int32_t length = -7;
    // Has no initialiser: Request fills it before anything reads it. The extra byte takes the one
    // that ends a text command.
    std::array<uint8_t, velandrix::kMaxLineLength + 1> buffer;

    // Bytes past the length count too: two paths are equal only if they leave the rest of the
    // buffer, and a refused request's length of -7, in the same state.
    bool operator==(const Written& other) const {
        return done == other.done && length == other.length && buffer == other.buffer;
    }
};

// Runs one lookup path on a fresh buffer. The call returns whether it wrote a command, so the
// camera, the assembler and a view all end as values that can be compared.
template <class Call>
Written Request(Call request) {
    Written written;
    written.buffer.fill(kCanary);
    written.done = request(written.buffer.data(), &written.length);
    return written;
}

// A frame as the exports write it into a caller's buffer.
Written Of(const std::optional<velandrix::Frame>& frame) {
    return Request([&](uint8_t* buffer, int32_t* length) {
        return velandrix::test::WriteFrame(frame, buffer, length);
    });
}

std::string Describe(int32_t id, int32_t address, int32_t parameter) {
    return "identifier " + std::to_string(id) + ", address " + std::to_string(address) +
           ", parameter " + std::to_string(parameter);
}

// By identifier through the camera, and by name through an assembler prepared alike that looks
// every name up by its hash; the camera's by-name requests take the table for function names.
TEST(FunctionLookup, GivesWhatTheNameGivesOnEveryBuiltInText) {
    // Counts the requests that gave a command, over all texts. Without the check on it at the end,
    // paths that refused everything would agree everywhere and pass.
    std::size_t given = 0;
    for (std::size_t t = 0; t < velandrix::kBuiltInTextCount; ++t) {
        const char* text = velandrix::kBuiltInTexts[t].name;
        SCOPED_TRACE(text);
        velandrix::Camera h;
        ASSERT_TRUE(h.LoadBuiltIn(text));
        velandrix::CommandAssembler byName;
        // Takes its settings from the loaded camera; with others, the two sides could differ for
        // reasons that have nothing to do with the lookup.
        byName.Prepare(h.Definition(), {h.ChecksumText(), h.AddressPositionText(),
                                        h.AddressStartText(), h.CommandType()});
        for (int32_t id = kFirstFunctionId; id <= kLastFunctionId; ++id) {
            // Dereferenced without a check, so each identifier from the first to the last must
            // have a name key.
            const velandrix::NameKey& name = *velandrix::FunctionNameKey(id);
            for (int32_t address : {1, 2, 255}) {
                for (int32_t parameter = -1; parameter <= 130; ++parameter) {
                    const Written byId = Of(h.Command(id, address, parameter));
                    const Written byHash = Request([&](uint8_t* buffer, int32_t* length) {
                        return byName.Assemble(h.Definition(), name, address, parameter, buffer,
                                               length);
                    });
                    const Written byNameOnTheHandle =
                        Of(h.Command(name.Name(), address, parameter));
                    // Ends the test at the first difference instead of repeating it over the 396
                    // pairs of address and parameter that each identifier gets per text.
                    ASSERT_TRUE(byId == byHash) << Describe(id, address, parameter);
                    ASSERT_TRUE(byNameOnTheHandle == byHash) << Describe(id, address, parameter);
                    given += byId.done ? 1 : 0;
                }
            }
        }
    }
    EXPECT_GT(given, 15000u);
}

// Small definitions at the edges of the table. Each command is one byte; 0x01 marks the lines
// that the lookup must find.
TEST(FunctionLookup, GivesWhatTheNameGivesAtTheEdgesOfTheTable) {
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    const struct {
        const char* what;
        // Placed after [A] and its checksum line, so what precedes a [B] belongs to the first
        // section. In the first case parameter 1 has 0x01 in [A] and 0x02 in [B], so it fails if
        // the later section wins; parameter 2 stands in [B] alone and must still be found.
        std::string lines;
        // Must be complete, since a pair left out is expected not to give 0x01. Numbers beyond
        // int32_t count as its nearest limit: -99999999999 is listed as kMin, 99999999999 as kMax.
        std::vector<std::pair<int32_t, int32_t>> found;  // (identifier, parameter) giving 0x01
    } cases[] = {
        {"the first section's line of a parameter wins, a later one fills a gap",
         "PANLEFT;1;0;0x01\n[B]\nPANLEFT;1;0;0x02\nPANLEFT;2;0;0x01",
         {{2, 1}, {2, 2}}},
        {"parameters that read alike: the first line wins",
         "PANLEFT;01;0;0x01\nPANLEFT;1;0;0x02\nPANLEFT;+1x;0;0x03",
         {{2, 1}}},
        {"a span of 256 parameters, held in the table",
         "PANLEFT;0;0;0x01\nPANLEFT;255;0;0x01",
         {{2, 0}, {2, 255}}},
        {"a wider span, looked up by name",
         "PANLEFT;0;0;0x01\nPANLEFT;256;0;0x01\nPANLEFT;-5000;0;0x02",
         {{2, 0}, {2, 256}}},
        {"negative parameters and the saturated ends",
         "TILTUP;-3;0;0x01\nTILTUP;-99999999999;0;0x01\nTILTDOWN;99999999999;0;0x01\n"
         "TILTDOWN;2147483646;0;0x01",
         {{4, -3}, {4, kMin}, {5, kMax}, {5, kMax - 1}}},
        {"a line without a first parameter field is never found",
         "PANRIGHT;0x01\nPANRIGHT;;0;0x01",
         {{3, 0}}},
        {"both identifiers of a shared name", "BLC;0;0;0x01\nBLC;1;0;0x02", {{31, 0}, {32, 0}}},
        {"names that are no function's",
         "PANleft;1;0;0x02\nPANLEFTX;1;0;0x02\nZOOMIN;7;0;0x01",
         {{28, 7}}},
    };
    // Every parameter named in a case's found list must stand here too, or its pair is never
    // tried. Others are near misses, such as 254 beside 255 and kMin + 1 beside the saturated end.
    const std::vector<int32_t> parameters = {kMin, kMin + 1, -5000, -4,  -3,  -1,       0,   1,
                                             2,    7,        254,   255, 256, kMax - 1, kMax};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        velandrix::CProtocol definition;
        ASSERT_TRUE(definition.ParseText("[A]\nCHECKSUM;$D\n" + c.lines + "\n"));
        velandrix::CommandAssembler assembler;
        assembler.Prepare(definition, {"$D", "", "", 0});
        for (int32_t id = kFirstFunctionId - 1; id <= kLastFunctionId + 1; ++id) {
            const velandrix::NameKey* key = velandrix::FunctionNameKey(id);
            for (int32_t parameter : parameters) {
                const Written byId = Request([&](uint8_t* buffer, int32_t* length) {
                    return assembler.AssembleFunction(definition, id, 1, parameter, buffer, length);
                });
                // Without a key there is no request by name to compare with, so a refusal is all
                // that can be checked.
                if (key == nullptr) {
                    EXPECT_FALSE(byId.done) << Describe(id, 1, parameter);
                    continue;
                }
                const Written byName = Request([&](uint8_t* buffer, int32_t* length) {
                    return assembler.Assemble(definition, *key, 1, parameter, buffer, length);
                });
                ASSERT_TRUE(byId == byName) << Describe(id, 1, parameter);
                const bool found = std::find(c.found.begin(), c.found.end(),
                                             std::make_pair(id, parameter)) != c.found.end();
                // Works both ways: a listed pair must give 0x01, and another must be refused or
                // get a different first byte, such as a losing line's 0x02. This catches an error
                // that both paths share, which the comparison above cannot see.
                EXPECT_EQ(byId.done && byId.buffer[0] == 0x01, found) << Describe(id, 1, parameter);
            }
        }
    }
}

// Commands are read into the table at their first request, whatever that request gets: a request
// without a buffer, and commands too long to be held in an entry.
TEST(FunctionLookup, ReadsACommandAtItsFirstRequestWhateverThatRequestGives) {
    std::string lines;
    // The parameter is also the command's length in bytes: 15 gives 0x10 followed by 0x11 to 0x24.
    for (int32_t parameter : {1, 15, 16, 40}) {
        lines += "PANLEFT;" + std::to_string(parameter) + ";0;0x10";
        for (int32_t i = 1; i < parameter; ++i) {
            // Decimal digits are put behind 0x, and i % 90 keeps the number from 10 to 99, so each
            // item has two digits.
            lines += ",0x" + std::to_string(10 + i % 90);
        }
        lines += "\n";
    }
    // One item is no hex byte, yet the command is still expected to be built; the path by name
    // decides which bytes it gives.
    lines += "PANLEFT;2;0;0x01,0x02,no-items-of-ours,0x03\n";
    for (const char* checksum : {"$D", "$B3=$B1+$B2^$C0x5A", "$B3=($B1+$B2)"}) {
        SCOPED_TRACE(checksum);
        velandrix::CProtocol definition;
        ASSERT_TRUE(definition.ParseText(std::string("[A]\nCHECKSUM;") + checksum + "\n" + lines));
        velandrix::CommandAssembler table;
        velandrix::CommandAssembler byName;
        // Prepared alike but kept apart: requests by name go to byName alone, so they cannot fill
        // anything in table beforehand.
        for (velandrix::CommandAssembler* assembler : {&table, &byName}) {
            assembler->Prepare(definition, {checksum, "2", "1", 0});
        }
        for (int32_t parameter : {1, 2, 15, 16, 40}) {
            int32_t length = 0;
            // Has to stay the first request to table for this parameter; after a successful one,
            // the case of a first request that fails would go untested.
            EXPECT_FALSE(table.AssembleFunction(definition, 2, 7, parameter, nullptr, &length));
            const Written expected = Request([&](uint8_t* buffer, int32_t* size) {
                return byName.Assemble(definition, *velandrix::FunctionNameKey(2), 7, parameter,
                                       buffer, size);
            });
            // Rules out a match between two refusals.
            ASSERT_TRUE(expected.done) << parameter;
            for (int repeat = 0; repeat < 2; ++repeat) {
                const Written byId = Request([&](uint8_t* buffer, int32_t* size) {
                    return table.AssembleFunction(definition, 2, 7, parameter, buffer, size);
                });
                EXPECT_TRUE(byId == expected) << parameter;
            }
        }
    }
}

// A command built once is kept for the address byte it carries: asking for it again, for other
// cameras in between, for a camera whose byte wraps onto it, or as a view gives what a camera
// that never kept anything gives.
TEST(FunctionLookup, GivesAKeptCommandOnlyForTheCameraItWasBuiltFor) {
    for (const char* text : {"PELCO_PELCO-D", "PELCO_PELCO-P", "SONY_VISCA", "GE_KALATEL",
                             "EYEVIEW_EYEVIEW-V1", "VIDEOTEC_MACRO", "PANASONIC_PANASONIC"}) {
        SCOPED_TRACE(text);
        // Lives through all identifiers, parameters and addresses of a text, so whatever it keeps
        // from one request is there for the next.
        velandrix::Camera kept;
        ASSERT_TRUE(kept.LoadBuiltIn(text));
        for (int32_t id : {2, 6, 25, 31, 32}) {
            for (int32_t parameter : {0, 1, 3}) {
                // 257 is 0x101, whose low byte is 1, so it follows and precedes a request for
                // camera 1. The pair 1, 1 repeats at once, while 2 and 0 come between equal
                // addresses.
                for (int32_t address : {1, 2, 1, 1, 257, 1, 3, 0, 3}) {
                    velandrix::Camera fresh;
                    ASSERT_TRUE(fresh.LoadBuiltIn(text));
                    const Written expected = Of(fresh.Command(id, address, parameter));
                    // Its bytes are copied out before the next request to kept, so the check does
                    // not depend on how long the view stays valid.
                    const std::optional<velandrix::FrameView> view =
                        kept.CommandView(id, address, parameter);
                    const Written viewed = Request([&](uint8_t* buffer, int32_t* length) {
                        if (!view) {
                            return false;
                        }
                        // For a text, the byte just past size is copied as well: size does not
                        // count it, but the expected buffer holds it.
                        std::copy(view->data, view->data + view->size + (view->text ? 1 : 0),
                                  buffer);
                        *length = static_cast<int32_t>(view->size);
                        return true;
                    });
                    ASSERT_TRUE(viewed == expected) << Describe(id, address, parameter);
                    ASSERT_TRUE(Of(kept.Command(id, address, parameter)) == expected)
                        << Describe(id, address, parameter);
                }
            }
        }
    }
}

}  // namespace
