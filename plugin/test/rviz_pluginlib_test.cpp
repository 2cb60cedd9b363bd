// rviz finds the tarnview package's plug-in description through pluginlib, resolves
// libtarnview the way pluginlib does, and every class the library registers is
// declared there and can be created by rviz.
#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <class_loader/class_loader.hpp>
#include <pluginlib/class_loader.hpp>
#include <resource_retriever/retriever.h>
#include <ros/package.h>
#include <ros/service.h>
#include <rviz/config.h>
#include <rviz/display.h>
#include <rviz/failed_display.h>
#include <rviz/panel.h>
#include <rviz/tool.h>
#include <rviz/tool_manager.h>
#include <rviz/visualization_manager.h>

#include "support/rviz_program.h"
#include "support/rviz_test_host.h"

namespace {

const char* const kFfmpegWrappers[] = {
    "ExternAvParserInit", "ExternAvParserParse2", "ExternAvParserClose", "ExternAvcodecFindDecoder",
    "ExternAvCodecFindDecoderByName", "ExternAvcodecGetHwConfig", "ExternAvcodecAllocContext3",
    "ExternAvcodecOpen2", "ExternAvcodecFreeContext", "ExternAvcodecSendPacket", "ExternAvcodecReceiveFrame",
    "ExternAvcodecFindEncoder", "ExternAvcodecFindEncoderByName", "ExternAvcodecParametersFromContext",
    "ExternAvcodecSendFrame", "ExternAvcodecReceivePacket", "ExternAvPacketAlloc", "ExternAvPacketFree",
    "ExternAvPacketUnref", "ExternAvPacketRescaleTs", "ExternAvFrameAlloc", "ExternAvFrameFree",
    "ExternAvFrameGetBuffer", "ExternAvFrameUnref", "ExternAvFrameCopy", "ExternAvFrameMoveRef",
    "ExternAvBufferRef", "ExternAvBufferUnref", "ExternAvHwdeviceCtxCreate", "ExternAvHwframeCtxAlloc",
    "ExternAvHwframeCtxInit", "ExternAvHwframeGetBuffer", "ExternAvHwframeTransferData",
    "ExternAvHwframeTransferGetFormats", "ExternAvDictSet", "ExternAvLogSetLevel", "ExternAvStrdup",
    "ExternAvOptSetIntList", "ExternSwsGetContext", "ExternSwsGetCachedContext", "ExternSwsScale",
    "ExternSwsFreeContext",
    "ExternAvformatAllocOutputContext2", "ExternAvformatNewStream", "ExternAvioOpen", "ExternAvformatWriteHeader",
    "ExternAvInterleavedWriteFrame", "ExternAvWriteTrailer", "ExternAvioClosep", "ExternAvformatFreeContext",
    "ExternAvfilterGetByName", "ExternAvfilterGraphAlloc", "ExternAvfilterGraphCreateFilter",
    "ExternAvfilterInoutAlloc", "ExternAvfilterInoutFree", "ExternAvfilterGraphParsePtr",
    "ExternAvfilterGraphConfig", "ExternAvBuffersrcAddFrameFlags", "ExternAvBuffersinkGetFrame",
    "ExternAvfilterGraphFree",
};

std::string PackagePath()
{
    return ros::package::getPath("tarnview");
}

// libtarnview as pluginlib's catkin rule finds it: <prefix>/lib/libtarnview.so for the
// prefixes of CMAKE_PREFIX_PATH, the first that exists.
std::string ResolveLibrary()
{
    const char* prefixes = std::getenv("CMAKE_PREFIX_PATH");
    std::stringstream list(prefixes != nullptr ? prefixes : "");
    std::string prefix;
    while (std::getline(list, prefix, ':')) {
        const std::string candidate = prefix + "/lib/libtarnview.so";
        if (access(candidate.c_str(), R_OK) == 0) {
            return candidate;
        }
    }
    return std::string();
}

// The classes of the tarnview package that pluginlib knows for one rviz base class.
template <class Base>
std::vector<std::string> TarnviewClasses(pluginlib::ClassLoader<Base>& loader)
{
    std::vector<std::string> classes;
    for (const std::string& name : loader.getDeclaredClasses()) {
        if (loader.getClassPackage(name) == "tarnview") {
            classes.push_back(name);
        }
    }
    return classes;
}

// pluginlib creates every declared class, and each can be deleted again as it was made:
// rviz's own paths initialise a display first, but a host that deletes early, or an
// initialisation that failed, deletes one that never was. Returns the names created.
template <class Base>
std::vector<std::string> ExpectPluginlibCreatesAndDeletesDeclaredClasses(const char* baseName)
{
    pluginlib::ClassLoader<Base> loader("rviz", baseName);
    std::vector<std::string> created;
    for (const std::string& name : TarnviewClasses(loader)) {
        SCOPED_TRACE(name);
        Base* instance = nullptr;
        EXPECT_NO_THROW(instance = loader.createUnmanagedInstance(name));
        if (instance != nullptr) {
            delete instance;
            created.push_back(name);
        }
    }
    return created;
}

template <class Base>
void ExpectDescriptionFoundAndClassesMatch(const char* baseName, class_loader::ClassLoader& library)
{
    pluginlib::ClassLoader<Base> loader("rviz", baseName);
    const std::string description = PackagePath() + "/plugin_description.xml";
    const std::vector<std::string> xmlPaths = loader.getPluginXmlPaths();
    EXPECT_NE(std::find(xmlPaths.begin(), xmlPaths.end(), description), xmlPaths.end())
        << baseName << ": rviz's pluginlib does not see " << description;

    // Declared in the description <-> registered in the library, by C++ type.
    std::set<std::string> declaredTypes;
    for (const std::string& name : TarnviewClasses(loader)) {
        declaredTypes.insert(loader.getClassType(name));
        const std::string libraryPath = loader.getClassLibraryPath(name);
        EXPECT_NE(libraryPath.find("libtarnview"), std::string::npos) << name << " -> " << libraryPath;
    }
    // Only this package's classes: class_loader also counts the classes of plugin
    // libraries that libtarnview links (rviz's default plug-in library, for its marker
    // classes) when they are loaded with it.
    std::set<std::string> registeredTypes;
    for (const std::string& type : library.getAvailableClasses<Base>()) {
        if (type.rfind("tarnview::", 0) == 0) {
            registeredTypes.insert(type);
        }
    }
    EXPECT_EQ(declaredTypes, registeredTypes) << baseName;
}

TEST(RvizPluginlib, FindsTheDescriptionAndLoadsTheLibrary)
{
    tarnview_test::EnsureRosAndQt();
    const std::string package = PackagePath();
    ASSERT_FALSE(package.empty()) << "ROS does not know the package tarnview";
    EXPECT_EQ(access((package + "/package.xml").c_str(), R_OK), 0);

    const std::string library = ResolveLibrary();
    ASSERT_FALSE(library.empty()) << "libtarnview.so is under no CMAKE_PREFIX_PATH/lib";

    // The library opened by a plain class_loader, in a child process: this program links
    // libtarnview itself, and once a plain loader has opened and closed it, class_loader
    // keeps its classes from every later loader of the process (rviz's included).
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        class_loader::ClassLoader loader(library);
        EXPECT_TRUE(loader.isLibraryLoaded());
        // Every FFmpeg wrapper is exported with its plain C name.
        void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_NOLOAD);
        EXPECT_NE(handle, nullptr) << dlerror();
        for (const char* name : kFfmpegWrappers) {
            EXPECT_NE(handle != nullptr ? dlsym(handle, name) : nullptr, nullptr) << name;
        }
        if (handle != nullptr) {
            dlclose(handle);
        }
        ExpectDescriptionFoundAndClassesMatch<rviz::Display>("rviz::Display", loader);
        ExpectDescriptionFoundAndClassesMatch<rviz::Panel>("rviz::Panel", loader);
        ExpectDescriptionFoundAndClassesMatch<rviz::Tool>("rviz::Tool", loader);
        std::fflush(stdout);
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child's failures are printed above";

    // rviz itself first (its view controller comes through pluginlib too). The displays
    // made below are never initialised: every one, the message-filter displays included,
    // is deleted as it came from the class loader.
    tarnview_test::RvizTestHost::Get();
    const std::vector<std::string> displays = ExpectPluginlibCreatesAndDeletesDeclaredClasses<rviz::Display>(
        "rviz::Display");
    const std::set<std::string> expected = {
        "tarnview::QbxVisionDisplay",   "tarnview::ObjectArrayDisplay", "tarnview::StereoFreespaceDisplay",
        "tarnview::VehicleModels",      "tarnview::StereoTrafficLight", "tarnview::RadarDetectDisplay",
        "tarnview::RadarTrackDisplay"};
    EXPECT_EQ(std::set<std::string>(displays.begin(), displays.end()), expected);
    ExpectPluginlibCreatesAndDeletesDeclaredClasses<rviz::Panel>("rviz::Panel");
    ExpectPluginlibCreatesAndDeletesDeclaredClasses<rviz::Tool>("rviz::Tool");
}

TEST(RvizPluginlib, RvizCreatesEveryDeclaredDisplayAndTool)
{
    auto& host = tarnview_test::RvizTestHost::Get();
    host.Reset();
    pluginlib::ClassLoader<rviz::Display> displays("rviz", "rviz::Display");
    for (const std::string& name : TarnviewClasses(displays)) {
        rviz::Display* display = host.Manager()->createDisplay(QString::fromStdString(name), "d", true);
        ASSERT_NE(display, nullptr) << name;
        EXPECT_EQ(dynamic_cast<rviz::FailedDisplay*>(display), nullptr) << name;
    }
    pluginlib::ClassLoader<rviz::Tool> tools("rviz", "rviz::Tool");
    for (const std::string& name : TarnviewClasses(tools)) {
        EXPECT_NE(host.Tools()->addTool(QString::fromStdString(name)), nullptr) << name;
    }
    host.ProcessEvents(300);
}

// The decoder switch as rviz's tool manager loads it from a saved configuration: declared,
// named, its icon compiled in and its "Decoder Selection" taken and saved again.
TEST(RvizPluginlib, ToolManagerLoadsTheDecoderSwitch)
{
    auto& host = tarnview_test::RvizTestHost::Get();
    host.Reset();
    pluginlib::ClassLoader<rviz::Tool> tools("rviz", "rviz::Tool");
    const std::vector<std::string> declared = TarnviewClasses(tools);
    EXPECT_NE(std::find(declared.begin(), declared.end(), "tarnview::DecoderSwitch"), declared.end());
    rviz::Config config;
    config.listAppendNew().mapSetValue("Class", "rviz/Interact");
    rviz::Config entry = config.listAppendNew();
    entry.mapSetValue("Class", "tarnview::DecoderSwitch");
    entry.mapSetValue("Decoder Selection", 1);
    host.Tools()->load(config);
    ASSERT_EQ(host.Tools()->numTools(), 2);
    rviz::Tool* tool = host.Tools()->getTool(1);
    EXPECT_EQ(tool->getClassId(), "tarnview::DecoderSwitch");
    EXPECT_EQ(tool->getName(), "Decoder Switch");
    EXPECT_FALSE(tool->getIcon().pixmap(16, 16).isNull());
    EXPECT_EQ(host.Tools()->getCurrentTool()->getName(), "Interact");  // loading does not start a switch
    rviz::Config saved;
    host.Tools()->save(saved);
    int value = -1;
    EXPECT_TRUE(saved.listChildAt(1).mapGetInt("Decoder Selection", &value));
    EXPECT_EQ(value, 1);
    host.Reset();
}

// The plot panel is declared for rviz's panel list, with its class icon.
TEST(RvizPluginlib, DeclaresThePlotPanelWithItsIcon)
{
    tarnview_test::EnsureRosAndQt();
    pluginlib::ClassLoader<rviz::Panel> panels("rviz", "rviz::Panel");
    const std::vector<std::string> declared = TarnviewClasses(panels);
    EXPECT_NE(std::find(declared.begin(), declared.end(), "tarnview::Plot"), declared.end());
    EXPECT_EQ(access((PackagePath() + "/icons/classes/Plot.png").c_str(), R_OK), 0);
}

// Starts the rviz program of the devel environment on the harness's display with the
// given configuration, lets it load and draw, stops it and returns everything it logged.
// `exitedEarly` tells whether it ended by itself.
std::string RunRvizProgram(const std::string& configText, const std::string& tag, bool& exitedEarly)
{
    const std::string config = tarnview_test::OutputPath(QString::fromStdString(tag + ".rviz")).toStdString();
    const std::string log = tarnview_test::OutputPath(QString::fromStdString(tag + ".log")).toStdString();
    std::ofstream(config) << configText;
    const pid_t child = tarnview_test::StartRviz(config, "rviz_" + tag, log);
    if (child < 0) {
        return "fork failed";
    }
    // A few seconds after rviz is up cover the first frames. (Its log is block-buffered in
    // a file, so it is read after the program ends.)
    int status = 0;
    const auto sleep = [] { std::this_thread::sleep_for(std::chrono::milliseconds(250)); };
    if (tarnview_test::WaitForRviz(child, "rviz_" + tag, sleep, status, exitedEarly)) {
        std::this_thread::sleep_for(std::chrono::seconds(3));
    }
    if (!exitedEarly) {
        tarnview_test::StopRviz(child, status);
    }
    return tarnview_test::ReadTextFile(log);
}

std::string RvizConfig(const std::vector<std::string>& panels, const std::vector<std::string>& displays,
                       const std::vector<std::string>& tools)
{
    std::ostringstream file;
    file << "Panels:\n  - Class: rviz/Displays\n    Name: Displays\n";
    for (const std::string& name : panels) {
        file << "  - Class: " << name << "\n    Name: " << name << "\n";
    }
    file << "Visualization Manager:\n  Class: \"\"\n  Displays:\n"
         << "    - Class: rviz/Grid\n      Enabled: true\n      Name: Grid\n";
    for (const std::string& name : displays) {
        file << "    - Class: " << name << "\n      Enabled: true\n      Name: " << name << "\n";
    }
    file << "  Global Options:\n    Fixed Frame: map\n  Tools:\n    - Class: rviz/Interact\n";
    for (const std::string& name : tools) {
        file << "    - Class: " << name << "\n";
    }
    file << "Window Geometry:\n  Height: 600\n  Width: 800\n";
    return file.str();
}

// The rviz program itself, started in the devel environment with every tarnview class
// in its configuration, runs without a pluginlib or tarnview error in its log.
TEST(RvizPluginlib, RvizProgramLogsNoErrorForTarnview)
{
    tarnview_test::EnsureRosAndQt();
    pluginlib::ClassLoader<rviz::Display> displays("rviz", "rviz::Display");
    pluginlib::ClassLoader<rviz::Panel> panels("rviz", "rviz::Panel");
    pluginlib::ClassLoader<rviz::Tool> tools("rviz", "rviz::Tool");

    bool exited = false;
    const std::string log = RunRvizProgram(
        RvizConfig(TarnviewClasses(panels), TarnviewClasses(displays), TarnviewClasses(tools)), "all", exited);
    EXPECT_FALSE(exited) << "rviz ended early:\n" << log;
    EXPECT_NE(log.find("OpenGl version: "), std::string::npos) << log;
    for (const std::string& line : tarnview_test::PluginErrors(log)) {
        ADD_FAILURE() << line;
    }

    // The same check sees a class that no description declares.
    const std::string bad =
        RunRvizProgram(RvizConfig({}, {"tarnview/NoSuchDisplay"}, {"tarnview/NoSuchTool"}), "undeclared", exited);
    const std::vector<std::string> errors = tarnview_test::PluginErrors(bad);
    EXPECT_EQ(errors.size(), 2u) << bad;
}

// "package://tarnview/..." names the files of the package, as rviz resolves them.
TEST(RvizPluginlib, PackageUrlsResolve)
{
    tarnview_test::EnsureRosAndQt();
    resource_retriever::Retriever retriever;
    resource_retriever::MemoryResource resource;
    ASSERT_NO_THROW(resource = retriever.get("package://tarnview/plugin_description.xml"));
    std::ifstream in(PackagePath() + "/plugin_description.xml", std::ios::binary);
    const std::string expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(resource.size, expected.size());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(resource.data.get()), resource.size), expected);
}

}  // namespace
