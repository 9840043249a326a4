// command and identify: relative commands, and the reverse, which command gives given bytes.
#include <CLI/CLI.hpp>
#include <iostream>
#include <memory>
#include <optional>

#include "address_check.h"
#include "bytes.h"
#include "command_building.h"
#include "definition_choice.h"
#include "failure.h"
#include "frame_note.h"
#include "interface/frame_recogniser.h"
#include "numbers.h"
#include "subcommands.h"

namespace velandrix::cli {
namespace {

struct CommandOptions {
    DefinitionChoice definition;
    std::string function;
    int32_t address = 1;
    int32_t parameter = 0;
    ByteFormat format = ByteFormat::kHex;
};

void RunCommand(CommandOptions& options) {
    // SettleWords gets a pointer to the function word and may change it, so it has to run before
    // the definition is loaded and the function is used.
    SettleWords(options.definition, {{&options.function, "FUNCTION"}});
    const LoadedDefinition loaded = LoadChosenDefinition(options.definition, options.address);
    // The check needs the address list of the loaded definition, and it has to come before the
    // build, because the library does not refuse an address whose byte wraps.
    RequireCarriedAddress(loaded, options.address, "--address");
    const Bytes bytes =
        RelativeCommand(loaded, options.function, options.address, options.parameter);
    // Only the JSON format writes these members. The function is the word as the options hold it,
    // so an identifier is not replaced by the name that RelativeCommand finds.
    const Json described = {{"definition", loaded.label},
                            {"function", options.function},
                            {"address", options.address},
                            {"parameter", options.parameter}};
    WriteBytes(std::cout, options.format, bytes, described);
}

struct IdentifyOptions {
    DefinitionChoice definition;
    std::vector<std::string> hex;
    bool raw = false;
};

// OFFSET FUNCTION PARAMETER ADDRESS BYTES, and for a frame that no line builds the note of its
// protocol's fields.
void WriteFrame(std::size_t offset, const Bytes& frame, const velandrix::Recognition* recognition,
                const velandrix::FrameOrigin* origin) {
    std::cout << offset << ' ';
    // Callers pass recognition and origin together or neither: without an origin the recognition
    // is not looked at, and with one it is dereferenced without a test.
    if (origin == nullptr) {
        std::cout << "? - -";
    } else {
        std::cout << origin->function << ' ' << origin->parameter << ' '
                  << (origin->address ? std::to_string(*origin->address) : "any");
    }
    std::cout << ' ' << HexText(frame);
    if (origin != nullptr) {
        const std::string note = FieldsNote(*recognition, *origin);
        std::cout << (note.empty() ? "" : " -- ") << note;
    }
    std::cout << '\n';
}

// Walks the input once from left to right. A match prints a line per origin and skips the whole
// frame; bytes without a match gather until the next frame or the end. With one unmatched byte
// before a seven-byte frame, offset 0 fails and offset 1 matches: the byte is printed as 0 ? - -,
// then the frame with offset 1, and both offset and unknownStart become 8.
void RunIdentify(IdentifyOptions& options) {
    SettleWords(options.definition, {}, &options.hex);
    const Bytes bytes = InputBytes(options.hex, options.raw);
    // There is no address option here: 1 only serves the loading, and the address printed comes
    // from the recognised origin.
    const LoadedDefinition loaded = LoadChosenDefinition(options.definition, 1);
    const velandrix::FrameRecogniser recogniser(*loaded.camera);
    bool found = false;
    std::size_t unknownStart = 0;
    auto flushUnknown = [&](std::size_t end) {
        // Equal ends mean an empty run, as between two frames back to back, and print nothing.
        if (end > unknownStart) {
            WriteFrame(unknownStart,
                       Bytes(bytes.begin() + static_cast<long>(unknownStart),
                             bytes.begin() + static_cast<long>(end)),
                       nullptr, nullptr);
        }
    };
    for (std::size_t offset = 0; offset < bytes.size();) {
        const std::optional<velandrix::Recognition> recognition =
            recogniser.Match(bytes.data() + offset, bytes.size() - offset);
        if (!recognition) {
            ++offset;
            continue;
        }
        found = true;
        // The gathered bytes go out before the frame, which keeps the lines in order of offset.
        flushUnknown(offset);
        const Bytes frame(bytes.begin() + static_cast<long>(offset),
                          bytes.begin() + static_cast<long>(offset + recognition->length));
        for (const velandrix::FrameOrigin& origin : recognition->origins) {
            WriteFrame(offset, frame, &*recognition, &origin);
        }
        // The step relies on a length of at least 1; with 0 the loop would stay at this offset.
        offset += recognition->length;
        unknownStart = offset;
    }
    // Nothing has been printed when no frame was found, since the loop calls flushUnknown only
    // after a match. The test has to stay ahead of the last flush, or the unknown bytes would be
    // listed before the failure.
    if (!found) {
        FailNotDone("no command of " + loaded.label + " gives these bytes");
    }
    flushUnknown(bytes.size());
}

}  // namespace

void AddCommandCommands(CLI::App& app, Subcommands& subcommands) {
    auto command = std::make_shared<CommandOptions>();
    CLI::App* commandApp = app.add_subcommand("command", "print the bytes of a relative command");
    AddDefinitionArguments(*commandApp, command->definition);
    commandApp->add_option("FUNCTION", command->function,
                           "function name (PANLEFT, ZOOMSPEED, ...) or identifier (2-40)");
    commandApp->add_option("-a,--address", command->address, "camera address (default 1)")
        ->transform(Decimal());
    commandApp
        ->add_option("-p,--param", command->parameter,
                     "first parameter: speed, preset number, 1 on / 0 off (default 0)")
        ->transform(Decimal());
    AddByteFormatOption(*commandApp, command->format);
    commandApp->footer(
        "Example: velandrix command Pelco_Pelco-D PANLEFT -a 5 -p 1\n"
        "prints FF 05 00 04 0C 00 15");
    // The captured pointer keeps the options that the parser writes into alive after this function
    // returns.
    subcommands.push_back({commandApp, [command] { RunCommand(*command); }});

    auto identify = std::make_shared<IdentifyOptions>();
    CLI::App* identifyApp = app.add_subcommand(
        "identify", "name the function, parameter and address of command bytes (or a capture)");
    AddDefinitionArguments(*identifyApp, identify->definition);
    identifyApp->add_option("HEX", identify->hex,
                            "the bytes (FF 05 00 ..., FF0500..., 0xFF,0x05,...), or - for standard "
                            "input");
    identifyApp->add_flag("--raw", identify->raw,
                          "with -: standard input holds the bytes themselves");
    identifyApp->footer(
        "Example: velandrix identify Pelco_Pelco-D FF 05 00 04 0C 00 15\n"
        "prints 0 PANLEFT 1 5 FF 05 00 04 0C 00 15\n"
        "Output: one line per frame and way to get it: OFFSET FUNCTION PARAMETER ADDRESS BYTES;\n"
        "ADDRESS is any when the address does not change the bytes; bytes that are no frame: "
        "OFFSET ? - - BYTES.\n"
        "A Pelco-D, Pelco-P or VISCA frame that no line of DEF builds is read by its protocol's "
        "fields and the line ends -- FUNCTION speed 0xNN (not a line of the text).");
    subcommands.push_back({identifyApp, [identify] { RunIdentify(*identify); }});
}

}  // namespace velandrix::cli
