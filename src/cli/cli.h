// tvexctl: the sensor's set-up for a script at a station, on the core without any widget.
#pragma once

#include <string>
#include <vector>

// Exit codes of every subcommand.
enum {
    CLI_DONE = 0,
    CLI_LINE_FAILED = 1, // no answer, lost line, refused by the sensor
    CLI_USAGE = 2,
    CLI_MISMATCH = 3, // a read-back or a comparison differs
};

struct CliOptions
{
    std::string command;           // identify, get, send, compare, record, teach, flash, measure
    std::vector<std::string> args; // the subcommand's positional arguments
    std::string port;              // --port DEVICE
    bool demo = false;             // --demo: the built-in virtual sensor
    bool json = false;             // one JSON object per result line
    bool verbose = false;          // every status text on stderr, not only the failures
    bool eeprom = false;           // --eeprom: EEPROM instead of RAM
    std::string output;            // -o FILE
    double seconds = 5.0;          // measure --seconds
    long samples = -1;             // record --samples
    double increment = 0.5;        // record --increment, as the recorder page starts
    bool csv = false;              // measure --csv
    std::string serviceCode;       // flash --service-code
};

// Reads the command line into options. -1 to go on; else the exit code, with what was asked
// for (help, version) or what is wrong already printed.
int ParseCliCommandLine(int argc, char **argv, CliOptions *options);

// Runs the subcommand against the sensor on COM port 1 (the port table is set); the exit code.
int RunCliCommand(const CliOptions &options);

// A JSON string literal.
std::string JsonString(const std::string &utf8);
