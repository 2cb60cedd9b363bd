#include "record_video_data/recording_names.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "qbx_vision/aliases/rename_data.h"

namespace tarnview {

QString CameraRecordingName(RenameData& renameData, const QString& topic)
{
    const int at = topic.indexOf("_frameArray");
    const QString tail = at >= 0 ? topic.mid(at) : QString();
    QString camera = topic;
    const QString name = renameData.GetCameraTopicWidthAlias(camera, tail);
    // The whole node number: "_frameArray_2" and "_frameArray_12" of one camera are two
    // vision items and must be told apart.
    const QString prefix = "_frameArray_";
    if (tail.startsWith(prefix) && tail.size() > prefix.size()) {
        const QString number = tail.mid(prefix.size());
        bool digits = true;
        for (const QChar character : number) {
            digits = digits && character.isDigit();
        }
        if (digits) {
            return name + "_" + number;
        }
    }
    if (!topic.isEmpty() && topic.back().isDigit()) {
        return name + "_" + topic.back();
    }
    return name;
}

std::string ClaimFreeFile(const std::string& folder, const std::string& name, const std::string& extension)
{
    // Far more numbers than any folder holds; the bound only keeps a broken file
    // system from looping for ever.
    constexpr int kMostNumbers = 100000;
    for (int number = 0; number < kMostNumbers; ++number) {
        const std::string path =
            folder + "/" + name + (number == 0 ? std::string() : "_" + std::to_string(number)) + extension;
        const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (descriptor >= 0) {
            ::close(descriptor);
            return path;
        }
        if (errno != EEXIST) {
            return std::string();
        }
    }
    return std::string();
}

} // namespace tarnview
