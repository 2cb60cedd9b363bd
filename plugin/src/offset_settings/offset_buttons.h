#ifndef TARNVIEW_OFFSET_SETTINGS_OFFSET_BUTTONS_H
#define TARNVIEW_OFFSET_SETTINGS_OFFSET_BUTTONS_H

#include <map>
#include <string>

#include <QLabel>
#include <QPushButton>
#include <QString>

#include <ros/node_handle.h>
#include <ros/publisher.h>
#include <rapidjson/document.h>

#include "offset_settings/topic_tf_utility.h"

class SearchBox;
class TfTree;
class TopicList;
class TypeComboBox;

// Shows one of the map offset parameters ("offsetX", "offsetY").
class OffsetXyDisplay : public QLabel {
    Q_OBJECT
public:
    explicit OffsetXyDisplay(QWidget* parent = nullptr) : QLabel(parent) {}
    // A missing parameter keeps the value shown before. Fixed notation with two
    // decimals, so that a UTM offset of some millions stays readable.
    void SetOffsetValue(const std::string& name);
    double Value() const { return value_; }

private:
    ros::NodeHandle node_;
    double value_ = 0.0;
};

// "Ok" writes the offset filter file and asks the data server to reload it; "Cancel" closes.
class OkCancelButton : public QPushButton {
    Q_OBJECT
public:
    explicit OkCancelButton(QWidget* parent = nullptr) : QPushButton(parent) {}

    void SetButtonType(const QString& type) { type_ = type; }
    void SetTfTree(TfTree* tree) { tree_ = tree; }
    void SetTopicsList(TopicList* list) { list_ = list; }
    void SetPublisher(const ros::Publisher& publisher) { publisher_ = publisher; }
    void SetConfigFilePath(const std::string& path) { path_ = path; }
    void InitOkCancelButtonConnection() const;
    void SetButtonStyle();

    // Writes the file; false when it could not be written (or no path is known).
    bool WriteJson();
    static void AddCheckedItem(rapidjson::Document& document, const std::map<std::string, Qt::CheckState>& states,
                               const char* key);
    void SendSignalToQbx() const;
    const std::string& ConfigFilePath() const { return path_; }

signals:
    void CloseWindow();

public slots:
    // Returns (through the dialog) only after a save: a failed write keeps the dialog
    // open with a warning and sends no reload request.
    void OkButtonEvent();
    void CancelButtonEvent();

private:
    QString type_;
    TfTree* tree_ = nullptr;
    TopicList* list_ = nullptr;
    ros::Publisher publisher_;
    std::string path_;
};

// Reloads every part of the dialog from the file, the parameters, the master and tf2.
class RefreshButton : public QPushButton {
    Q_OBJECT
public:
    explicit RefreshButton(QWidget* parent = nullptr) : QPushButton(parent) {}

    void SetSearchBox(SearchBox* box) { searchBox_ = box; }
    void SetTypeBox(TypeComboBox* box) { typeBox_ = box; }
    void SetXlabel(OffsetXyDisplay* label) { xLabel_ = label; }
    void SetYlabel(OffsetXyDisplay* label) { yLabel_ = label; }
    void SetTfTree(TfTree* tree) { tree_ = tree; }
    void SetTopicsList(TopicList* list) { list_ = list; }
    void SetConfigFilePath(const std::string& path) { path_ = path; }
    void SetButtonStyle();
    void InitRefreshButtonConnection() const;

public slots:
    void RefreshPage();

private:
    SearchBox* searchBox_ = nullptr;
    TypeComboBox* typeBox_ = nullptr;
    OffsetXyDisplay* xLabel_ = nullptr;
    OffsetXyDisplay* yLabel_ = nullptr;
    TfTree* tree_ = nullptr;
    TopicList* list_ = nullptr;
    TopicTfUtility utility_;
    std::string path_;
};

#endif
