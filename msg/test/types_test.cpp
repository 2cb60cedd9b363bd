// Data types, MD5 sums, definition texts and byte forms of the generated
// message code of the packages custom and tarn_msgs.
#include <gtest/gtest.h>

#include <ros/message_traits.h>
#include <ros/serialization.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <custom/AvFrame.h>
#include <custom/AvFrameArray.h>
#include <custom/DecoderInfo.h>
#include <custom/ImageLine.h>
#include <custom/ImageLineArray.h>
#include <custom/ImageRectangle.h>
#include <custom/ImageRectangleArray.h>
#include <custom/KeyObject.h>
#include <custom/LocationStatus.h>
#include <custom/NavigationStatus.h>
#include <custom/Object.h>
#include <custom/ObjectArray.h>
#include <custom/PathWithVariance.h>
#include <custom/PlotData.h>
#include <custom/PlotPoint.h>
#include <custom/Point2D.h>
#include <custom/Pose2DWithVariance.h>
#include <custom/RadarDetect.h>
#include <custom/RadarDetectArray.h>
#include <custom/RadarState.h>
#include <custom/RadarTrack.h>
#include <custom/RadarTrackArray.h>
#include <custom/Rectangle.h>
#include <custom/RoadInfo.h>
#include <custom/SltPoint.h>
#include <custom/SltSpace.h>
#include <custom/StPoint.h>
#include <custom/StSpace.h>
#include <custom/TrafficInfo.h>
#include <custom/VehicleStatus.h>
#include <custom/Video.h>
#include <tarn_msgs/ImageFreespace.h>
#include <tarn_msgs/Light.h>
#include <tarn_msgs/SemanticSegmentation.h>
#include <tarn_msgs/StereoFreespace.h>
#include <tarn_msgs/StereoFreespaceCell.h>
#include <tarn_msgs/StereoFreespaceInfo.h>
#include <tarn_msgs/StereoTrafficLight.h>
#include <tarn_msgs/StereoTrafficLightArray.h>

namespace {

using ros::serialization::serializationLength;

// Holds the expected and the actual values for one message type. All values are computed in Row,
// so the test loop only compares strings and numbers.
struct TypeRow {
  std::string wantDatatype;
  // When this is empty, the sum is not pinned, but it is still checked against the static halves.
  std::string wantMd5;  // empty for element types
  std::string datatype;
  std::string md5;
  // The two 64-bit static halves of the MD5 traits, printed as 32 hex digits.
  std::string md5FromStaticValues;
  // Byte size of a default-constructed message.
  uint32_t wantEmptySize;
  uint32_t emptySize;
  int64_t wantOneSize;  // -1: no sized example
  // Stays -1 when no builder is given, matching wantOneSize, and the test skips the comparison.
  int64_t oneSize;
};

// Builds one row. The data type and sum come from the message traits, the empty size from a
// default-constructed M, and the sized example from makeOne when it is given.
template <class M>
TypeRow Row(const char* datatype, const char* md5, uint32_t emptySize,
            std::function<M()> makeOne = nullptr, int64_t oneSize = -1) {
  using MD5 = ros::message_traits::MD5Sum<M>;
  // 32 hex digits plus the terminating NUL.
  char staticHex[33];
  // Each half is padded to 16 digits so that leading zero nibbles are kept, which makes the result
  // comparable with the 32-character text sum.
  std::snprintf(staticHex, sizeof(staticHex), "%016" PRIx64 "%016" PRIx64,
                static_cast<uint64_t>(MD5::static_value1), static_cast<uint64_t>(MD5::static_value2));
  TypeRow r{datatype, md5, ros::message_traits::datatype<M>(), ros::message_traits::md5sum<M>(),
            staticHex, emptySize, serializationLength(M()), oneSize, -1};
  if (makeOne) r.oneSize = serializationLength(makeOne());
  return r;
}

// The expected sizes follow from the packed wire form. An empty std_msgs/Header takes 16 bytes
// (seq 4, stamp 8, frame_id length 4). Each string or variable array adds a 4-byte count plus its
// contents, and each fixed field adds its width.
std::vector<TypeRow> AllTypes() {
  // A 46-character string that, with a trailing zero, gives the 47 data bytes of the Video
  // example.
  const std::string reset = "TcpConnectionIsBrokenResetCurrentCameraDecoder";
  return {
      Row<custom::Video>("custom/Video", "8903b686ebe5db3477e83c6d0bb149f8", 20,
                         [&] {
                           custom::Video v;
                           v.header.frame_id = "cam";
                           v.data.assign(reset.begin(), reset.end());
                           v.data.push_back(0);  // 47 bytes: ordinary stream data
                           return v;
                         },
                         20 + 3 + 47),
      Row<custom::AvFrame>("custom/AvFrame", "9eee997aeefc319170995648ab57c63b", 36,
                           [] {
                             custom::AvFrame f;
                             f.linesize = {4, 2};
                             f.data.resize(2);
                             f.data[0].data.resize(8);
                             f.data[1].data.resize(2);
                             return f;
                           },
                           36 + 2 * 4 + (12 + 8) + (12 + 2)),
      Row<custom::AvFrameArray>("custom/AvFrameArray", "6ff5340eb8ab6641ab1eb580274e69fc", 20,
                                [] {
                                  custom::AvFrameArray a;
                                  a.AvFrameArray.resize(2);
                                  a.AvFrameArray[0].header.frame_id = "cam";
                                  return a;
                                },
                                20 + (36 + 3) + 36),
      Row<custom::DecoderInfo>("custom/DecoderInfo", "37208ea0e539444694b3de62eda1b868", 18,
                               [] {
                                 custom::DecoderInfo d;
                                 d.decoderTopic.data = "/camera";
                                 return d;
                               },
                               18 + 7),
      Row<custom::VehicleStatus>("custom/VehicleStatus", "cd72044da5d3922a6382bcc931b7fa87", 67),
      Row<custom::LocationStatus>("custom/LocationStatus", "6027c23e30fe4cb75f42ba2bd4480f27", 19),
      Row<custom::KeyObject>("custom/KeyObject", "c8a8fd2e4fae6fed5441e0d62bbc2b33", 77),
      Row<custom::TrafficInfo>("custom/TrafficInfo", "26af0a6ec4402e271bf0fbb40e8c7001", 40),
      Row<custom::NavigationStatus>("custom/NavigationStatus", "1efd3477fc860c1b21b9cd2574a233fc", 18),
      Row<custom::RoadInfo>("custom/RoadInfo", "dadbb6de10a189412ce41dbdb52dec0f", 78,
                            [] {
                              custom::RoadInfo r;
                              r.header.frame_id = "map";
                              return r;
                            },
                            78 + 3),
      Row<custom::StSpace>("custom/StSpace", "55b796d1c3d0e683072ba9a807476714", 16,
                           [] {
                             custom::StSpace s;
                             s.stObjects.resize(1);
                             s.firstStTrack.resize(1);
                             s.firstStTrack[0].id = "obstacle";
                             return s;
                           },
                           16 + 24 + (24 + 8)),
      Row<custom::StPoint>("custom/StPoint", "", 24),
      Row<custom::SltSpace>("custom/SltSpace", "04dce9c9500f291295c11d902da9b5a0", 12,
                            [] {
                              custom::SltSpace s;
                              s.sltObjects.resize(2);
                              s.sltObjects[1].id = "7";
                              return s;
                            },
                            12 + 32 + 33),
      Row<custom::SltPoint>("custom/SltPoint", "", 32),
      Row<custom::PlotData>("custom/PlotData", "2b768f8afe97cb943152004279639bf4", 16,
                            [] {
                              custom::PlotData p;
                              p.firstCurve.resize(3);
                              p.secondCurve.resize(1);
                              return p;
                            },
                            16 + 4 * 16),
      Row<custom::PlotPoint>("custom/PlotPoint", "", 16),
      Row<custom::ObjectArray>("custom/ObjectArray", "27b138f31833a825d2e198eafec509a8", 20,
                               [] {
                                 custom::ObjectArray a;
                                 a.objectList.resize(1);
                                 return a;
                               },
                               20 + 609),
      Row<custom::Object>("custom/Object", "", 609,
                          [] {
                            custom::Object o;
                            o.header.frame_id = "obj";
                            o.textDisplay = "car";
                            o.boxPolygon.points.resize(1);
                            o.boxImagePolygon.resize(2);
                            o.intentionPaths.resize(2);  // one path without poses, one with two
                            o.intentionPaths[1].poses.resize(2);
                            return o;
                          },
                          609 + 3 + 3 + 12 + 2 * 16 + 4 + (4 + 2 * 48)),
      Row<custom::Rectangle>("custom/Rectangle", "", 32),
      Row<custom::Point2D>("custom/Point2D", "", 16),
      Row<custom::PathWithVariance>("custom/PathWithVariance", "", 4,
                                    [] {
                                      custom::PathWithVariance p;
                                      p.poses.resize(3);
                                      return p;
                                    },
                                    4 + 3 * 48),
      Row<custom::Pose2DWithVariance>("custom/Pose2DWithVariance", "", 48),
      Row<custom::ImageRectangleArray>("custom/ImageRectangleArray", "0532f706473197e274c8271711931c65", 20,
                                       [] {
                                         custom::ImageRectangleArray a;
                                         a.imageRectangleList.resize(1);
                                         return a;
                                       },
                                       20 + 73),
      Row<custom::ImageRectangle>("custom/ImageRectangle", "", 73,
                                  [] {
                                    custom::ImageRectangle r;
                                    r.textDisplay = "red";
                                    return r;
                                  },
                                  73 + 3),
      Row<custom::ImageLineArray>("custom/ImageLineArray", "55c69ba3348556c7884184e2f735436c", 20,
                                  [] {
                                    custom::ImageLineArray a;
                                    a.imageLines.resize(1);
                                    return a;
                                  },
                                  20 + 105),
      Row<custom::ImageLine>("custom/ImageLine", "", 105),
      Row<custom::RadarDetectArray>("custom/RadarDetectArray", "3df9c95584fd2cd98e06b68a15ada631", 53,
                                    [] {
                                      custom::RadarDetectArray a;
                                      a.detectList.resize(2);
                                      return a;
                                    },
                                    53 + 2 * 76),
      Row<custom::RadarTrackArray>("custom/RadarTrackArray", "1fba085dd238b075a556c27ce75cb622", 53,
                                   [] {
                                     custom::RadarTrackArray a;
                                     a.trackList.resize(2);
                                     return a;
                                   },
                                   53 + 2 * 170),
      Row<custom::RadarState>("custom/RadarState", "", 32),
      Row<custom::RadarDetect>("custom/RadarDetect", "", 76),
      Row<custom::RadarTrack>("custom/RadarTrack", "", 170),
      Row<tarn_msgs::ImageFreespace>("tarn_msgs/ImageFreespace", "0251e815489ce108cdc75120e38136d2", 28,
                                     [] {
                                       tarn_msgs::ImageFreespace f;
                                       f.pixelValues.resize(6);
                                       return f;
                                     },
                                     28 + 6),
      Row<tarn_msgs::SemanticSegmentation>("tarn_msgs/SemanticSegmentation", "a13d3c64672d7e36aa2bc492828cd6fa", 29,
                                           [] {
                                             tarn_msgs::SemanticSegmentation s;
                                             s.classification.resize(6);
                                             return s;
                                           },
                                           29 + 6),
      Row<tarn_msgs::StereoFreespace>("tarn_msgs/StereoFreespace", "19308269f1701845e5fb79d528ab9108", 68,
                                      [] {
                                        tarn_msgs::StereoFreespace f;
                                        f.cellData.resize(3);
                                        return f;
                                      },
                                      68 + 3 * 13),
      Row<tarn_msgs::StereoFreespaceInfo>("tarn_msgs/StereoFreespaceInfo", "", 48),
      Row<tarn_msgs::StereoFreespaceCell>("tarn_msgs/StereoFreespaceCell", "", 13),
      Row<tarn_msgs::StereoTrafficLightArray>("tarn_msgs/StereoTrafficLightArray", "7db0c97a1ccefa8361f413a685df9726", 20,
                                              [] {
                                                tarn_msgs::StereoTrafficLightArray a;
                                                a.trafficLightList.resize(2);
                                                a.trafficLightList[1].lightList.resize(2);
                                                return a;
                                              },
                                              20 + 77 + (77 + 2 * 3)),
      Row<tarn_msgs::StereoTrafficLight>("tarn_msgs/StereoTrafficLight", "", 77),
      Row<tarn_msgs::Light>("tarn_msgs/Light", "", 3),
  };
}

TEST(MessageTypes, DataTypeMd5AndSizeOfEveryType) {
  const auto rows = AllTypes();
  // The row count keeps a type from silently dropping out of the table.
  EXPECT_EQ(rows.size(), 39u);  // 31 types of custom, 8 of tarn_msgs
  for (const auto& r : rows) {
    SCOPED_TRACE(r.wantDatatype);
    EXPECT_EQ(r.datatype, r.wantDatatype);
    // Only the top-level types carry a pinned sum; element types skip this check.
    if (!r.wantMd5.empty()) {
      EXPECT_EQ(r.md5, r.wantMd5);
    }
    // The 64-bit halves that roscpp may compare must agree with the text form.
    EXPECT_EQ(r.md5FromStaticValues, r.md5);
    EXPECT_EQ(r.emptySize, r.wantEmptySize);
    if (r.wantOneSize >= 0) {
      EXPECT_EQ(r.oneSize, r.wantOneSize);
    }
  }
}

// The buffer is sized by serializationLength, so the stream writes exactly to its end.
template <class M>
std::vector<uint8_t> Serialize(const M& m) {
  std::vector<uint8_t> buf(serializationLength(m));
  ros::serialization::OStream out(buf.data(), buf.size());
  ros::serialization::serialize(out, m);
  return buf;
}

// Assembles a little-endian uint32 from four bytes. The top byte is widened to uint32_t before its
// 24-bit shift so that a value of 0x80 or more is not shifted into the sign bit of an int.
uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t(b[at + 3]) << 24);
}

// Fields without alignment gaps, little-endian, in the order of the definition.
TEST(MessageTypes, PackedByteLayout) {
  // seq 4, stamp 8 and a 4-byte length for the empty frame_id, so the message's own fields start
  // at offset 16.
  constexpr size_t kHeader = 16;  // seq, stamp, empty frame id
  {
    custom::TrafficInfo t;
    // Distinct byte values in neighbouring fields make any padding or reordering shift them to the
    // wrong offsets.
    t.trafficLightState = 0xAA;
    t.trafficLightReservedTime = 0x04030201u;
    t.trafficLightLaneId = 0xBB;
    t.trafficSign = 32;
    auto b = Serialize(t);
    // Matches the empty size pinned for TrafficInfo in AllTypes.
    ASSERT_EQ(b.size(), 40u);
    EXPECT_EQ(b[kHeader], 0xAA);
    EXPECT_EQ(Le32(b, kHeader + 1), 0x04030201u);  // unaligned, bytes 1 to 4 after the header
    // 13 = 1 byte of state + 4 bytes of time + the 8 bytes between the time and the lane id.
    EXPECT_EQ(b[kHeader + 13], 0xBB);
    // The sign is the last byte, so it is also the last field in the definition.
    EXPECT_EQ(b.back(), 32);
  }
  {
    custom::RadarState s;
    s.voltageError = 7;
    s.maxDistance = 0x1234;
    s.sortIndex = 10;
    s.hwError = 31;
    auto b = Serialize(s);
    ASSERT_EQ(b.size(), 32u);
    // The bytes 0x34 then 0x12 at offsets 8 and 9 show maxDistance stored little-endian right
    // after voltageError.
    EXPECT_EQ(b[7], 7);
    EXPECT_EQ(b[8], 0x34);
    EXPECT_EQ(b[9], 0x12);
    EXPECT_EQ(b[10], 10);
    // hwError is the final byte of the 32.
    EXPECT_EQ(b[31], 31);
  }
  {
    tarn_msgs::StereoFreespaceCell c;
    c.status = 2;
    c.probability = 0.5f;
    c.xIndex = 0x01020304u;
    c.yIndex = 5;
    auto b = Serialize(c);
    // 1 byte status + 4-byte float + two 4-byte indices = 13.
    ASSERT_EQ(b.size(), 13u);
    EXPECT_EQ(b[0], 2);
    float p;
    // memcpy reads the float from an unaligned offset without an unaligned or type-punned access.
    std::memcpy(&p, &b[1], 4);
    EXPECT_EQ(p, 0.5f);
    EXPECT_EQ(Le32(b, 5), 0x01020304u);
    EXPECT_EQ(Le32(b, 9), 5u);
  }
  {
    tarn_msgs::StereoTrafficLight l;
    l.direction = 1;
    l.lifetime = ros::Duration(3, 250);
    auto b = Serialize(l);
    ASSERT_EQ(b.size(), 77u);
    EXPECT_EQ(b[64], 1);  // after scale (8) and transform (7 x 8)
    // The duration is written as two 32-bit values, seconds then nanoseconds, at 65 and 69.
    EXPECT_EQ(Le32(b, 65), 3u);
    EXPECT_EQ(Le32(b, 69), 250u);
    // The empty lightList adds only its 4-byte count, which ends the 77 bytes.
    EXPECT_EQ(Le32(b, 73), 0u);  // count of lights
  }
  {
    custom::Pose2DWithVariance p;
    p.variance = {{1.0, 2.0, 3.0}};
    auto b = Serialize(p);
    ASSERT_EQ(b.size(), 48u);  // fixed-length array: no count
    double v;
    // The first variance element follows the three 8-byte values before it, at offset 24.
    std::memcpy(&v, &b[24], 8);
    EXPECT_EQ(v, 1.0);
  }
}

// Values outside every constant are carried unchanged.
TEST(MessageTypes, EnumeratedFieldsCarryAnyValue) {
  custom::RoadInfo r;
  // Per the test's comment, 16 and 255 match none of the constants, yet they must survive a full
  // serialize and deserialize.
  r.laneType = 16;
  r.frontIntersectionType = 255;
  auto b = Serialize(r);
  custom::RoadInfo back;
  ros::serialization::IStream in(b.data(), b.size());
  ros::serialization::deserialize(in, back);
  EXPECT_EQ(back.laneType, 16);
  EXPECT_EQ(back.frontIntersectionType, 255);
  // Pins the constant values themselves, including a negative one, so a changed definition shows
  // up here.
  EXPECT_EQ(custom::DecoderInfo::INIT_NVIDIA_HARDWARE_DECODER_FAILURE, -3);
  EXPECT_EQ(custom::RadarDetect::MOVING_PROPERTY_UNKOWN, 4);
}

// The definition text travels in the connection header; the message viewer
// reads fields and constants of nested types from it.
TEST(MessageTypes, FullDefinitionTextListsUsedTypes) {
  // The separator that the full definition places before each embedded type: a newline, 80 '='
  // signs, a newline and "MSG: ".
  const std::string sep = "\n" + std::string(80, '=') + "\nMSG: ";
  const std::string objects = ros::message_traits::definition<custom::ObjectArray>();
  for (const char* used : {"custom/Object", "std_msgs/Header", "geometry_msgs/Point", "geometry_msgs/Polygon",
                           "geometry_msgs/Point32", "geometry_msgs/TwistWithCovariance", "custom/Rectangle",
                           "custom/Point2D", "custom/PathWithVariance", "custom/Pose2DWithVariance"}) {
    // The trailing newline requires an exact name match, so "geometry_msgs/Point" is not satisfied
    // by the "geometry_msgs/Point32" section.
    EXPECT_NE(objects.find(sep + used + "\n"), std::string::npos) << used;
  }
  // Constants of a nested type also appear in the top-level definition text.
  EXPECT_NE(objects.find("uint8 CLASSIFICATION_BUS = 8"), std::string::npos);
  // rfind with position 0 tests only the start of the text, so this checks that the definition
  // does not begin with that marker.
  EXPECT_EQ(objects.rfind("### Headers ###", 0), std::string::npos);  // own file comes first
  const std::string video = ros::message_traits::definition<custom::Video>();
  EXPECT_NE(video.find("### Headers ###"), std::string::npos);
  EXPECT_NE(video.find("std_msgs/Header header\n"), std::string::npos);
  // Besides its own header field, Video's text embeds the std_msgs/Header section after the
  // separator.
  EXPECT_NE(video.find(sep + "std_msgs/Header\n"), std::string::npos);
}

}  // namespace
