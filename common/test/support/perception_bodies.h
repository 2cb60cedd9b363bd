/*
 * Builds the byte bodies a client sends for video frames, object arrays, image rectangle and line
 * arrays, and radar detection and track arrays. It also checks the messages the server makes of
 * them against the same records. Each data type has a record struct, a Make function that fills it
 * from a seed, an Append or Body function that writes it through BodyBuilder in wire order, and an
 * Expect function that compares the resulting message. Tests turn records into a body, pass it to
 * the server and hand the same records to the Expect functions. The radar comparisons walk ordered
 * lists of member pointers, and the lengths of those lists also set how many status bytes the body
 * writer emits.
 */
#ifndef TARN_TEST_SUPPORT_PERCEPTION_BODIES_H
#define TARN_TEST_SUPPORT_PERCEPTION_BODIES_H

// Packet bodies of the camera, object, image annotation and radar data types, laid out
// field by field as a client writes them, and the field-by-field comparison of the
// messages the server makes of them. Every field of a record gets a value of its own, so
// a field read from the wrong offset shows.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <custom/ImageLineArray.h>
#include <custom/ImageRectangleArray.h>
#include <custom/ObjectArray.h>
#include <custom/RadarDetectArray.h>
#include <custom/RadarTrackArray.h>
#include <custom/Video.h>

#include "support/body_builder.h"

namespace PerceptionTest {

using TarnTest::BodyBuilder;

// ---- Camera stream -------------------------------------------------------------------

inline std::vector<uint8_t> VideoBody(const std::string& frameId, const std::vector<uint8_t>& data,
    uint32_t seq = 3, uint32_t sec = 1700000000, uint32_t nsec = 123456789)
{
    // The frame header comes first, then the payload length as a 32-bit count, then the payload.
    // Raw is called only when there are bytes, so an empty payload ends the body at the count.
    BodyBuilder body;
    body.Header(seq, sec, nsec, frameId).U32(static_cast<uint32_t>(data.size()));
    if (!data.empty()) {
        body.Raw(data.data(), data.size());
    }
    return body.Bytes();
}

// Bytes that look like a coded stream: start codes, then a pattern that repeats only
// after a long period, zero bytes included.
inline std::vector<uint8_t> StreamBytes(size_t size)
{
    std::vector<uint8_t> data(size);
    // Each byte is the top eight bits of a 32-bit state advanced as state * 1664525 + 1013904223,
    // wrapping modulo 2^32. Zero bytes occur among them.
    uint32_t state = 0x12345678U;
    for (size_t i = 0; i < size; ++i) {
        state = state * 1664525U + 1013904223U;
        data[i] = static_cast<uint8_t>(state >> 24);
    }
    // The generated bytes are overwritten at the front, so every body starts with this fixed
    // prefix. A size below six keeps only the first size bytes of the prefix.
    const uint8_t startCode[] = {0, 0, 0, 1, 0x40, 0x01};
    for (size_t i = 0; i < sizeof(startCode) && i < size; ++i) {
        data[i] = startCode[i];
    }
    return data;
}

// ---- Object array ----------------------------------------------------------------------

struct ObjectRecord {
    // The object's own header, separate from the fixed array header that ObjectArrayBody writes.
    uint32_t seq = 0;
    uint32_t sec = 0;
    uint32_t nsec = 0;
    std::string frameId;
    int32_t objectId = 0;
    int32_t trackId = 0;
    double existenceProbability = 0;
    int32_t measurementAgeCount = 0;
    uint8_t classification = 0;
    double classificationConfidence = 0;
    double classificationAgeSeconds = 0;
    int32_t classificationAgeCount = 0;
    std::array<double, 3> center{};
    std::array<double, 3> centerCovariance{};
    std::array<double, 3> size{};
    std::array<double, 3> sizeCovariance{};
    double orientation = 0;
    double orientationCovariance = 0;
    // x, y, z per point, written as float64 and compared after narrowing to float.
    std::vector<std::array<double, 3>> polygon;
    std::array<double, 3> reference{};
    std::array<double, 3> referenceCovariance{};
    std::array<double, 3> linear{};
    std::array<double, 3> angular{};
    // 36 values, filled and compared in index order.
    std::array<double, 36> velocityCovariance{};
    // x, y, width, height of the image box, the order in which ExpectObject reads them.
    std::array<double, 4> rectangle{};
    std::vector<std::array<double, 2>> imagePolygon;
    std::vector<std::vector<std::array<double, 6>>> paths;  // x, y, theta, variance[3]
    double timeStep = 0;
    std::string text;
};

// An object whose every field differs from every other, derived from the seed.
inline ObjectRecord MakeObject(int seed, size_t polygonPoints, size_t imagePoints, std::vector<size_t> posesPerPath)
{
    // s sets seeds 1000 apart, and each field adds its own offset. For seed 2, s is 2000, the
    // center is {2001.5, 2002.5, 2003.5} and the orientation is 2013.25. Values ending in .5 or
    // .25 are exact in binary, so comparing doubles for equality works after a byte round trip.
    const double s = seed * 1000.0;
    ObjectRecord o;
    o.seq = 10 + seed;
    o.sec = 1700000100 + seed;
    o.nsec = 500 + seed;
    o.frameId = "/camera_" + std::to_string(seed);
    // Negative ids and counts exercise signed reads; seed 1 gives objectId -101 and
    // measurementAgeCount -8.
    o.objectId = -100 - seed;
    o.trackId = 200 + seed;
    o.existenceProbability = 0.25 + seed;
    o.measurementAgeCount = -7 - seed;
    o.classification = static_cast<uint8_t>(3 + seed);
    o.classificationConfidence = 0.875 + seed;
    o.classificationAgeSeconds = 12.5 + seed;
    o.classificationAgeCount = 41 + seed;
    o.center = {s + 1.5, s + 2.5, s + 3.5};
    o.centerCovariance = {s + 4.5, s + 5.5, s + 6.5};
    o.size = {s + 7.5, s + 8.5, s + 9.5};
    o.sizeCovariance = {s + 10.5, s + 11.5, s + 12.5};
    o.orientation = s + 13.25;
    o.orientationCovariance = s + 14.25;
    for (size_t i = 0; i < polygonPoints; ++i) {
        // Points rise by one per index from separate bases. Values such as 100.1 are not exact in
        // binary, which is why ExpectObject compares them after the float cast.
        o.polygon.push_back({s + 100.1 + i, s + 200.2 + i, s + 300.3 + i});
    }
    o.reference = {s + 15.5, s + 16.5, s + 17.5};
    o.referenceCovariance = {s + 18.5, s + 19.5, s + 20.5};
    o.linear = {s + 21.5, s + 22.5, s + 23.5};
    o.angular = {s + 24.5, s + 25.5, s + 26.5};
    for (size_t i = 0; i < 36; ++i) {
        // For seed 0 these run 30, 30.125, ... up to 34.375 at index 35.
        o.velocityCovariance[i] = s + 30 + i * 0.125;
    }
    o.rectangle = {s + 70.5, s + 71.5, s + 72.5, s + 73.5};
    for (size_t i = 0; i < imagePoints; ++i) {
        o.imagePolygon.push_back({s + 400.5 + i, s + 500.5 + i});
    }
    for (size_t p = 0; p < posesPerPath.size(); ++p) {
        std::vector<std::array<double, 6>> path;
        for (size_t i = 0; i < posesPerPath[p]; ++i) {
            // Pose i of path p starts from s + 600 + 100p + 10i. For seed 0, path 1, pose 2 the
            // six values are 721 to 726.
            const double b = s + 600 + p * 100 + i * 10;
            path.push_back({b + 1, b + 2, b + 3, b + 4, b + 5, b + 6});
        }
        o.paths.push_back(path);
    }
    o.timeStep = 0.1 + seed;
    o.text = "object " + std::to_string(seed);
    return o;
}

inline void AppendObject(BodyBuilder& body, const ObjectRecord& o)
{
    // This is the fixed part in wire order. The three element counts sit inside it: the polygon
    // count comes after the orientation, and the image polygon and path counts come after the
    // rectangle. The variable arrays follow only after the text.
    body.Header(o.seq, o.sec, o.nsec, o.frameId);
    body.I32(o.objectId).I32(o.trackId).F64(o.existenceProbability).I32(o.measurementAgeCount);
    body.U8(o.classification).F64(o.classificationConfidence).F64(o.classificationAgeSeconds);
    body.I32(o.classificationAgeCount);
    for (const auto* v : {&o.center, &o.centerCovariance, &o.size, &o.sizeCovariance}) {
        body.F64((*v)[0]).F64((*v)[1]).F64((*v)[2]);
    }
    body.F64(o.orientation).F64(o.orientationCovariance);
    body.U32(static_cast<uint32_t>(o.polygon.size()));
    for (const auto* v : {&o.reference, &o.referenceCovariance, &o.linear, &o.angular}) {
        body.F64((*v)[0]).F64((*v)[1]).F64((*v)[2]);
    }
    for (double c : o.velocityCovariance) {
        body.F64(c);
    }
    for (double r : o.rectangle) {
        body.F64(r);
    }
    body.U32(static_cast<uint32_t>(o.imagePolygon.size())).U32(static_cast<uint32_t>(o.paths.size()));
    body.F64(o.timeStep).Text(o.text, 256);
    // The variable parts appear in the order of their counts. Polygon points take three float64
    // each and image points two; then each path gives its pose count followed by six float64 per
    // pose.
    for (const auto& p : o.polygon) {
        body.F64(p[0]).F64(p[1]).F64(p[2]);
    }
    for (const auto& p : o.imagePolygon) {
        body.F64(p[0]).F64(p[1]);
    }
    for (const auto& path : o.paths) {
        body.U32(static_cast<uint32_t>(path.size()));
        for (const auto& pose : path) {
            for (double v : pose) {
                body.F64(v);
            }
        }
    }
}

inline std::vector<uint8_t> ObjectArrayBody(const std::string& frameId, const std::vector<ObjectRecord>& objects)
{
    BodyBuilder body;
    // The array header uses fixed values, followed by the 32-bit object count and the objects back
    // to back.
    body.Header(21, 1700000200, 999, frameId).U32(static_cast<uint32_t>(objects.size()));
    for (const auto& o : objects) {
        AppendObject(body, o);
    }
    return body.Bytes();
}

// `what` labels the field of a failing coordinate.
inline void ExpectPoint(const geometry_msgs::Point& p, const std::array<double, 3>& v, const char* what)
{
    EXPECT_EQ(p.x, v[0]) << what;
    EXPECT_EQ(p.y, v[1]) << what;
    EXPECT_EQ(p.z, v[2]) << what;
}

// Compares every field; the box centre and the polygon points as given (shift them in the
// record first when the topic is shifted).
inline void ExpectObject(const custom::Object& m, const ObjectRecord& o)
{
    EXPECT_EQ(m.header.seq, o.seq);
    EXPECT_EQ(m.header.stamp.sec, o.sec);
    EXPECT_EQ(m.header.stamp.nsec, o.nsec);
    EXPECT_EQ(m.header.frame_id, o.frameId);  // an object's own frame id keeps its slash
    EXPECT_EQ(m.objectId, o.objectId);
    EXPECT_EQ(m.trackId, o.trackId);
    EXPECT_EQ(m.existenceProbability, o.existenceProbability);
    EXPECT_EQ(m.measurementAgeCount, o.measurementAgeCount);
    EXPECT_EQ(m.classification, o.classification);
    EXPECT_EQ(m.classificationConfidence, o.classificationConfidence);
    EXPECT_EQ(m.classificationAgeSeconds, o.classificationAgeSeconds);
    EXPECT_EQ(m.classificationAgeCount, o.classificationAgeCount);
    ExpectPoint(m.objectBoxCenter, o.center, "objectBoxCenter");
    ExpectPoint(m.objectBoxCenterCovariance, o.centerCovariance, "objectBoxCenterCovariance");
    ExpectPoint(m.objectBoxSize, o.size, "objectBoxSize");
    ExpectPoint(m.objectBoxSizeCovariance, o.sizeCovariance, "objectBoxSizeCovariance");
    EXPECT_EQ(m.objectBoxOrientation, o.orientation);
    EXPECT_EQ(m.objectBoxOrientationCovariance, o.orientationCovariance);
    // ASSERT_EQ returns from this helper only, skipping the remaining fields when a count differs
    // so the index loops never run past either vector. The calling test continues.
    ASSERT_EQ(m.boxPolygon.points.size(), o.polygon.size());
    for (size_t i = 0; i < o.polygon.size(); ++i) {
        // float64 on the wire, narrowed to the nearest float32.
        EXPECT_EQ(m.boxPolygon.points[i].x, static_cast<float>(o.polygon[i][0])) << i;
        EXPECT_EQ(m.boxPolygon.points[i].y, static_cast<float>(o.polygon[i][1])) << i;
        EXPECT_EQ(m.boxPolygon.points[i].z, static_cast<float>(o.polygon[i][2])) << i;
    }
    ExpectPoint(m.referencePoint, o.reference, "referencePoint");
    ExpectPoint(m.referencePointCovariance, o.referenceCovariance, "referencePointCovariance");
    // The record's linear and angular triples map onto velocity.twist.
    EXPECT_EQ(m.velocity.twist.linear.x, o.linear[0]);
    EXPECT_EQ(m.velocity.twist.linear.y, o.linear[1]);
    EXPECT_EQ(m.velocity.twist.linear.z, o.linear[2]);
    EXPECT_EQ(m.velocity.twist.angular.x, o.angular[0]);
    EXPECT_EQ(m.velocity.twist.angular.y, o.angular[1]);
    EXPECT_EQ(m.velocity.twist.angular.z, o.angular[2]);
    for (size_t i = 0; i < 36; ++i) {
        EXPECT_EQ(m.velocity.covariance[i], o.velocityCovariance[i]) << i;
    }
    EXPECT_EQ(m.boxImage.x, o.rectangle[0]);
    EXPECT_EQ(m.boxImage.y, o.rectangle[1]);
    EXPECT_EQ(m.boxImage.width, o.rectangle[2]);
    EXPECT_EQ(m.boxImage.height, o.rectangle[3]);
    ASSERT_EQ(m.boxImagePolygon.size(), o.imagePolygon.size());
    for (size_t i = 0; i < o.imagePolygon.size(); ++i) {
        EXPECT_EQ(m.boxImagePolygon[i].x, o.imagePolygon[i][0]) << i;
        EXPECT_EQ(m.boxImagePolygon[i].y, o.imagePolygon[i][1]) << i;
    }
    ASSERT_EQ(m.intentionPaths.size(), o.paths.size());
    for (size_t p = 0; p < o.paths.size(); ++p) {
        ASSERT_EQ(m.intentionPaths[p].poses.size(), o.paths[p].size()) << p;
        for (size_t i = 0; i < o.paths[p].size(); ++i) {
            const auto& pose = m.intentionPaths[p].poses[i];
            const auto& v = o.paths[p][i];
            EXPECT_EQ(pose.x, v[0]);
            EXPECT_EQ(pose.y, v[1]);
            EXPECT_EQ(pose.theta, v[2]);
            EXPECT_EQ(pose.variance[0], v[3]);
            EXPECT_EQ(pose.variance[1], v[4]);
            EXPECT_EQ(pose.variance[2], v[5]);
        }
    }
    EXPECT_EQ(m.intentionTimeStep, o.timeStep);
    EXPECT_EQ(m.textDisplay, o.text);
}

// ---- Image rectangles and image lines ------------------------------------------------------

struct ImageElementRecord {
    uint32_t seq = 0;
    uint32_t sec = 0;
    uint32_t nsec = 0;
    std::string frameId;
    // Four values make a rectangle and eight a line; ExpectRectangle and ExpectLine assert those
    // sizes.
    std::vector<double> geometry;  // rectangles: x, y, width, height; lines: start x, y, end x, y, a, b, c, d
    uint8_t classification = 0;
    double confidence = 0;
    double ageSeconds = 0;
    int32_t ageCount = 0;
    std::string text;
};

inline ImageElementRecord MakeImageElement(int seed, size_t geometryValues, const std::string& frameId)
{
    ImageElementRecord e;
    e.seq = 30 + seed;
    e.sec = 1700000300 + seed;
    e.nsec = 700 + seed;
    e.frameId = frameId;
    for (size_t i = 0; i < geometryValues; ++i) {
        // For seed 2 with four values this gives 200.5, 201.5, 202.5 and 203.5, each exact in
        // double.
        e.geometry.push_back(seed * 100.0 + i + 0.5);
    }
    e.classification = static_cast<uint8_t>(1 + seed);
    e.confidence = 0.5 + seed;
    e.ageSeconds = 2.25 + seed;
    e.ageCount = -3 - seed;
    e.text = "label " + std::to_string(seed);
    return e;
}

// Rectangles: 385 bytes, lines: 417 bytes (the geometry gives the difference).
inline void AppendImageElement(BodyBuilder& body, const ImageElementRecord& e)
{
    // The element header comes first, then only the geometry values, then the classification
    // fields and the text. Nothing inside an element marks it as a rectangle or a line; only the
    // geometry length differs.
    body.Header(e.seq, e.sec, e.nsec, e.frameId);
    for (double v : e.geometry) {
        body.F64(v);
    }
    body.U8(e.classification).F64(e.confidence).F64(e.ageSeconds).I32(e.ageCount).Text(e.text, 256);
}

inline std::vector<uint8_t> ImageArrayBody(const std::string& frameId, const std::vector<ImageElementRecord>& elements)
{
    BodyBuilder body;
    // The array header uses fixed values, followed by the element count and the elements back to
    // back.
    body.Header(41, 1700000400, 4242, frameId).U32(static_cast<uint32_t>(elements.size()));
    for (const auto& e : elements) {
        AppendImageElement(body, e);
    }
    return body.Bytes();
}

inline std::string WithoutSlash(const std::string& frameId)
{
    // Strips one leading slash only: "/cam" gives "cam", "//cam" gives "/cam", and an empty id
    // stays empty.
    return !frameId.empty() && frameId[0] == '/' ? frameId.substr(1) : frameId;
}

// Fields shared by rectangles and lines. Unlike in ExpectObject, the frame id is expected without
// its leading slash.
template <typename E>
void ExpectImageElementCommon(const E& m, const ImageElementRecord& e)
{
    EXPECT_EQ(m.header.seq, e.seq);
    EXPECT_EQ(m.header.stamp.sec, e.sec);
    EXPECT_EQ(m.header.stamp.nsec, e.nsec);
    EXPECT_EQ(m.header.frame_id, WithoutSlash(e.frameId));
    EXPECT_EQ(m.classification, e.classification);
    EXPECT_EQ(m.classificationConfidence, e.confidence);
    EXPECT_EQ(m.classificationAgeSeconds, e.ageSeconds);
    EXPECT_EQ(m.classificationAgeCount, e.ageCount);
    EXPECT_EQ(m.textDisplay, e.text);
}

inline void ExpectRectangle(const custom::ImageRectangle& m, const ImageElementRecord& e)
{
    ExpectImageElementCommon(m, e);
    // The assert makes sure indices 0 to 3 exist; on failure only this helper returns.
    ASSERT_EQ(e.geometry.size(), 4U);
    EXPECT_EQ(m.rectImage.x, e.geometry[0]);
    EXPECT_EQ(m.rectImage.y, e.geometry[1]);
    EXPECT_EQ(m.rectImage.width, e.geometry[2]);
    EXPECT_EQ(m.rectImage.height, e.geometry[3]);
}

inline void ExpectLine(const custom::ImageLine& m, const ImageElementRecord& e)
{
    ExpectImageElementCommon(m, e);
    // Eight values: start point, end point, then a, b, c and d in that order.
    ASSERT_EQ(e.geometry.size(), 8U);
    EXPECT_EQ(m.startPoint.x, e.geometry[0]);
    EXPECT_EQ(m.startPoint.y, e.geometry[1]);
    EXPECT_EQ(m.endPoint.x, e.geometry[2]);
    EXPECT_EQ(m.endPoint.y, e.geometry[3]);
    EXPECT_EQ(m.a, e.geometry[4]);
    EXPECT_EQ(m.b, e.geometry[5]);
    EXPECT_EQ(m.c, e.geometry[6]);
    EXPECT_EQ(m.d, e.geometry[7]);
}

// ---- Radar ----------------------------------------------------------------------------------

// The status block's fields in record order; maxDistance (uint16) is the ninth.
using StateField = uint8_t custom::RadarState::*;
// The eight uint8 state fields written before maxDistance. RadarArrayBody uses only their count,
// while ExpectRadarState reads through the pointers.
inline const std::vector<StateField>& StateBytesBeforeDistance()
{
    static const std::vector<StateField> fields = {&custom::RadarState::sensorId,
        &custom::RadarState::nvmReadStatus, &custom::RadarState::nvmWriteStatus,
        &custom::RadarState::persistentError, &custom::RadarState::temporaryError,
        &custom::RadarState::interferenceError, &custom::RadarState::temperatureError,
        &custom::RadarState::voltageError};
    return fields;
}
inline const std::vector<StateField>& StateBytesAfterDistance()
{
    // 22 fields. With the eight before and the two bytes of maxDistance, they make the 32-byte
    // status block.
    static const std::vector<StateField> fields = {&custom::RadarState::sortIndex, &custom::RadarState::radarPower,
        &custom::RadarState::ctrlRelay, &custom::RadarState::outputType, &custom::RadarState::sendQuality,
        &custom::RadarState::sendExtinfo, &custom::RadarState::motionRxState, &custom::RadarState::rcsThreshold,
        &custom::RadarState::blockError, &custom::RadarState::broadcastError,
        &custom::RadarState::electricAxisError, &custom::RadarState::configError,
        &custom::RadarState::calibrationError, &custom::RadarState::connectorDirection,
        &custom::RadarState::can0WorkMode, &custom::RadarState::can1WorkMode, &custom::RadarState::dualCanMode,
        &custom::RadarState::timmingMode, &custom::RadarState::powerMode, &custom::RadarState::performanceMode,
        &custom::RadarState::radarPosition, &custom::RadarState::hwError};
    return fields;
}

using DetectFloat = float custom::RadarDetect::*;
inline const std::vector<DetectFloat>& DetectFloats()
{
    using D = custom::RadarDetect;
    // 17 floats in record order, matching MakeDetect's float count. x and y are at indices 0 and
    // 1.
    static const std::vector<DetectFloat> fields = {&D::x, &D::y, &D::z, &D::vx, &D::vy, &D::rcs, &D::snr, &D::xRms,
        &D::yRms, &D::zRms, &D::vxRms, &D::vyRms, &D::xQuality, &D::yQuality, &D::zQuality, &D::vxQuality,
        &D::vyQuality};
    return fields;
}

using TrackFloat = float custom::RadarTrack::*;
inline const std::vector<TrackFloat>& TrackFloats()
{
    using T = custom::RadarTrack;
    // 41 floats, matching MakeTrack's float count. lifetime comes first, so x and y are at indices
    // 1 and 2.
    static const std::vector<TrackFloat> fields = {&T::lifetime, &T::x, &T::y, &T::z, &T::vx, &T::vy, &T::ax, &T::ay,
        &T::rcs, &T::snr, &T::xRms, &T::yRms, &T::zRms, &T::vxRms, &T::vyRms, &T::axRms, &T::ayRms, &T::orientation,
        &T::orientRms, &T::yawRate, &T::length, &T::width, &T::height, &T::yawRateRms, &T::lengthRms, &T::widthRms,
        &T::heightRms, &T::xQuality, &T::yQuality, &T::zQuality, &T::vxQuality, &T::vyQuality, &T::axQuality,
        &T::ayQuality, &T::orientationQuality, &T::yawRateQuality, &T::lengthQuality, &T::widthQuality,
        &T::heightQuality, &T::underpassProbability, &T::overpassProbability};
    return fields;
}

// A radar element: its leading bytes, its float32 values and its trailing bytes.
struct RadarElementRecord {
    std::vector<uint8_t> lead;    // detect: id, idPair, coordinate; track: id, idState
    std::vector<float> values;    // in record order
    std::vector<uint8_t> trail;   // detect: 5 bytes; track: 4 bytes
};

inline RadarElementRecord MakeRadarElement(int seed, size_t leadBytes, size_t floatCount, size_t trailBytes)
{
    RadarElementRecord e;
    for (size_t i = 0; i < leadBytes; ++i) {
        // Lead bytes start at seed*16+1 and trail bytes at seed*16+8, so with fewer than eight
        // lead bytes the two ranges do not meet within a seed. For seed 1, a detection gets lead
        // 17, 18, 19 and trail 24 to 28. From seed 16 on the values wrap through the cast.
        e.lead.push_back(static_cast<uint8_t>(seed * 16 + i + 1));
    }
    for (size_t i = 0; i < floatCount; ++i) {
        // seed*100+i+0.25 is exact in float for small seeds; seed 1 gives 100.25, 101.25 and so
        // on.
        e.values.push_back(static_cast<float>(seed * 100 + i) + 0.25F);
    }
    for (size_t i = 0; i < trailBytes; ++i) {
        e.trail.push_back(static_cast<uint8_t>(seed * 16 + 8 + i));
    }
    return e;
}

inline RadarElementRecord MakeDetect(int seed) { return MakeRadarElement(seed, 3, 17, 5); }
inline RadarElementRecord MakeTrack(int seed) { return MakeRadarElement(seed, 2, 41, 4); }

// Array header, sensor id (76), status block (77..108, maxDistance at 85), count (109),
// then the elements.
inline std::vector<uint8_t> RadarArrayBody(const std::string& frameId, uint8_t sensorId, uint16_t maxDistance,
    const std::vector<RadarElementRecord>& elements)
{
    BodyBuilder body;
    // The array's sensor id comes first. Status bytes are numbered from 200 upward with
    // maxDistance in between: 200 to 207, then 208 to 229. ExpectRadarState replays the same
    // numbering.
    body.Header(51, 1700000500, 5151, frameId).U8(sensorId);
    uint8_t value = 200;
    for (size_t i = 0; i < StateBytesBeforeDistance().size(); ++i) {
        body.U8(value++);
    }
    body.U16(maxDistance);
    for (size_t i = 0; i < StateBytesAfterDistance().size(); ++i) {
        body.U8(value++);
    }
    // The element count comes next, then each element's lead bytes, float32 values and trail
    // bytes.
    body.U32(static_cast<uint32_t>(elements.size()));
    for (const auto& e : elements) {
        for (uint8_t b : e.lead) {
            body.U8(b);
        }
        for (float v : e.values) {
            body.F32(v);
        }
        for (uint8_t b : e.trail) {
            body.U8(b);
        }
    }
    return body.Bytes();
}

inline void ExpectRadarState(const custom::RadarState& state, uint16_t maxDistance)
{
    // The state's own sensorId is therefore expected to be 200, not the sensorId argument of
    // RadarArrayBody.
    uint8_t value = 200;
    for (StateField field : StateBytesBeforeDistance()) {
        EXPECT_EQ(state.*field, value++);
    }
    EXPECT_EQ(state.maxDistance, maxDistance);
    for (StateField field : StateBytesAfterDistance()) {
        EXPECT_EQ(state.*field, value++);
    }
}

// The x and y expected after the shift (none: the values as sent).
struct XY {
    float x;
    float y;
};

inline void ExpectDetect(const custom::RadarDetect& m, const RadarElementRecord& e, XY xy)
{
    EXPECT_EQ(m.id, e.lead[0]);
    EXPECT_EQ(m.idPair, e.lead[1]);
    EXPECT_EQ(m.coordinate, e.lead[2]);
    for (size_t i = 0; i < DetectFloats().size(); ++i) {
        // Floats 0 and 1 are replaced by the expected x and y. A shifted topic passes the shifted
        // coordinates, and an unshifted one passes DetectXY(e).
        float expected = e.values[i];
        if (i == 0) {
            expected = xy.x;
        } else if (i == 1) {
            expected = xy.y;
        }
        EXPECT_EQ(m.*DetectFloats()[i], expected) << "float field " << i;
    }
    // The trail bytes in record order.
    EXPECT_EQ(m.existProbability, e.trail[0]);
    EXPECT_EQ(m.falseProbability, e.trail[1]);
    EXPECT_EQ(m.movProperty, e.trail[2]);
    EXPECT_EQ(m.invalidState, e.trail[3]);
    EXPECT_EQ(m.ambiguity, e.trail[4]);
}

inline void ExpectTrack(const custom::RadarTrack& m, const RadarElementRecord& e, XY xy)
{
    EXPECT_EQ(m.id, e.lead[0]);
    EXPECT_EQ(m.idState, e.lead[1]);
    for (size_t i = 0; i < TrackFloats().size(); ++i) {
        float expected = e.values[i];
        // Track x and y sit at indices 1 and 2. Pass TrackXY(e) when nothing is shifted.
        if (i == 1) {
            expected = xy.x;
        } else if (i == 2) {
            expected = xy.y;
        }
        EXPECT_EQ(m.*TrackFloats()[i], expected) << "float field " << i;
    }
    EXPECT_EQ(m.existProbability, e.trail[0]);
    EXPECT_EQ(m.movProperty, e.trail[1]);
    EXPECT_EQ(m.trackState, e.trail[2]);
    EXPECT_EQ(m.trackType, e.trail[3]);
}

// x and y as sent: detections carry them first, tracks after lifetime.
inline XY DetectXY(const RadarElementRecord& e) { return {e.values[0], e.values[1]}; }
inline XY TrackXY(const RadarElementRecord& e) { return {e.values[1], e.values[2]}; }

// A count c for which c x size exceeds the 32-bit range but, computed in 32 bits, comes
// to `bytes`: a body carrying c and holding `bytes` element bytes would pass a 32-bit
// length check. For an even size, bytes must be a multiple of the size's power of two.
inline uint32_t WrappingCount(uint32_t bytes, uint32_t size)
{
    // Powers of two are factored out: count*size ≡ bytes mod 2^32 becomes count*odd ≡ bytes>>shift
    // mod 2^(32-shift). The shift drops low bits of bytes, which the stated precondition requires
    // to be zero.
    uint32_t shift = 0;
    while ((size & 1U) == 0) {
        size >>= 1;
        bytes >>= 1;
        ++shift;
    }
    // Starting from size itself is correct to three bits for any odd size, and each step doubles
    // the correct bits (3, 6, 12, 24, 48), so five steps cover 32 bits.
    uint32_t inverse = size;  // Newton's iteration for the inverse of an odd number mod 2^32
    for (int i = 0; i < 5; ++i) {
        inverse *= 2U - size * inverse;
    }
    uint32_t count = bytes * inverse;
    if (shift != 0) {
        // The mask reduces count modulo 2^(32-shift), and adding 2^(32-shift) keeps the congruence
        // while forcing count*size to at least 2^32. Example: bytes 8 and size 12 give shift 2,
        // size 3, bytes 2, inverse 0xAAAAAAAB and count 0x55555556. Then 0x55555556*12 = 4*2^32 +
        // 8, which wraps to 8.
        count = (count & (0xFFFFFFFFU >> shift)) + (1U << (32 - shift));
    }
    return count;
}

}  // namespace PerceptionTest

#endif
