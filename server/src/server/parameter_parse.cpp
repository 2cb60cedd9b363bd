/*
 * Parses the server's command line through getopt_long. The base Parse loop takes each option
 * getopt_long returns, finds its handler in the derived class's map, checks argc against that
 * option's allowed counts, and runs the handler, which stores the address, port or range-check
 * flag in the parser. When the scan ends, CheckParams requires both an address and a port, and a
 * port in 1024..65535. The version and help handlers print and return -1 so start-up stops with
 * success. An option with no handler, or a wrong argument count, gives -2.
 */
#include "server/parameter_parse.h"

#include <iostream>
#include <stdexcept>

#include "common/logger.h"
#include "common/version.h"

namespace Tarn {

namespace {
const char* const OPTION_MODULE = "OptionParse";
}

int ParameterParse::Parse(int argc, char** argv, const std::string& programName)
{
    const std::map<char, Handler> handlers = GetInputParamProcess();
    const std::map<char, std::vector<int>> counts = GetParamNumbers();
    const std::pair<std::string, const struct option*> options = GetOptions();
    bool addressGiven = false;
    bool portGiven = false;
    optind = 0;  // 0 makes getopt_long start a fresh scan on every call
    while (true) {
        const int c = getopt_long(argc, argv, options.first.c_str(), options.second, nullptr);
        if (c == -1) {
            return CheckParams(addressGiven, portGiven);
        }
        // getopt_long returns '?' for an unknown option or a missing argument. '?' has no handler,
        // so such input ends here with -2.
        const auto handler = handlers.find(static_cast<char>(c));
        if (handler == handlers.end()) {
            std::cout << "Invalid input. See the usage information and set valid input parameters for "
                      << programName << "." << std::endl;
            return -2;
        }
        const auto count = counts.find(static_cast<char>(c));
        if (count != counts.end() && CheckParamNumber(argc, count->second, programName) == -2) {
            return -2;
        }
        // The handlers here return only 0 or -1. A -1 ends the scan at once, so options after -v
        // or -h are never looked at.
        if (handler->second(argc, addressGiven, portGiven) == -1) {
            return -1;
        }
    }
}

void ParameterParse::PrintUsage()
{
    for (const std::string& line : GetUsage()) {
        std::cout << line << std::endl;
    }
}

int ParameterParse::CheckParamNumber(int argc, const std::vector<int>& allowed, const std::string& programName)
{
    for (int n : allowed) {
        if (n == argc) {
            return 0;
        }
    }
    std::cout << "Input parameter number is not correct. See the usage information and set valid input "
                 "parameters for "
              << programName << "." << std::endl;
    return -2;
}

// getopt_long needs the all-null entry to find the end of the table. The six entries fill
// longOptions_ exactly.
TarnParameterParse::TarnParameterParse()
    : longOptions_ {{"version", no_argument, nullptr, 'v'},
                    {"help", no_argument, nullptr, 'h'},
                    {"ip", required_argument, nullptr, 'i'},
                    {"port", required_argument, nullptr, 'p'},
                    {"disable", no_argument, nullptr, 'd'},
                    {nullptr, 0, nullptr, 0}}
{
}

int TarnParameterParse::CheckParams(bool addressGiven, bool portGiven)
{
    if (addressGiven && portGiven) {
        // The check runs only after the whole scan. A port given twice keeps its last value.
        if (port_ >= 1024 && port_ <= 65535) {
            return 0;
        }
        std::cout << "Invalid port: " << port_ << std::endl;
        return -2;
    }
    std::cout << "The IP address or port does not exist. See the usage information and set valid input "
                 "parameters for Tarn."
              << std::endl;
    return -2;
}

std::vector<std::string> TarnParameterParse::GetUsage()
{
    return {
        "Usage: tarn [option]",
        "",
        "Options",
        "  --version,-v    Used to query the version number.",
        "  --help,-h       Used to query the usage information.",
        "  --ip,-i         Indicates the IP address listened on by Tarn. This parameter must be set; otherwise, "
        "Tarn cannot start.",
        "  --port,-p       Indicates the port number (ranging from 1024 to 65535) listened on by Tarn. This "
        "parameter must be set; otherwise, Tarn cannot start.",
        "  --disable,-d    Disables data range verification. For details, see the \x1b[3mTarn User Guide\x1b[0m.",
    };
}

std::map<char, std::vector<int>> TarnParameterParse::GetParamNumbers()
{
    // Each entry lists the whole-line argc values allowed with that option, so -d is accepted only
    // together with both -i and -p.
    return {{'v', {2}}, {'h', {2}}, {'i', {5, 6}}, {'p', {5, 6}}, {'d', {6}}};
}

std::map<char, ParameterParse::Handler> TarnParameterParse::GetInputParamProcess()
{
    return {
        {'v',
         [](int, bool&, bool&) {
             std::cout << "Tarn version " << kTarnVersion << std::endl;
             return -1;
         }},
        {'h',
         [this](int, bool&, bool&) {
             PrintUsage();
             return -1;
         }},
        {'i',
         [this](int, bool& addressGiven, bool&) {
             address_ = optarg;
             addressGiven = true;
             return 0;
         }},
        {'p',
         [this](int, bool&, bool& portGiven) {
             // A failed conversion leaves value at 0, which CheckParams later rejects as an
             // invalid port. std::stoi also accepts a numeric prefix such as "8000x" as 8000.
             int value = 0;
             try {
                 value = std::stoi(optarg);
             } catch (const std::invalid_argument&) {
                 Logger::GetInstance().WriteLog(OPTION_MODULE, Warn,
                     "\"std::invalid_argument\" error occurred when converting the string to an integer. "
                     "The integer will be set to 0.");
             } catch (const std::out_of_range&) {
                 Logger::GetInstance().WriteLog(OPTION_MODULE, Warn,
                     "\"std::out_of_range\" error occurred when converting the string to an integer. "
                     "The integer will be set to 0.");
             }
             // A negative value wraps around here. For example, "-1" becomes 4294967295, which
             // CheckParams then rejects as out of range.
             port_ = static_cast<uint32_t>(value);
             portGiven = true;
             return 0;
         }},
        {'d',
         [this](int, bool&, bool&) {
             rangeVerification_ = false;
             return 0;
         }},
    };
}

std::pair<std::string, const struct option*> TarnParameterParse::GetOptions()
{
    // The colons after i and p make those short options take an argument, matching
    // required_argument in the long table.
    return {"vhi:p:d", longOptions_};
}

std::unique_ptr<TarnParameterParse> CreateParameterParse()
{
    return std::make_unique<TarnParameterParse>();
}

}  // namespace Tarn
