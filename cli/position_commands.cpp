// absolute, request, reply and convert: absolute positioning from the shell.
#include <CLI/CLI.hpp>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <limits>
#include <memory>

#include "address_check.h"
#include "bytes.h"
#include "command_building.h"
#include "definition_choice.h"
#include "failure.h"
#include "numbers.h"
#include "position_report.h"
#include "subcommands.h"

namespace velandrix::cli {
namespace {

// Shared by absolute and convert. The numbers are degrees and percent, or raw device units when
// absolute gets --units; nothing in the struct says which, so the reader has to consult the flag.
// 0.0 is also a valid position, so a value alone cannot show whether its option was given.
struct Target {
    double pan = 0.0;
    double tilt = 0.0;
    double zoom = 0.0;
};

// CLI11 keeps references to the three fields and writes them during parsing, after this function
// has returned, so `target` must live until then. The callers pass a member of options held by a
// shared_ptr. `required` is true for absolute and false for convert, where --units may replace all
// three.
void AddTargetOptions(CLI::App& app, Target& target, const char* panHelp, const char* zoomHelp,
                      bool required) {
    CLI::Option* pan = app.add_option("--pan", target.pan, panHelp)->type_name("DEG");
    CLI::Option* tilt = app.add_option("--tilt", target.tilt, "tilt, as --pan")->type_name("DEG");
    CLI::Option* zoom = app.add_option("--zoom", target.zoom, zoomHelp)->type_name("PCT");
    for (CLI::Option* option : {pan, tilt, zoom}) {
        option->required(required)->check(FiniteNumber());
    }
}

// Narrows to float for the camera's ToUnits. Only convert comes this way; absolute passes its
// doubles on through PositionOf.
velandrix::Degrees DegreesOf(const Target& target) {
    return {static_cast<float>(target.pan), static_cast<float>(target.tilt),
            static_cast<float>(target.zoom)};
}

struct AbsoluteOptions {
    DefinitionChoice definition;
    std::string name;
    Target target;
    bool units = false;
    bool counterClockwise = false;
    bool noZoomTable = false;
    int32_t parameter = 0;
    int32_t deviceAddress = 1;
    ByteFormat format = ByteFormat::kHex;
};

// The initializer goes by position: pan, tilt and zoom are all doubles, so two swapped here would
// still compile. --no-zoom-table is negated because the field says whether to use the table;
// without the flag it is true.
AbsolutePosition PositionOf(const AbsoluteOptions& options) {
    return {
        options.name,        options.target.pan,
        options.target.tilt, options.target.zoom,
        options.units,       {options.parameter, !options.noZoomTable, options.counterClockwise}};
}

// SettleWords comes first because it is handed a pointer to the name, which PositionOf then
// copies. AbsoluteCommand takes no address: the one in the command comes from loading the
// definition with `deviceAddress`.
void RunAbsolute(AbsoluteOptions& options) {
    SettleWords(options.definition, {{&options.name, "NAME"}});
    const AbsolutePosition position = PositionOf(options);
    RequireZoomPercent(position);  // before the definition loads, as every usage error
    const LoadedDefinition loaded = LoadChosenDefinition(options.definition, options.deviceAddress);
    // Needs the loaded definition, so this check cannot join the zoom check above the load.
    RequireCarriedAddress(loaded, options.deviceAddress, "--device-address");
    const Json described = {
        {"definition", loaded.label}, {"name", options.name}, {"parameter", options.parameter}};
    WriteBytes(std::cout, options.format, AbsoluteCommand(loaded, position), described);
}

struct RequestOptions {
    DefinitionChoice definition;
    int32_t parameter = 0;
    int32_t deviceAddress = 1;
    ByteFormat format = ByteFormat::kHex;
};

// The same order as RunAbsolute with no word besides the definition. PositionRequest gets only the
// parameter; the address is already in the loaded definition.
void RunRequest(RequestOptions& options) {
    SettleWords(options.definition, {});
    const LoadedDefinition loaded = LoadChosenDefinition(options.definition, options.deviceAddress);
    RequireCarriedAddress(loaded, options.deviceAddress, "--device-address");
    const Json described = {{"definition", loaded.label}, {"parameter", options.parameter}};
    WriteBytes(std::cout, options.format, PositionRequest(loaded, options.parameter), described);
}

struct ReplyOptions {
    DefinitionChoice definition;
    // One element per shell word, so that the bytes can be typed unquoted, as in 00 01 09 21 03
    // 2A.
    std::vector<std::string> hex;
    bool raw = false;
    int32_t deviceAddress = 1;
};

void RunReply(ReplyOptions& options) {
    // The definition and the bytes are both positional words, so the list is settled before
    // InputBytes reads it.
    SettleWords(options.definition, {}, &options.hex);
    const Bytes bytes = InputBytes(options.hex, options.raw);
    const LoadedDefinition loaded = LoadChosenDefinition(options.definition, options.deviceAddress);
    RequireCarriedAddress(loaded, options.deviceAddress, "--device-address");
    const velandrix::ReplyUnits units = loaded.camera->Reply(bytes.data(), bytes.size());
    // Bytes that hold no pan, tilt or zoom frame end the command as "not done", so the report
    // below has at least one axis to print.
    if (!AnyAxis(units)) {
        FailNotDone(NoFrameMessage(*loaded.camera, bytes.size()));
    }
    WriteFoundUnits(std::cout, *loaded.camera, units);
}

struct ConvertOptions {
    DefinitionChoice definition;
    Target target;
    // Empty selects degrees to units. Otherwise it holds exactly three numbers, P T Z, which
    // expected(3) on the option guarantees.
    std::vector<int32_t> units;
};

void RunConvert(ConvertOptions& options, const CLI::App& app) {
    SettleWords(options.definition, {});
    // Counts how often each option was given rather than looking at values, since --pan 0 equals
    // the default.
    const bool anyDegrees = app.count("--pan") + app.count("--tilt") + app.count("--zoom") > 0;
    const bool allDegrees = app.count("--pan") && app.count("--tilt") && app.count("--zoom");
    // The first test refuses both forms together and neither form: with no options, empty is true
    // and !allDegrees is true, so they match. It lets --units 801 123 19 --pan 180 through, as one
    // axis is not all three; the second test catches that mix.
    if (options.units.empty() == !allDegrees || (anyDegrees && !allDegrees)) {
        FailUsage("give --pan DEG --tilt DEG --zoom PCT, or --units P T Z");
    }
    if (options.units.empty()) {
        RequireZoomPercent(options.target.zoom);
    }
    // convert has no address option and prints no command bytes, so a fixed address is passed.
    const LoadedDefinition loaded = LoadChosenDefinition(options.definition, 1);
    if (options.units.empty()) {
        const velandrix::Units units = loaded.camera->ToUnits(DegreesOf(options.target));
        std::cout << "pan " << units.pan << " units\ntilt " << units.tilt << " units\nzoom "
                  << units.zoom << " units\n";
        return;
    }
    // Indexing is in range because an empty list has returned above and the option takes three
    // values.
    const velandrix::Degrees degrees =
        loaded.camera->ToDegrees({options.units[0], options.units[1], options.units[2]});
    std::cout << "pan " << Decimals(degrees.pan) << " degrees\ntilt " << Decimals(degrees.tilt)
              << " degrees\nzoom " << Decimals(degrees.zoom) << " percent\n";
}

void AddAbsoluteCommand(CLI::App& app, Subcommands& subcommands) {
    // The callback's copy of the shared_ptr keeps the options alive after this function returns,
    // both for CLI11's references into them and for the later run.
    auto options = std::make_shared<AbsoluteOptions>();
    CLI::App* absolute = app.add_subcommand("absolute", "print the bytes of an absolute move");
    AddDefinitionArguments(*absolute, options->definition);
    // Not marked required for CLI11; SettleWords in RunAbsolute is told about NAME and deals with
    // it.
    absolute->add_option("NAME", options->name,
                         "template name: SETABSOLUTEPTZ, SETABSOLUTEPT, ...");
    AddTargetOptions(*absolute, options->target,
                     "pan in degrees from the lower end of the range (device units with --units); "
                     "for a relative move (SETRELATIVE) degrees to move, signed",
                     "zoom in percent, 0 to 100 (a zoom unit with --units)", true);
    absolute->add_flag("--units", options->units, "--pan, --tilt and --zoom are device units");
    absolute->add_flag("--ccw", options->counterClockwise, "pan counter-clockwise");
    absolute->add_flag("--no-zoom-table", options->noZoomTable,
                       "send 0x00 for the zoom bytes instead of the zoom table's");
    // Decimal is attached with transform, not check, because it rewrites the text and CLI11
    // discards what a check changes. So -p 010 gives 10.
    absolute->add_option("-p,--param", options->parameter, "first parameter of the template line")
        ->transform(Decimal());
    absolute
        ->add_option("--device-address", options->deviceAddress,
                     "camera address the command carries (default 1)")
        ->transform(Decimal());
    AddByteFormatOption(*absolute, options->format);
    // In the example 21 03 is pan 801, low byte first (0x0321), and 7B 00 is tilt 123, the units
    // that convert prints for the same angles. The last byte is the XOR of the nine before it.
    absolute->footer(
        "Example: velandrix absolute DynaColor_DynaColor SETABSOLUTEPTZ --pan 180 --tilt 45 "
        "--zoom 50\nprints 01 00 C2 21 03 7B 00 BC 3D 1B");
    subcommands.push_back({absolute, [options] { RunAbsolute(*options); }});
}

void AddRequestCommand(CLI::App& app, Subcommands& subcommands) {
    auto options = std::make_shared<RequestOptions>();
    CLI::App* request =
        app.add_subcommand("request", "print the bytes that ask a camera for its position");
    AddDefinitionArguments(*request, options->definition);
    request->add_option("-p,--param", options->parameter, "first parameter of the request line")
        ->transform(Decimal());
    request
        ->add_option("--device-address", options->deviceAddress,
                     "camera address the request carries (default 1)")
        ->transform(Decimal());
    AddByteFormatOption(*request, options->format);
    request->footer(
        "Example: velandrix request DynaColor_DynaColor --device-address 5\n"
        "prints 05 00 C3 00 00 00 00 00 00 C6");
    subcommands.push_back({request, [options] { RunRequest(*options); }});
}

void AddReplyCommand(CLI::App& app, Subcommands& subcommands) {
    auto options = std::make_shared<ReplyOptions>();
    CLI::App* reply = app.add_subcommand("reply", "decode a camera's position reply");
    AddDefinitionArguments(*reply, options->definition);
    reply->add_option("HEX", options->hex, "the received bytes, or - for standard input");
    reply->add_flag("--raw", options->raw, "with -: standard input holds the bytes themselves");
    reply
        ->add_option("--device-address", options->deviceAddress,
                     "camera whose replies are read, where replies carry the address (default 1)")
        ->transform(Decimal());
    reply->footer(
        "Example: velandrix reply DynaColor_DynaColor 00 01 09 21 03 2A\n"
        "prints pan 801 units 180.11 degrees\n"
        "Output: a line per axis found: AXIS UNITS units [VALUE degrees|percent], or zoom unknown "
        "for zoom bytes in no zoom table row");
    subcommands.push_back({reply, [options] { RunReply(*options); }});
}

void AddConvertCommand(CLI::App& app, Subcommands& subcommands) {
    auto options = std::make_shared<ConvertOptions>();
    CLI::App* convert =
        app.add_subcommand("convert", "convert degrees and zoom percent to device units and back");
    AddDefinitionArguments(*convert, options->definition);
    AddTargetOptions(*convert, options->target, "pan in degrees from the lower end of the range",
                     "zoom in percent", false);
    // Unlike the flag of the same name in absolute, this option takes values. The transform is
    // applied to each of the three.
    convert->add_option("--units", options->units, "device units P T Z to convert back")
        ->expected(3)
        ->type_name("INT")
        ->transform(Decimal());
    convert->footer(
        "Example: velandrix convert DynaColor_DynaColor --pan 180 --tilt 45 --zoom 50\n"
        "prints pan 801 units, tilt 123 units, zoom 19 units (a line each);\n"
        "velandrix convert DynaColor_DynaColor --units 801 123 19 prints degrees and percent");
    // Captures the subcommand as well, since RunConvert asks it which options were given. The
    // pointer belongs to `app`, which must still exist when the callback runs.
    subcommands.push_back({convert, [options, convert] { RunConvert(*options, *convert); }});
}

}  // namespace

// Only registers: no definition is loaded and nothing is printed until a callback stored in
// `subcommands` is run.
void AddPositionCommands(CLI::App& app, Subcommands& subcommands) {
    AddAbsoluteCommand(app, subcommands);
    AddRequestCommand(app, subcommands);
    AddReplyCommand(app, subcommands);
    AddConvertCommand(app, subcommands);
}

}  // namespace velandrix::cli
