// The own message types through a real roscore: typed publishers and
// subscribers, the MD5 handshake of tarn_msgs with nodes that announce the
// publishers' sums, and rostopic echo decoding a C++ publisher.
#include <gtest/gtest.h>

#include <ros/ros.h>
#include <topic_tools/shape_shifter.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <custom/AvFrameArray.h>
#include <custom/ObjectArray.h>
#include <custom/RadarTrackArray.h>
#include <custom/TrafficInfo.h>
#include <custom/Video.h>
#include <tarn_msgs/ImageFreespace.h>
#include <tarn_msgs/StereoTrafficLightArray.h>

namespace {

// Initializes ROS once for the whole test binary and keeps two spinner threads delivering
// callbacks, because the test bodies only poll and never spin themselves. AnonymousName lets
// several runs of this binary share one roscore without their node names clashing.
class RosEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // An empty remapping map means the node takes no remappings from the command line.
    ros::init(ros::M_string(), "msg_roundtrip_test",
              ros::init_options::AnonymousName | ros::init_options::NoSigintHandler);
    ros::start();
    // Subscriber callbacks run on these spinner threads while a test blocks in WaitFor, which is
    // why Received guards its fields with a mutex.
    spinner_ = std::make_unique<ros::AsyncSpinner>(2);
    spinner_->start();
  }
  void TearDown() override {
    // The spinner is stopped before shutdown so that no callback is still running while roscpp
    // tears down its connections.
    spinner_->stop();
    ros::shutdown();
  }

 private:
  std::unique_ptr<ros::AsyncSpinner> spinner_;
};
::testing::Environment* const kRosEnv = ::testing::AddGlobalTestEnvironment(new RosEnvironment);

// Polls `done` every 20 ms until the deadline and then calls it once more, so a condition that
// becomes true just at the deadline still counts. With 0.2 seconds this is about ten polls; with
// zero or negative seconds it is a single call.
bool WaitFor(const std::function<bool()>& done, double seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return done();
}

// What a typed subscriber got, with the connection header of the publisher.
template <class M>
struct Received {
  // Guards both fields, which the spinner thread writes and the test thread reads.
  std::mutex mutex;
  std::vector<M> messages;
  // Overwritten on every delivery, so it holds the connection header of the latest message.
  ros::M_string header;
  size_t Count() {
    std::lock_guard<std::mutex> lock(mutex);
    return messages.size();
  }
};

// The caller must keep the returned subscriber alive, because dropping its last copy ends the
// subscription. `into` is shared with the callback, so it outlives this function even if a
// callback is still queued.
template <class M>
ros::Subscriber Subscribe(ros::NodeHandle& nh, const std::string& topic, std::shared_ptr<Received<M>> into) {
  // An explicit event callback: a lambda would bind to the plain-message form.
  boost::function<void(const ros::MessageEvent<M const>&)> callback = [into](const ros::MessageEvent<M const>& event) {
    // This runs on a spinner thread, concurrently with Count() and with reads from the test
    // thread.
    std::lock_guard<std::mutex> lock(into->mutex);
    into->messages.push_back(*event.getMessage());
    // The callers compare the type and md5sum announced by the publisher in this header.
    into->header = event.getConnectionHeader();
  };
  ros::SubscribeOptions options;
  // Registering with the MessageEvent type makes roscpp hand over the connection header together
  // with the message. The queue holds up to 10 messages.
  options.template initByFullCallbackType<const ros::MessageEvent<M const>&>(topic, 10, callback);
  return nh.subscribe(options);
}

// Publishes `sent` on a fresh topic until the typed subscriber has it.
template <class M>
void ExpectRoundTrip(const std::string& topic, const M& sent) {
  SCOPED_TRACE(topic);
  ros::NodeHandle nh;
  // Shared so that the callback's copy keeps the buffer valid after this function returns and the
  // subscriber goes away.
  auto got = std::make_shared<Received<M>>();
  ros::Subscriber sub = Subscribe<M>(nh, topic, got);
  ros::Publisher pub = nh.advertise<M>(topic, 10);
  // The publisher does not latch, so anything published before the connection exists would be
  // lost.
  ASSERT_TRUE(WaitFor([&] { return pub.getNumSubscribers() > 0; }, 15)) << "no connection";
  // Republishes about every 0.2 s for up to 15 s, because the first messages can be dropped while
  // the subscriber side is still completing the handshake.
  ASSERT_TRUE(WaitFor([&] {
    pub.publish(sent);
    return WaitFor([&] { return got->Count() > 0; }, 0.2);
  }, 15)) << "nothing received";
  // The spinner may still append copies, so reading happens under the lock.
  std::lock_guard<std::mutex> lock(got->mutex);
  M received = got->messages.front();
  // MakeHeader sets seq to 7, but roscpp replaces it with its own per-publisher counter, so seq is
  // the one field copied over before the comparison.
  received.header.seq = sent.header.seq;  // roscpp numbers header.seq per publisher
  EXPECT_TRUE(received == sent) << received << "\n----\n" << sent;
  // Both must equal this build's traits, which proves that the typed publisher announced the
  // generated type name and sum.
  EXPECT_EQ(got->header["type"], ros::message_traits::datatype<M>());
  EXPECT_EQ(got->header["md5sum"], ros::message_traits::md5sum<M>());
}

// Fills seq, seconds and nanoseconds with nonzero values so that a dropped or shifted header field
// makes the comparison fail.
std_msgs::Header MakeHeader(const char* frame) {
  std_msgs::Header h;
  h.seq = 7;
  h.stamp = ros::Time(1700000000, 123456789);
  h.frame_id = frame;
  return h;
}

TEST(MessageRoundTrip, CustomTypesArriveUnchanged) {
  custom::Video video;
  video.header = MakeHeader("front_camera");
  // Arbitrary payload bytes, including zeros and 0xff, that must come back byte for byte.
  video.data = {0, 0, 0, 1, 0x40, 0x01, 0x0c, 0x01, 0xff, 0xff, 0, 0, 0, 1, 0x42};
  ExpectRoundTrip("/msg_test/video", video);

  custom::AvFrameArray frames;
  // The second frame stays default-constructed, so an element with empty nested arrays is also
  // carried.
  frames.AvFrameArray.resize(2);  // picture and an empty overlay
  auto& picture = frames.AvFrameArray[0];
  picture.header = video.header;
  picture.width = 4;
  picture.height = 2;
  picture.format = 0;  // YUV420P
  picture.linesize = {4, 2, 2};
  // Three planes of different lengths exercise a variable-length array of variable-length arrays.
  picture.data.resize(3);
  picture.data[0].data = {1, 2, 3, 4, 5, 6, 7, 8};
  picture.data[1].data = {9, 10};
  picture.data[2].data = {11, 12};
  ExpectRoundTrip("/msg_test/av_frames", frames);

  custom::ObjectArray objects;
  objects.header = MakeHeader("base_link");
  objects.objectList.resize(2);
  auto& o = objects.objectList[0];
  o.header = objects.header;
  // A negative value checks that the signed field keeps its sign.
  o.objectId = -5;
  o.trackId = 42;
  o.classification = custom::Object::CLASSIFICATION_PEDESTRIAN_SITTING;
  o.objectBoxCenter.x = 12.5;
  o.objectBoxSize.z = 1.7;
  o.boxPolygon.points.resize(3);
  o.boxPolygon.points[2].y = -1.25f;
  o.velocity.twist.linear.x = 3.0;
  // The last element of the fixed 36-entry covariance, so a truncated fixed array would lose it.
  o.velocity.covariance[35] = 0.5;
  o.boxImage.width = 64;
  o.boxImagePolygon.resize(1);
  o.boxImagePolygon[0].x = 320;
  // The first path stays empty while the second has poses, which mixes empty and filled nested
  // arrays.
  o.intentionPaths.resize(2);
  o.intentionPaths[1].poses.resize(2);
  o.intentionPaths[1].poses[1].variance = {{0.1, 0.2, 0.3}};
  o.intentionTimeStep = 0.1;
  o.textDisplay = "walker";
  // The second object keeps every other field at its default value.
  objects.objectList[1].classification = 200;  // no constant names it
  ExpectRoundTrip("/msg_test/objects", objects);

  custom::RadarTrackArray radar;
  radar.header = MakeHeader("radar_front");
  radar.sensorId = 3;
  radar.radarState.sensorId = 3;
  radar.radarState.maxDistance = 250;
  radar.radarState.timmingMode = 1;
  radar.trackList.resize(2);
  radar.trackList[0].movProperty = custom::RadarTrack::MOVING_PROPERTY_UNKOWN;
  radar.trackList[0].orientRms = 0.25f;
  radar.trackList[1].overpassProbability = 0.75f;
  radar.trackList[1].trackType = custom::RadarTrack::TRACK_TYPE_NOT_IN_USE;
  ExpectRoundTrip("/msg_test/radar_tracks", radar);

  custom::TrafficInfo traffic;
  traffic.header = MakeHeader("map");
  traffic.trafficLightState = custom::TrafficInfo::TRAFFIC_LIGHT_STATE_RED;
  traffic.trafficLightReservedTime = 0x01020304;  // unaligned in the byte form
  traffic.trafficLightDistance = 35.5;
  traffic.trafficLightLaneId = 2;
  traffic.trafficLightType = custom::TrafficInfo::TRAFFIC_LIGHT_TURNLEFT_TURNAROUND_STRAIGHT;
  traffic.speed_limit = 60;
  traffic.trafficSign = custom::TrafficInfo::TRAFFIC_SIGN_KEEP_RIGHT;
  ExpectRoundTrip("/msg_test/traffic", traffic);
}

// A light array with one group whose two lights differ in state, type and countdown, plus a
// nonzero lifetime duration.
tarn_msgs::StereoTrafficLightArray MakeLights() {
  tarn_msgs::StereoTrafficLightArray lights;
  lights.header = MakeHeader("odom");
  lights.trafficLightList.resize(1);
  auto& group = lights.trafficLightList[0];
  group.scale = 1.5;
  group.transform.translation.x = 20;
  group.transform.rotation.w = 1;
  group.direction = 1;
  group.lifetime = ros::Duration(2, 0);
  group.lightList.resize(2);
  group.lightList[0].state = 3;
  group.lightList[1].type = 5;
  group.lightList[1].countdownValue = 17;
  return lights;
}

TEST(MessageRoundTrip, TarnMsgsTypedPublisherAnnouncesPinnedSum) {
  // The publisher here is typed, so ExpectRoundTrip checks that it announces the sum that the
  // tarn_msgs headers of this build carry.
  ExpectRoundTrip("/msg_test/stereo_lights", MakeLights());
}

// Publishes `msg` the way another node does whose definition announces `md5`,
// and returns how many messages a typed subscriber of this build received.
template <class M>
size_t ReceivedFromForeignPublisher(const std::string& topic, const M& msg, const std::string& md5,
                                    double seconds, M* first) {
  // Stands in for another node by publishing raw bytes under a chosen md5. roscpp then connects
  // the typed subscriber only if the sums agree, so the returned count is zero when the handshake
  // is refused.
  ros::NodeHandle nh;
  auto got = std::make_shared<Received<M>>();
  ros::Subscriber sub = Subscribe<M>(nh, topic, got);
  topic_tools::ShapeShifter shifter;
  // Sets the sum, data type and definition text that the advertisement announces. The last
  // argument is the latching flag of the connection header.
  shifter.morph(md5, ros::message_traits::datatype<M>(), "# the publishing node's own definition\n", "0");
  // serializationLength sizes the buffer exactly, so serialize fills it completely.
  std::vector<uint8_t> bytes(ros::serialization::serializationLength(msg));
  ros::serialization::OStream out(bytes.data(), bytes.size());
  ros::serialization::serialize(out, msg);
  ros::serialization::IStream in(bytes.data(), bytes.size());
  // Loads the serialized bytes into the shifter, which publishes them without knowing the message
  // type.
  shifter.read(in);
  ros::Publisher pub = shifter.advertise(nh, topic, 10);
  // The wait's result is ignored, because a refused handshake is an expected outcome here and the
  // caller judges by the count.
  WaitFor([&] {
    pub.publish(shifter);
    return WaitFor([&] { return got->Count() > 0; }, 0.2);
  }, seconds);
  std::lock_guard<std::mutex> lock(got->mutex);
  // `first` may be null when the caller needs only the count.
  if (first && !got->messages.empty()) *first = got->messages.front();
  return got->messages.size();
}

TEST(MessageRoundTrip, TarnMsgsSubscriberConnectsOnlyToThePublishersSum) {
  tarn_msgs::ImageFreespace mask;
  mask.header = MakeHeader("front_camera");
  mask.width = 3;
  mask.height = 2;
  // Six values, one for each of the 3 × 2 pixels.
  mask.pixelValues = {0, 1, 1, 0, 0, 255};

  tarn_msgs::ImageFreespace got;
  // The same sum that types_test pins for tarn_msgs/ImageFreespace, so the handshake succeeds and
  // the decoded message must equal the original.
  EXPECT_GT(ReceivedFromForeignPublisher("/msg_test/freespace", mask, "0251e815489ce108cdc75120e38136d2", 15, &got),
            0u);
  EXPECT_TRUE(got == mask);

  // The sum genmsg computes from the field list alone is not the publishers'.
  EXPECT_EQ(ReceivedFromForeignPublisher("/msg_test/freespace_plain", mask, "35cb01d2600208a3d4cdf3fba1f40ccb", 3,
                                         static_cast<tarn_msgs::ImageFreespace*>(nullptr)),
            0u);
}

// rostopic echo decodes with the Python modules generated from the same files.
TEST(MessageRoundTrip, RostopicEchoDecodesCppPublisher) {
  ros::NodeHandle nh;
  custom::TrafficInfo traffic;
  traffic.header = MakeHeader("map");
  traffic.trafficLightReservedTime = 123456;
  traffic.speed_limit = 80;
  traffic.trafficSign = custom::TrafficInfo::TRAFFIC_SIGN_NO_U_TURN;
  // Latched, so rostopic echo, which starts after this publish, still receives the message.
  ros::Publisher pub = nh.advertise<custom::TrafficInfo>("/msg_test/echo_traffic", 1, /*latch=*/true);
  pub.publish(traffic);

  // timeout bounds the child process at 60 s. 2>&1 captures error text for the failure messages,
  // and -n 1 makes echo exit after one message.
  FILE* echo = popen("timeout 60 rostopic echo -n 1 /msg_test/echo_traffic 2>&1", "r");
  ASSERT_NE(echo, nullptr);
  std::string output;
  char buf[512];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), echo)) > 0) output.append(buf, n);
  // A nonzero status also covers the case where timeout killed echo.
  EXPECT_EQ(pclose(echo), 0) << output;
  EXPECT_NE(output.find("frame_id: \"map\""), std::string::npos) << output;
  EXPECT_NE(output.find("trafficLightReservedTime: 123456"), std::string::npos) << output;
  // The trailing ".0" shows that the Python side decodes this field as a floating-point value.
  EXPECT_NE(output.find("speed_limit: 80.0"), std::string::npos) << output;
  // The test expects the Python decoding to print TRAFFIC_SIGN_NO_U_TURN as 28.
  EXPECT_NE(output.find("trafficSign: 28"), std::string::npos) << output;
}

}  // namespace
