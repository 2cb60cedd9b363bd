// The Python message modules that rostopic and rospy load decode the bytes that
// the generated C++ code writes, and write them back unchanged.
#include <gtest/gtest.h>

#include <ros/serialization.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <custom/AvFrameArray.h>
#include <custom/DecoderInfo.h>
#include <custom/ImageLineArray.h>
#include <custom/ImageRectangleArray.h>
#include <custom/KeyObject.h>
#include <custom/LocationStatus.h>
#include <custom/NavigationStatus.h>
#include <custom/ObjectArray.h>
#include <custom/PlotData.h>
#include <custom/RadarDetectArray.h>
#include <custom/RadarTrackArray.h>
#include <custom/RoadInfo.h>
#include <custom/SltSpace.h>
#include <custom/StSpace.h>
#include <custom/TrafficInfo.h>
#include <custom/VehicleStatus.h>
#include <custom/Video.h>
#include <tarn_msgs/ImageFreespace.h>
#include <tarn_msgs/SemanticSegmentation.h>
#include <tarn_msgs/StereoFreespace.h>
#include <tarn_msgs/StereoTrafficLightArray.h>

namespace {

// Reads the manifest "<file>\t<data type>\t<expression of m>" and prints per
// line "<data type>|<module md5>|<re-serialized bytes equal>|<str of the expression>".
const char* kDecoder = R"PY(
import importlib, sys
from io import BytesIO
for line in open(sys.argv[1]):
    path, datatype, expr = line.rstrip('\n').split('\t')
    pkg, name = datatype.split('/')
    cls = getattr(importlib.import_module(pkg + '.msg'), name)
    data = open(path, 'rb').read()
    m = cls().deserialize(data)
    out = BytesIO()
    m.serialize(out)
    print('%s|%s|%s|%s' % (cls._type, cls._md5sum, out.getvalue() == data, eval(expr, {'m': m})))
)PY";

// One round-trip check: a serialized message, plus an expression whose Python str() must equal
// want.
struct Case {
  std::string datatype;
  std::string md5;
  std::vector<uint8_t> bytes;
  std::string expr;
  std::string want;  // Python's str() of the expression
};

template <class M>
Case Make(const M& m, const std::string& expr, const std::string& want) {
  // serializationLength sizes the buffer exactly, so serialize fills it completely.
  std::vector<uint8_t> bytes(ros::serialization::serializationLength(m));
  ros::serialization::OStream out(bytes.data(), bytes.size());
  ros::serialization::serialize(out, m);
  // Type name and md5 come from the generated C++ traits, to be compared with the Python class's
  // _type and _md5sum.
  return {ros::message_traits::datatype<M>(), ros::message_traits::md5sum<M>(), bytes, expr, want};
}

std_msgs::Header Header(const char* frame) {
  // Non-zero seq and stamp, so their fields are really encoded rather than left as zeros.
  std_msgs::Header h;
  h.seq = 3;
  h.stamp.sec = 1700000000;
  h.stamp.nsec = 5;
  h.frame_id = frame;
  return h;
}

std::vector<Case> Cases() {
  std::vector<Case> c;
  custom::Video video;
  video.header = Header("cam");
  video.data = {0, 0, 0, 1, 0x40, 1};
  c.push_back(Make(video, "m.header.frame_id", "cam"));

  custom::AvFrameArray frames;
  frames.AvFrameArray.resize(2);
  frames.AvFrameArray[0].width = 1920;
  frames.AvFrameArray[1].format = 28;
  frames.AvFrameArray[1].linesize = {7680};
  frames.AvFrameArray[1].data.resize(1);
  frames.AvFrameArray[1].data[0].data = {1, 2, 3, 4};
  // uint8[] decodes to bytes in Python 3; list() turns it into integers for a stable printout.
  c.push_back(Make(frames, "list(m.AvFrameArray[1].data[0].data)", "[1, 2, 3, 4]"));
  // Numeric arrays decode to tuples, hence "(7680,)".
  c.push_back(Make(frames, "(m.AvFrameArray[0].width, m.AvFrameArray[1].linesize)", "(1920, (7680,))"));

  custom::DecoderInfo decoder;
  decoder.decoderTopic.data = "/front_camera";
  decoder.resultCode = custom::DecoderInfo::INIT_INTEL_HARDWARE_DECODER_FAILURE;
  decoder.isInquiring = true;
  // The expected "-2" fixes the constant's value as both languages see it.
  c.push_back(Make(decoder, "m.resultCode", "-2"));
  c.push_back(Make(decoder, "m.decoderTopic.data", "/front_camera"));

  custom::VehicleStatus vehicle;
  vehicle.gear = custom::VehicleStatus::GEAR_10;
  vehicle.brake = 0.25;
  c.push_back(Make(vehicle, "m.brake", "0.25"));
  custom::LocationStatus location;
  location.searchedSattelites = 12;
  c.push_back(Make(location, "m.searchedSattelites", "12"));
  custom::KeyObject key;
  key.speedOrientation.w = 1;
  key.verticalDistance = 12.5;
  c.push_back(Make(key, "m.verticalDistance", "12.5"));
  custom::TrafficInfo traffic;
  traffic.trafficLightReservedTime = 0x01020304;
  traffic.speed_limit = 60;
  // Every byte differs, so a byte-order error would show: 0x01020304 is 16909060.
  c.push_back(Make(traffic, "m.trafficLightReservedTime", "16909060"));
  // The expected "60.0" shows this field is a float type, not an integer.
  c.push_back(Make(traffic, "m.speed_limit", "60.0"));
  custom::NavigationStatus nav;
  nav.navStatus = custom::NavigationStatus::NAV_STATUS_AVOID;
  c.push_back(Make(nav, "m.navStatus", "15"));
  custom::RoadInfo road;
  road.laneId = 18446744073709551615ull;
  road.laneSpeedLimit = 120;
  // The largest uint64 checks that all 64 bits survive without a sign.
  c.push_back(Make(road, "m.laneId", "18446744073709551615"));

  custom::StSpace st;
  st.stObjects.resize(2);
  st.stObjects[1].id = "truck-1";
  c.push_back(Make(st, "m.stObjects[1].id", "truck-1"));
  custom::SltSpace slt;
  slt.sltSpeedLimit.resize(1);
  slt.sltSpeedLimit[0].lValue = -1.5;
  c.push_back(Make(slt, "m.sltSpeedLimit[0].lValue", "-1.5"));
  custom::PlotData plot;
  plot.secondCurve.resize(3);
  plot.meanSquareDifference = 0.5;
  c.push_back(Make(plot, "m.meanSquareDifference", "0.5"));

  custom::ObjectArray objects;
  objects.header = Header("base_link");
  objects.objectList.resize(1);
  objects.objectList[0].textDisplay = "walker";
  objects.objectList[0].velocity.covariance[35] = 2;
  objects.objectList[0].intentionPaths.resize(1);
  objects.objectList[0].intentionPaths[0].poses.resize(1);
  objects.objectList[0].intentionPaths[0].poses[0].variance = {{1, 2, 3}};
  c.push_back(Make(objects, "(m.header.frame_id, m.objectList[0].textDisplay)", "('base_link', 'walker')"));
  // Index 35 is the last element of a 36-element covariance; the fixed-size variance prints as a
  // tuple of floats.
  c.push_back(Make(objects, "(m.objectList[0].velocity.covariance[35], m.objectList[0].intentionPaths[0].poses[0].variance)",
                   "(2.0, (1.0, 2.0, 3.0))"));
  custom::ImageRectangleArray rects;
  rects.imageRectangleList.resize(1);
  rects.imageRectangleList[0].rectImage.height = 40;
  c.push_back(Make(rects, "m.imageRectangleList[0].rectImage.height", "40.0"));
  custom::ImageLineArray lines;
  lines.imageLines.resize(2);
  lines.imageLines[1].textDisplay = "dashed";
  c.push_back(Make(lines, "m.imageLines[1].textDisplay", "dashed"));

  custom::RadarDetectArray detects;
  detects.radarState.maxDistance = 300;
  detects.radarState.timmingMode = 2;
  detects.detectList.resize(2);
  // Default-built elements still count: len() must be 2.
  c.push_back(Make(detects, "(m.radarState.timmingMode, m.radarState.maxDistance, len(m.detectList))", "(2, 300, 2)"));
  custom::RadarTrackArray tracks;
  tracks.radarState.maxDistance = 250;
  tracks.trackList.resize(1);
  tracks.trackList[0].trackType = custom::RadarTrack::TRACK_TYPE_NOT_IN_USE;
  c.push_back(Make(tracks, "m.trackList[0].trackType", "9"));

  tarn_msgs::ImageFreespace freespace;
  freespace.width = 2;
  freespace.height = 1;
  freespace.pixelValues = {0, 1};
  c.push_back(Make(freespace, "m.height", "1"));
  tarn_msgs::SemanticSegmentation seg;
  seg.interpolation = 1;
  c.push_back(Make(seg, "m.interpolation", "1"));
  tarn_msgs::StereoFreespace grid;
  grid.info.xResolution = 0.2;
  grid.cellData.resize(2);
  grid.cellData[1].yIndex = 9;
  // "0.2" prints only if xResolution is float64; a float32 value would print as
  // 0.20000000298023224.
  c.push_back(Make(grid, "(m.info.xResolution, m.cellData[1].yIndex)", "(0.2, 9)"));
  tarn_msgs::StereoTrafficLightArray lights;
  lights.trafficLightList.resize(1);
  // ros::Duration decodes to a Python Duration whose secs field is printed.
  lights.trafficLightList[0].lifetime = ros::Duration(4, 0);
  lights.trafficLightList[0].lightList.resize(1);
  c.push_back(Make(lights, "m.trafficLightList[0].lifetime.secs", "4"));
  return c;
}

TEST(PythonMessageModules, DecodeAndReencodeWhatCppWrote) {
  const char* workdir = std::getenv("TARN_TEST_WORKDIR");
  // The test needs a writable directory given through this variable.
  ASSERT_NE(workdir, nullptr);
  const std::string dir = workdir;
  const auto cases = Cases();
  {
    // The inner scope closes every stream, so the script, manifest and data files are flushed
    // before Python reads them.
    std::ofstream(dir + "/decode.py") << kDecoder;
    std::ofstream manifest(dir + "/manifest.txt");
    for (size_t i = 0; i < cases.size(); ++i) {
      const std::string file = dir + "/msg" + std::to_string(i) + ".bin";
      std::ofstream(file, std::ios::binary)
          .write(reinterpret_cast<const char*>(cases[i].bytes.data()), cases[i].bytes.size());
      // Tab-separated, matching the split in the Python script; each case gets its own data file.
      manifest << file << '\t' << cases[i].datatype << '\t' << cases[i].expr << '\n';
    }
  }
  // stderr is merged into stdout, so a Python traceback reaches the failure message.
  const std::string cmd = "/usr/bin/python3 " + dir + "/decode.py " + dir + "/manifest.txt 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::vector<std::string> lines;
  char buf[4096];
  while (fgets(buf, sizeof(buf), p)) {
    std::string line = buf;
    if (!line.empty() && line.back() == '\n') line.pop_back();
    lines.push_back(line);
  }
  // A non-zero exit shows the last line printed, which is usually the exception.
  ASSERT_EQ(pclose(p), 0) << (lines.empty() ? "" : lines.back());
  // The script prints exactly one line per manifest entry.
  ASSERT_EQ(lines.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].datatype + " " + cases[i].expr);
    std::vector<std::string> parts;
    size_t start = 0;
    // Only the first three bars split the line, so a '|' inside the printed expression stays in
    // parts[3].
    for (int k = 0; k < 3; ++k) {
      const size_t bar = lines[i].find('|', start);
      ASSERT_NE(bar, std::string::npos) << lines[i];
      parts.push_back(lines[i].substr(start, bar - start));
      start = bar + 1;
    }
    parts.push_back(lines[i].substr(start));
    EXPECT_EQ(parts[0], cases[i].datatype);
    EXPECT_EQ(parts[1], cases[i].md5);  // tarn_msgs: the pinned sums in Python too
    // Python's str() of True: the re-serialized bytes matched the bytes C++ wrote.
    EXPECT_EQ(parts[2], "True");
    EXPECT_EQ(parts[3], cases[i].want);
  }
}

}  // namespace
