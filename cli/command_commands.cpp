// command and identify: relative commands, and the reverse, which command gives given bytes.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "bytes.h"
#include "command_building.h"
#include "definition_choice.h"
#include "failure.h"
#include "function_list.h"
#include "numbers.h"
#include "subcommands.h"

namespace velandrix::cli {
namespace {

// identify tries every camera address whose byte can differ: 1..256 covers all 256 values.
constexpr int32_t kFirstAddress = 1;
constexpr int32_t kLastAddress = 256;

struct CommandOptions {
    DefinitionChoice definition;
    std::string function;
    int32_t address = 1;
    int32_t parameter = 0;
    ByteFormat format = ByteFormat::kHex;
};

void RunCommand(CommandOptions& options) {
    SettleWords(options.definition, {{&options.function, "FUNCTION"}});
    const LoadedDefinition loaded = LoadChosenDefinition(options.definition, options.address);
    const Bytes bytes =
        RelativeCommand(loaded, options.function, options.address, options.parameter);
    JsonObject described;
    described.Add("definition", loaded.label)
        .Add("function", options.function)
        .Add("address", options.address)
        .Add("parameter", options.parameter);
    WriteBytes(std::cout, options.format, bytes, described);
}

struct IdentifyOptions {
    DefinitionChoice definition;
    std::vector<std::string> hex;
    bool raw = false;
};

// One way to get a frame: function, first parameter and camera address (none: any address).
struct Origin {
    std::string function;
    int32_t parameter;
    std::optional<int32_t> address;
};

// Every frame the definition's relative commands give, with the ways to get it.
class FrameTable {
  public:
    explicit FrameTable(const LoadedDefinition& loaded) {
        for (const FunctionEntry& entry : FunctionsOf(loaded.Model())) {
            if (IsCommand(loaded.Model(), entry)) {
                for (int32_t parameter : entry.parameters) {
                    AddFunction(*loaded.handle, entry.name, parameter);
                }
            }
        }
    }

    // The length of the longest frame that starts at `offset`, with its origins; 0 for none.
    std::size_t Match(const Bytes& bytes, std::size_t offset,
                      const std::vector<Origin>*& origins) const {
        for (auto length = lengths_.rbegin(); length != lengths_.rend(); ++length) {
            if (offset + *length > bytes.size()) {
                continue;
            }
            const auto found =
                frames_.find(Bytes(bytes.begin() + static_cast<long>(offset),
                                   bytes.begin() + static_cast<long>(offset + *length)));
            if (found != frames_.end()) {
                origins = &found->second;
                return *length;
            }
        }
        return 0;
    }

  private:
    // Templates (lines with placeholders) and zoom table rows are built otherwise, or not at all.
    static bool IsCommand(const velandrix::CProtocol& model, const FunctionEntry& entry) {
        return entry.name != kZoomTableRow &&
               std::none_of(entry.lines.begin(), entry.lines.end(),
                            [&](velandrix::LineId line) { return IsTemplateLine(model, line); });
    }

    void AddFunction(CPTZInterface& handle, const std::string& name, int32_t parameter) {
        Bytes first;
        Bytes second;
        if (!TryRelativeCommand(handle, name, kFirstAddress, parameter, first)) {
            return;
        }
        TryRelativeCommand(handle, name, kFirstAddress + 1, parameter, second);
        if (first == second) {
            Add(first, Origin{name, parameter, std::nullopt});
            return;
        }
        for (int32_t address = kFirstAddress; address <= kLastAddress; ++address) {
            Bytes bytes;
            TryRelativeCommand(handle, name, address, parameter, bytes);
            Add(bytes, Origin{name, parameter, address});
        }
    }

    void Add(const Bytes& bytes, Origin origin) {
        frames_[bytes].push_back(std::move(origin));
        lengths_.insert(bytes.size());
    }

    std::map<Bytes, std::vector<Origin>> frames_;
    std::set<std::size_t> lengths_;
};

void WriteFrame(std::size_t offset, const Bytes& frame, const Origin* origin) {
    std::cout << offset << ' ';
    if (origin == nullptr) {
        std::cout << "? - -";
    } else {
        std::cout << origin->function << ' ' << origin->parameter << ' '
                  << (origin->address ? std::to_string(*origin->address) : "any");
    }
    std::cout << ' ' << HexText(frame) << '\n';
}

void RunIdentify(IdentifyOptions& options) {
    SettleWords(options.definition, {}, &options.hex);
    const Bytes bytes = InputBytes(options.hex, options.raw);
    const LoadedDefinition loaded = LoadChosenDefinition(options.definition, 1);
    const FrameTable table(loaded);
    bool found = false;
    std::size_t unknownStart = 0;
    auto flushUnknown = [&](std::size_t end) {
        if (end > unknownStart) {
            WriteFrame(unknownStart,
                       Bytes(bytes.begin() + static_cast<long>(unknownStart),
                             bytes.begin() + static_cast<long>(end)),
                       nullptr);
        }
    };
    for (std::size_t offset = 0; offset < bytes.size();) {
        const std::vector<Origin>* origins = nullptr;
        const std::size_t length = table.Match(bytes, offset, origins);
        if (length == 0) {
            ++offset;
            continue;
        }
        found = true;
        flushUnknown(offset);
        const Bytes frame(bytes.begin() + static_cast<long>(offset),
                          bytes.begin() + static_cast<long>(offset + length));
        for (const Origin& origin : *origins) {
            WriteFrame(offset, frame, &origin);
        }
        offset += length;
        unknownStart = offset;
    }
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
        "OFFSET ? - - BYTES");
    subcommands.push_back({identifyApp, [identify] { RunIdentify(*identify); }});
}

}  // namespace velandrix::cli
