/*
 * Declares the offset settings dialog, with private layout builders and getters that expose each
 * child widget. Every widget pointer stays null until Init builds the layout, and the children are
 * owned by the dialog through Qt parenting. SetPublisher and SetContext must be called before
 * Init, because Init copies their values into the Ok button and the tf tree.
 */
#ifndef TARNVIEW_OFFSET_SETTINGS_OFFSET_SETTINGS_GUI_H
#define TARNVIEW_OFFSET_SETTINGS_OFFSET_SETTINGS_GUI_H

#include <string>

#include <QDialog>

#include <ros/node_handle.h>
#include <ros/publisher.h>

#include "common/set_qss.h"
#include "offset_settings/offset_settings_log.h"
#include "offset_settings/tips.h"

class QCheckBox;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QMessageBox;
class QPushButton;
class QVBoxLayout;
class OffsetXyDisplay;
class OkCancelButton;
class RefreshButton;
class SearchBox;
class TfTree;
class TopicList;
class TypeComboBox;

namespace rviz {
class DisplayContext;
}  // namespace rviz

namespace tarnview {

// The modal dialog of the map offset settings tool.
class OffsetSettingsGui : public QDialog {
    Q_OBJECT
public:
    // The dialog has no parent, and nothing is built until Init.
    OffsetSettingsGui();

    // The publisher is copied into the Ok button during Init, so a call after Init does not reach
    // that button.
    void SetPublisher(const ros::Publisher& publisher) { publisher_ = publisher; }
    // The context is passed on to the tf tree during Init only.
    void SetContext(rviz::DisplayContext* context) { context_ = context; }
    void Init();
    void RefreshPage() const;
    // This overrides QDialog::reject so that unsaved topic or tf changes prompt before the dialog
    // closes.
    void reject() override;
    void CreateExitMessageBox();
    void CloseMessageBox() const;

    // Each getter returns null before Init.
    TopicList* GetTopicList() const { return topicList_; }
    TfTree* GetTfTree() const { return tfTree_; }
    OkCancelButton* GetOkButton() const { return okButton_; }
    OkCancelButton* GetCancelButton() const { return cancelButton_; }
    RefreshButton* GetRefreshButton() const { return refreshButton_; }
    TypeComboBox* GetTypeBox() const { return typeBox_; }
    SearchBox* GetSearchBox() const { return searchBox_; }
    QPushButton* GetSearchButton() const { return searchButton_; }
    QCheckBox* GetTopicsCheckBox() const { return topicsCheckBox_; }
    OffsetXyDisplay* GetXDisplay() const { return xDisplay_; }
    OffsetXyDisplay* GetYDisplay() const { return yDisplay_; }
    QLabel* GetPathNotice() const { return pathNotice_; }
    const std::string& GetConfigFilePath() const { return configFilePath_; }

public slots:
    void CloseWindow();

private:
    void InitConfigFilePath();
    void SetOffsetLayout();
    void SetXyLayout();
    void SetSelectLayout();
    void SetFilterLayout(QVBoxLayout* layout);
    void SetTypeBox(QHBoxLayout* layout);
    void SetSearchBox(QHBoxLayout* layout);
    void SetTopicListHeader(QVBoxLayout* layout);
    void SetTopicsCheckBoxStyle();
    void SetTopicsLayout(QVBoxLayout* layout);
    void SetTopicsList(QVBoxLayout* layout);
    void SetTfLayout(QVBoxLayout* layout);
    void SetTfTree(QVBoxLayout* layout);
    void SetLine(QVBoxLayout* layout);
    void SetRefreshButton();
    void SetOkCancelLayout();
    QLabel* TitleLabel(const QString& text);

    SetTips tips_;
    // Style sheet problems are logged under the offset settings module.
    SetQss qss_{LogOffsetSettings};
    QVBoxLayout* mainLayout_ = nullptr;
    QGroupBox* selectGroupBox_ = nullptr;
    QHBoxLayout* buttonLayout_ = nullptr;
    RefreshButton* refreshButton_ = nullptr;
    OkCancelButton* okButton_ = nullptr;
    OkCancelButton* cancelButton_ = nullptr;
    TfTree* tfTree_ = nullptr;
    TopicList* topicList_ = nullptr;
    QPushButton* searchButton_ = nullptr;
    QCheckBox* topicsCheckBox_ = nullptr;
    SearchBox* searchBox_ = nullptr;
    TypeComboBox* typeBox_ = nullptr;
    OffsetXyDisplay* xDisplay_ = nullptr;
    OffsetXyDisplay* yDisplay_ = nullptr;
    // Set only while the unsaved-changes prompt is open.
    QMessageBox* exitMessageBox_ = nullptr;
    // Shown when the data server has not told where the installation is.
    QLabel* pathNotice_ = nullptr;
    // These are Qt resource paths of the style sheets applied while the layout is built.
    const QString typeBoxStyle_ = ":/qss/type_qcombobox.qss";
    const QString topicListStyle_ = ":/qss/topiclist_qlistwidget.qss";
    const QString selectGroupBoxStyle_ = ":/qss/select_group_box_qgroupbox.qss";
    const QString lineStyle_ = ":/qss/line_qframe.qss";
    const QString nodeCheckBoxStyle_ = ":/qss/node_qcheckbox.qss";
    const QString topicCheckBoxGroupStyle_ = ":/qss/topic_check_box_qgroupbox.qss";
    const QString labelFontStyle_ = ":/qss/label_font.qss";
    rviz::DisplayContext* context_ = nullptr;
    // This handle reads the "tarnPath" parameter.
    ros::NodeHandle node_;
    ros::Publisher publisher_;
    // The file name is appended to tarnPath plus "config/".
    const std::string fileName_ = "map_offset_filter_setting.json";
    // An empty path disables saving and shows pathNotice_.
    std::string configFilePath_;
};

}  // namespace tarnview

#endif
