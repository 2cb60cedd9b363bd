// Shared by the message viewer's view tests: messages made from hand-written definitions and
// bytes or from typed messages, records selected without subscribing and fed by the real
// data side, and ROS callbacks served together with Qt events as rviz does.
#ifndef TARNVIEW_TEST_SUPPORT_MSG_VIEWER_H
#define TARNVIEW_TEST_SUPPORT_MSG_VIEWER_H

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QImage>
#include <ros/callback_queue.h>
#include <ros/ros.h>
#include <topic_tools/shape_shifter.h>

#include "msg_viewer_panel/data/msg_record.h"

namespace msg_viewer_test {

// Little-endian bytes of a message written field by field.
struct Bytes {
    std::vector<uint8_t> data;
    template <typename T>
    Bytes& Put(T value)
    {
        const auto* raw = reinterpret_cast<const uint8_t*>(&value);
        data.insert(data.end(), raw, raw + sizeof(T));
        return *this;
    }
    Bytes& Text(const std::string& text)
    {
        Put<uint32_t>(static_cast<uint32_t>(text.size()));
        data.insert(data.end(), text.begin(), text.end());
        return *this;
    }
};

// A message of the type and definition made of the bytes; its MD5 sum is `md5` ("*": any).
inline topic_tools::ShapeShifter Shifter(const std::string& type, const std::string& definition,
                                         const std::vector<uint8_t>& bytes, const std::string& md5 = "*")
{
    topic_tools::ShapeShifter shifter;
    shifter.morph(md5, type, definition, "");
    std::vector<uint8_t> copy = bytes;
    ros::serialization::IStream stream(copy.data(), static_cast<uint32_t>(copy.size()));
    shifter.read(stream);
    return shifter;
}

template <typename T>
topic_tools::ShapeShifter Shift(const T& message)
{
    std::vector<uint8_t> bytes(ros::serialization::serializationLength(message));
    ros::serialization::OStream stream(bytes.data(), static_cast<uint32_t>(bytes.size()));
    ros::serialization::serialize(stream, message);
    return Shifter(ros::message_traits::DataType<T>::value(), ros::message_traits::Definition<T>::value(), bytes);
}

using Selection = std::vector<std::pair<std::string, std::string>>;

// Applies a selection to the record's data side without subscribing anything.
inline void SelectQuietly(tarnview::MsgRecord& record, bool isArray, const std::string& arrayName,
                          const std::map<std::string, Selection>& selection)
{
    record.UpdateSelectionDataFromDefinition(isArray, arrayName, selection);
    record.UpdateSelectTopicsFields();
    record.UpdateDataHandlerMsg();
    record.subscriber.dataHandler.SetLoadedTopicsFields(record.topicsFields);
}

// Serves the global callback queue, as rviz's GUI thread does, and Qt's events until condition holds.
inline bool Spin(const std::function<bool()>& condition, int milliseconds = 15000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < deadline) {
        ros::getGlobalCallbackQueue()->callAvailable(ros::WallDuration(0.005));
        QCoreApplication::processEvents();
        if (condition()) {
            return true;
        }
    }
    return condition();
}

// The share of pixels of the image close to the colour.
inline double ColorShare(const QImage& image, QRgb color, int tolerance = 12)
{
    if (image.isNull()) {
        return 0.0;
    }
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    long hits = 0;
    for (int y = 0; y < rgb.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            if (std::abs(qRed(line[x]) - qRed(color)) <= tolerance &&
                std::abs(qGreen(line[x]) - qGreen(color)) <= tolerance &&
                std::abs(qBlue(line[x]) - qBlue(color)) <= tolerance) {
                ++hits;
            }
        }
    }
    return static_cast<double>(hits) / (static_cast<double>(rgb.width()) * rgb.height());
}

}  // namespace msg_viewer_test

#endif
