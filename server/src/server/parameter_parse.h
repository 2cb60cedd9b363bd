#ifndef TARN_SERVER_PARAMETER_PARSE_H
#define TARN_SERVER_PARAMETER_PARSE_H

#include <getopt.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Tarn {

// Command-line parser: a generic scan loop over getopt_long in the base, the option tables,
// handlers and final check of one program in the derived class.
class ParameterParse {
public:
    // Handler of one option: (argc, addressGiven, portGiven) -> 0 go on, -1 stop with success.
    using Handler = std::function<int(int, bool&, bool&)>;

    virtual ~ParameterParse() = default;

    // 0: go on with start-up; -1: stop with success (version or usage printed); -2: invalid.
    virtual int Parse(int argc, char** argv, const std::string& programName);
    virtual int CheckParams(bool addressGiven, bool portGiven) = 0;
    virtual std::vector<std::string> GetUsage() = 0;
    virtual std::map<char, std::vector<int>> GetParamNumbers() = 0;
    virtual std::map<char, Handler> GetInputParamProcess() = 0;
    virtual std::pair<std::string, const struct option*> GetOptions() = 0;

    void PrintUsage();
    int CheckParamNumber(int argc, const std::vector<int>& allowed, const std::string& programName);
};

class TarnParameterParse : public ParameterParse {
public:
    TarnParameterParse();
    ~TarnParameterParse() override = default;

    int CheckParams(bool addressGiven, bool portGiven) override;
    std::vector<std::string> GetUsage() override;
    std::map<char, std::vector<int>> GetParamNumbers() override;
    std::map<char, Handler> GetInputParamProcess() override;
    std::pair<std::string, const struct option*> GetOptions() override;

    const std::string& GetAddress() const { return address_; }
    uint32_t GetPort() const { return port_; }
    bool IsRangeVerificationOn() const { return rangeVerification_; }

private:
    std::string address_;
    uint32_t port_ = 0;
    bool rangeVerification_ = true;
    struct option longOptions_[6];
};

std::unique_ptr<TarnParameterParse> CreateParameterParse();

}  // namespace Tarn

#endif
