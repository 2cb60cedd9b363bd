/*
 * Implements the offset dialog's buttons and offset labels. Ok writes the checked topics and TF
 * child frames to a JSON file, publishes a PointStamped and then closes the window; Cancel only
 * closes it. Refresh rereads the file and the offset parameters, pushes the result into the type
 * box, TF tree and topic list, and then refreshes each of them.
 */
#include "offset_settings/offset_buttons.h"

#include <set>

#include <QMessageBox>

#include <geometry_msgs/PointStamped.h>

#include "common/config_file_tool.h"
#include "common/file_handler.h"
#include "offset_settings/tf_tree.h"
#include "offset_settings/topic_widgets.h"

void OffsetXyDisplay::SetOffsetValue(const std::string& name)
{
    double value = 0.0;
    // A missing parameter keeps the previous value; the label shows two decimals, so 1.234 appears
    // as 1.23.
    if (node_.getParam(name, value)) {
        value_ = value;
    }
    setText(QString::number(value_, 'f', 2));
}

void OkCancelButton::InitOkCancelButtonConnection() const
{
    // Any type other than exactly "Ok" wires the button as Cancel.
    if (type_ == "Ok") {
        connect(this, &QPushButton::clicked, this, &OkCancelButton::OkButtonEvent);
    } else {
        connect(this, &QPushButton::clicked, this, &OkCancelButton::CancelButtonEvent);
    }
}

void OkCancelButton::SetButtonStyle()
{
    setFocusPolicy(Qt::NoFocus);
    setText(type_);
}

void OkCancelButton::AddCheckedItem(rapidjson::Document& document,
                                    const std::map<std::string, Qt::CheckState>& states, const char* key)
{
    if (!document.IsObject()) {
        return;
    }
    auto& allocator = document.GetAllocator();
    rapidjson::Value names(rapidjson::kArrayType);
    for (const auto& entry : states) {  // std::string keys: byte-wise order, each once
        // Partially checked entries count as chosen; only Unchecked ones are left out. Example:
        // {b: Checked, a: PartiallyChecked, c: Unchecked} writes ["a", "b"].
        if (entry.second != Qt::Unchecked) {
            names.PushBack(rapidjson::Value(entry.first.c_str(), allocator), allocator);
        }
    }
    document.AddMember(rapidjson::Value(key, allocator), names, allocator);
}

bool OkCancelButton::WriteJson()
{
    if (path_.empty()) {
        return false;
    }
    rapidjson::Document document;
    document.SetObject();
    std::map<std::string, Qt::CheckState> topics;
    if (list_ != nullptr) {
        for (const auto& entry : list_->GetTopicListCheckStatus()) {
            // Topics are keyed by their parsed name, so two entries that parse to the same name
            // collapse into one, and the state visited last wins.
            topics[TopicTfUtility::ParseTopic(entry.first).toStdString()] = entry.second;
        }
    }
    AddCheckedItem(document, topics, "topics");
    std::map<std::string, Qt::CheckState> frames;
    if (tree_ != nullptr) {
        frames = tree_->GetTfTreeCheckStatus();
    }
    AddCheckedItem(document, frames, "tf_child_frame_id");
    // The absolute path is stored back, so the warning and later saves use it.
    path_ = Tarn::FileHander::RelativePathToAbsolutePath(path_);
    return Tarn::ConfigFileTool::WriteJsonFile(path_, document) == 0;
}

void OkCancelButton::SendSignalToQbx() const
{
    geometry_msgs::PointStamped message;
    // A default-constructed PointStamped is sent; no field is filled.
    publisher_.publish(message);
}

void OkCancelButton::OkButtonEvent()
{
    if (!WriteJson()) {
        // A failed save must not look like one: no reload request, the dialog stays.
        auto* box = new QMessageBox(QMessageBox::Warning, "Offset Settings",
                                    "The offset settings could not be saved to " +
                                        QString::fromStdString(path_.empty() ? std::string("(no path)") : path_) +
                                        ".",
                                    QMessageBox::Ok, window());
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setObjectName("offsetSaveWarning");
        // open() shows the box without blocking, and WA_DeleteOnClose frees it when it is
        // dismissed.
        box->open();
        return;
    }
    // Publishing happens only after a successful write and before the window closes.
    SendSignalToQbx();
    CancelButtonEvent();
}

void OkCancelButton::CancelButtonEvent()
{
    emit CloseWindow();
}

void RefreshButton::SetButtonStyle()
{
    setFocusPolicy(Qt::NoFocus);
    setText("Refresh");
}

void RefreshButton::InitRefreshButtonConnection() const
{
    connect(this, &QPushButton::clicked, this, &RefreshButton::RefreshPage);
}

void RefreshButton::RefreshPage()
{
    if (!path_.empty()) {
        // With no path the file is not read, and utility_ keeps what it held before.
        utility_.ReadJson(path_);
    }
    if (xLabel_ != nullptr) {
        xLabel_->SetOffsetValue("offsetX");
    }
    if (yLabel_ != nullptr) {
        yLabel_->SetOffsetValue("offsetY");
    }
    QStringList topics;
    for (const std::string& topic : utility_.GetTopicTfInJson().GetNeedModifiedTopics()) {
        topics << QString::fromStdString(topic);
    }
    QStringList frames;
    for (const std::string& frame : utility_.GetTopicTfInJson().GetNeedModifiedTfChildFrameIds()) {
        frames << QString::fromStdString(frame);
    }
    if (typeBox_ != nullptr) {
        typeBox_->SetTopics(topics);
    }
    if (tree_ != nullptr) {
        tree_->SetTf(frames);
    }
    if (list_ != nullptr) {
        list_->SetTopicStatus(topics);
    }
    // All three widgets receive their new data before any of them is refreshed, and the search
    // text is cleared before the list refresh.
    if (typeBox_ != nullptr) {
        typeBox_->Refresh();
    }
    if (searchBox_ != nullptr) {
        searchBox_->clear();
    }
    if (list_ != nullptr) {
        list_->Refresh();
    }
    if (tree_ != nullptr) {
        tree_->Refresh();
    }
}
