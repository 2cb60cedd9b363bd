#include <ros/ros.h>

#include <exception>
#include <memory>
#include <new>
#include <string>

#include "common/logger.h"
#include "common/file_handler.h"
#include "common/utils.h"
#include "converter/converter_factory.h"
#include "converter/data_validation.h"
#include "server/log_texts.h"
#include "server/parameter_parse.h"
#include "server/tcp_server.h"

namespace {

int Run(int argc, char** argv)
{
    std::unique_ptr<Tarn::TarnParameterParse> parser = Tarn::CreateParameterParse();
    const int parsed = parser->Parse(argc, argv, "Tarn");
    if (parsed == -1) {
        return 0;
    }
    if (parsed == -2) {
        parser->PrintUsage();
        return -1;
    }
    Tarn::LogDataValidationSetting(parser->IsRangeVerificationOn());

    ros::init(argc, argv, "tarn_server");
    ros::NodeHandle nodeHandle;
    nodeHandle.setParam("tarnPath", Tarn::FileHander::GetExecutablePath() + "/../");

    // The data types the server knows, before the listening thread looks them up.
    Tarn::RegisterDataTypes();
    Tarn::TcpServer server;
    // A listening thread that cannot serve any more ends the process, with an error status.
    server.SetFailureHandler([] { ros::requestShutdown(); });
    if (server.Start(parser->GetAddress(), static_cast<uint16_t>(parser->GetPort()),
                     parser->IsRangeVerificationOn()) == -1) {
        return -1;
    }
    ros::spin();
    server.Stop();
    return server.HasFailed() ? -1 : 0;
}

}  // namespace

int main(int argc, char** argv)
{
    std::set_new_handler(Tarn::HandleMemoryException);
    try {
        return Run(argc, argv);
    } catch (const std::exception& e) {
        Tarn::Logger::GetInstance().WriteLog("TARN", Tarn::Error,
            std::string(Tarn::EXCEPTION_TEXT) + " The exception information is as follows: " + e.what());
    } catch (...) {
        Tarn::Logger::GetInstance().WriteLog("TARN", Tarn::Error, Tarn::EXCEPTION_TEXT);
    }
    // A failure must not look like a clean stop to whoever started the server.
    return -1;
}
