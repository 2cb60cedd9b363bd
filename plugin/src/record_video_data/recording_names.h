#ifndef TARNVIEW_RECORD_VIDEO_DATA_RECORDING_NAMES_H
#define TARNVIEW_RECORD_VIDEO_DATA_RECORDING_NAMES_H

// The names of a recording's windows and files, shared by the preview grid and the
// recorders so that a tile and the file recorded from it always agree.

#include <string>

#include <QString>

namespace tarnview {

class RenameData;

// The name a camera topic goes by in the recording tool: the camera topic without its
// "_frameArray..." tail, with its alias when it has one, then "_" and the vision item's
// whole node number ("/cam_frameArray_12" gives "/cam_12", never "/cam_2"). A topic
// whose tail carries no node number but ends in a digit keeps that digit; any other
// topic is its alias text alone.
QString CameraRecordingName(RenameData& renameData, const QString& topic);

// Claims the first free path "<folder>/<name><extension>", "<folder>/<name>_1<extension>",
// ... by creating it exclusively (O_EXCL), so that an existing file is never opened for
// writing, not even one that appears between a check and the open. The caller owns the
// empty file it gets and removes it when it cannot use it. Empty when no file could be
// created (missing folder, no permission).
std::string ClaimFreeFile(const std::string& folder, const std::string& name, const std::string& extension);

} // namespace tarnview

#endif
