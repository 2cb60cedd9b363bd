/*
 * Builds the offset dialog's topic picker: a type filter combo box, a search field with a lens
 * button, and a list with one check box per topic. TopicList::SetTopicStatus merges the master's
 * topics with the filter file's topics into working states and types. Refresh and the two filters
 * then narrow these by search text and type into shownStates_ and build one row per shown topic.
 * Before each rebuild the shown rows' ticks are copied back into the working states, so ticks
 * survive filtering. A header check box mirrors the rows as checked, unchecked or partial, and
 * ticking it sets every enabled row.
 */
#include "offset_settings/topic_widgets.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>

#include "common/set_qss.h"
#include "offset_settings/offset_settings_log.h"
#include "offset_settings/topic_tf_utility.h"

namespace {
const QString kAll = "All";
const QString kUnknown = "unknown";
const QString kNotOffsettableTip = "Not 3D visualized data, so cannot be offset.";

// Row label format. ParseTopic reverses it: "radar[custom/RadarTrackArray]" gives back "radar",
// which is how rows are matched back to topics.
QString RowText(const QString& topic, const QString& type)
{
    return topic + "[" + type + "]";
}
}  // namespace

TypeComboBox::TypeComboBox(QWidget* parent) : QComboBox(parent)
{
    // Offsettable message types. The list also holds kUnknown, the type given to file topics the
    // master does not list, so those count as offsettable.
    displayTypes_ << "visualization_msgs/Marker" << "visualization_msgs/MarkerArray" << "nav_msgs/GridCells"
                  << "nav_msgs/OccupancyGrid" << "nav_msgs/Path" << "geometry_msgs/PointStamped"
                  << "geometry_msgs/PolygonStamped" << "geometry_msgs/PoseStamped" << "custom/ObjectArray"
                  << "custom/RadarDetectArray" << "custom/RadarTrackArray" << kUnknown;
}

// Appends items without clearing (Refresh clears first); tf is skipped. A master type is offered
// when it is offsettable or belongs to a file topic. counter counts master entries that are file
// topics, so if the file names three topics and the master lists two, "unknown" is offered.
void TypeComboBox::SetItem()
{
    const ros::master::V_TopicInfo topics = TopicTfUtility::GetMasterTopics();
    addItem(kAll);
    types_.clear();
    int counter = 0;
    for (const auto& info : topics) {
        const QString name = TopicTfUtility::ParseTopic(QString::fromStdString(info.name));
        if (name == "tf") {
            continue;
        }
        const QString type = QString::fromStdString(info.datatype);
        const bool inFile = fileTopics_.contains(name);
        if (inFile) {
            ++counter;
        }
        if (displayTypes_.contains(type) || inFile) {
            types_.insert(type);
        }
    }
    if (fileTopics_.size() > counter) {
        addItem(kUnknown);
    }
    // types_ is a std::set, so after "All" and "unknown" each type appears once, in sorted order.
    for (const QString& type : types_) {
        addItem(type);
    }
}

void TypeComboBox::Refresh()
{
    clear();
    SetItem();
    // After the refill the current item is the first one added, "All".
    setToolTip(currentText());
}

void TypeComboBox::SetTypeBoxStyle(const QString& styleName)
{
    SetQss(tarnview::LogOffsetSettings).SetStyle(this, styleName);
}

// SetSearchButton must come first for the lens to be styled and laid out. The stretch pushes the
// lens to the right end, and the 10-pixel right margin together with the 25-pixel text margin from
// SetStyle keeps typed text clear of it.
void SearchBox::SetSearchBoxHeight(int height)
{
    SetStyle(height);
    layout_ = new QHBoxLayout(this);
    layout_->addStretch();
    if (searchButton_ != nullptr) {
        layout_->addWidget(searchButton_);
    }
    layout_->setContentsMargins(0, 0, 10, 0);
}

void SearchBox::SetStyle(int height)
{
    setFrame(false);
    setPlaceholderText("  Search");
    const SetQss qss(tarnview::LogOffsetSettings);
    if (searchButton_ != nullptr) {
        qss.SetStyle(searchButton_, lensStyle_);
        searchButton_->setCursor(Qt::PointingHandCursor);
        searchButton_->setFocusPolicy(Qt::NoFocus);
        searchButton_->setFixedSize(15, 15);
    }
    qss.SetStyle(this, boxStyle_);
    setMaximumHeight(height);
    setTextMargins(0, 0, 25, 0);
}

TopicList::~TopicList()
{
    // The rows' check boxes must not report into a half-destroyed list.
    ClearItem();
}

void TopicList::InitTopicListConnection() const
{
    // The type box, search field, lens button and header must all be set beforehand.
    connect(typeBox_, &QComboBox::textActivated, this, &TopicList::TypeFilter);
    connect(searchBox_, &QLineEdit::returnPressed, this, &TopicList::SearchFilter);
    connect(searchButton_, &QPushButton::clicked, this, &TopicList::SearchFilter);
    connect(header_, &QCheckBox::stateChanged, this, &TopicList::OtherTopicStateChanged);
}

void TopicList::SetTopicListStyle(const QString& styleName)
{
    SetQss(tarnview::LogOffsetSettings).SetStyle(this, styleName);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setWordWrap(true);
}

// Master topics other than tf enter unchecked when their type is offsettable or the file names
// them. Each file topic is then checked, unless the master gives it a type outside the offsettable
// list; such a topic stays unchecked and is marked not offsettable. File topics the master lacks
// get the type "unknown". Without a type box, a temporary TypeComboBox supplies the default type
// list.
void TopicList::SetTopicStatus(const QStringList& fileTopics)
{
    const ros::master::V_TopicInfo topics = TopicTfUtility::GetMasterTopics();
    topicStates_.clear();
    topicTypes_.clear();
    notOffsettable_.clear();
    const QStringList offsettable =
        typeBox_ != nullptr ? typeBox_->GetDisplayTypeList() : TypeComboBox().GetDisplayTypeList();
    for (const auto& info : topics) {
        const QString name = TopicTfUtility::ParseTopic(QString::fromStdString(info.name));
        if (name == "tf") {
            continue;
        }
        const QString type = QString::fromStdString(info.datatype);
        if (!offsettable.contains(type) && !fileTopics.contains(name)) {
            continue;
        }
        topicStates_[name] = Qt::Unchecked;
        topicTypes_[name] = type;
    }
    for (const QString& topic : fileTopics) {
        auto type = topicTypes_.find(topic);
        if (type != topicTypes_.end() && !offsettable.contains(type->second)) {
            if (!notOffsettable_.contains(topic)) {
                notOffsettable_.append(topic);
            }
            continue;
        }
        if (topicStates_.find(topic) == topicStates_.end()) {
            topicTypes_[topic] = kUnknown;
        }
        topicStates_[topic] = Qt::Checked;
    }
    // Snapshot that IsTopicModified compares against.
    refreshStates_ = topicStates_;
}

void TopicList::Refresh()
{
    ClearItem();
    // Refresh ignores the current search text and selected type and shows every topic.
    DisplayTopic(QString(), kAll);
    BuildTopicList();
}

// Matching is a case-sensitive substring test on the whole row text, so the type can match too:
// "Path" keeps "plan[nav_msgs/Path]". An empty search keeps every row of the type.
void TopicList::DisplayTopic(const QString& search, const QString& type)
{
    shownStates_.clear();
    for (const auto& entry : topicStates_) {
        const QString& topicType = topicTypes_[entry.first];
        if (type != kAll && topicType != type) {
            continue;
        }
        if (!RowText(entry.first, topicType).contains(search, Qt::CaseSensitive)) {
            continue;
        }
        shownStates_[entry.first] = entry.second;
    }
}

void TopicList::BuildTopicList()
{
    // shownStates_ is a std::map, so rows appear sorted by topic name.
    for (const auto& entry : shownStates_) {
        auto* box = new QCheckBox(RowText(entry.first, topicTypes_[entry.first]), this);
        SetNodeCheckBoxStyle(box);
        auto* item = new QListWidgetItem(this);
        setItemWidget(item, box);
        item->setSizeHint(QSize(box->width() + 10, box->height() + 5));
        // The box is connected before its state is set, so setting Checked fires
        // TopicStateChanged. The call after the loop covers rows left unchecked and an empty list.
        connect(box, &QCheckBox::stateChanged, this, &TopicList::TopicStateChanged);
        box->setCheckState(entry.second);
        if (notOffsettable_.contains(entry.first)) {
            // Not-offsettable rows were never ticked in SetTopicStatus, so they stay unticked and
            // cannot be changed.
            box->setEnabled(false);
            box->setToolTip(kNotOffsettableTip);
        }
    }
    TopicStateChanged();
}

void TopicList::ClearItem()
{
    while (count() > 0) {
        QCheckBox* box = RowBox(0);
        if (box != nullptr) {
            // Each box is disconnected before removal, so tearing down rows does not run
            // TopicStateChanged. takeItem hands back the item, which is deleted here.
            disconnect(box, &QCheckBox::stateChanged, this, &TopicList::TopicStateChanged);
            removeItemWidget(item(0));
        }
        delete takeItem(0);
    }
}

QCheckBox* TopicList::RowBox(int row) const
{
    return qobject_cast<QCheckBox*>(itemWidget(item(row)));
}

// Linear scan over the shown rows; it returns null when the topic is filtered out.
QCheckBox* TopicList::RowCheckBox(const QString& topic) const
{
    for (int row = 0; row < count(); ++row) {
        QCheckBox* box = RowBox(row);
        if (box != nullptr && TopicTfUtility::ParseTopic(box->text()) == topic) {
            return box;
        }
    }
    return nullptr;
}

void TopicList::StoreShownStates()
{
    for (int row = 0; row < count(); ++row) {
        QCheckBox* box = RowBox(row);
        if (box == nullptr) {
            continue;
        }
        const QString topic = TopicTfUtility::ParseTopic(box->text());
        // Only topics already in the working states are updated, so a row never adds a topic.
        if (topicStates_.find(topic) != topicStates_.end()) {
            topicStates_[topic] = box->checkState();
        }
    }
}

std::map<QString, Qt::CheckState> TopicList::GetTopicListCheckStatus()
{
    // Not const because the shown ticks are copied into the working states first.
    StoreShownStates();
    return topicStates_;
}

// Works on a copy, so the list is left untouched. Only whether a state is Checked matters, topics
// missing from the snapshot count as unchecked, and not-offsettable topics never count. For
// example, a file topic checked at refresh and unticked now returns true.
bool TopicList::IsTopicModified() const
{
    std::map<QString, Qt::CheckState> current = topicStates_;
    for (int row = 0; row < count(); ++row) {
        QCheckBox* box = RowBox(row);
        if (box != nullptr) {
            current[TopicTfUtility::ParseTopic(box->text())] = box->checkState();
        }
    }
    for (const auto& entry : current) {
        auto before = refreshStates_.find(entry.first);
        const Qt::CheckState old = before == refreshStates_.end() ? Qt::Unchecked : before->second;
        if ((entry.second == Qt::Checked) != (old == Qt::Checked) && !notOffsettable_.contains(entry.first)) {
            return true;
        }
    }
    return false;
}

void TopicList::SetNodeCheckBoxStyle(QCheckBox* checkBox) const
{
    SetQss(tarnview::LogOffsetSettings).SetStyle(checkBox, checkBoxStyle_);
    checkBox->setFocusPolicy(Qt::NoFocus);
}

void TopicList::SearchFilter()
{
    const QString search = searchBox_ != nullptr ? searchBox_->text() : QString();
    // An empty search returns without rebuilding, so clearing the field keeps the last filtered
    // rows until a type is chosen.
    if (search.isEmpty()) {
        return;
    }
    StoreShownStates();
    ClearItem();
    DisplayTopic(search, typeBox_ != nullptr ? typeBox_->currentText() : kAll);
    BuildTopicList();
}

void TopicList::TypeFilter(const QString& text)
{
    if (text.isEmpty()) {
        return;
    }
    StoreShownStates();
    ClearItem();
    // The current search text is kept, so the type and the search filter together.
    DisplayTopic(searchBox_ != nullptr ? searchBox_->text() : QString(), text);
    BuildTopicList();
    if (typeBox_ != nullptr) {
        typeBox_->setToolTip(typeBox_->currentText());
    }
}

void TopicList::OtherTopicStateChanged(int state)
{
    // A partial state has no single row state to copy, so it is ignored.
    if (state == Qt::PartiallyChecked) {
        return;
    }
    for (int row = 0; row < count(); ++row) {
        QCheckBox* box = RowBox(row);
        // Disabled rows are skipped. Each row's setCheckState fires TopicStateChanged, which keeps
        // the header in step.
        if (box == nullptr || notOffsettable_.contains(TopicTfUtility::ParseTopic(box->text()))) {
            continue;
        }
        box->setCheckState(static_cast<Qt::CheckState>(state));
    }
}

// Counts only enabled rows. The header is Checked when all of them are ticked, partial when one up
// to all but one are ticked, and unchecked otherwise. For example, 2 of 3 gives partial, while 0
// of 3, no enabled rows or an empty list gives unchecked.
void TopicList::TopicStateChanged()
{
    if (header_ == nullptr) {
        return;
    }
    int offsettable = 0;
    int ticked = 0;
    for (int row = 0; row < count(); ++row) {
        QCheckBox* box = RowBox(row);
        if (box == nullptr || notOffsettable_.contains(TopicTfUtility::ParseTopic(box->text()))) {
            continue;
        }
        ++offsettable;
        if (box->checkState() == Qt::Checked) {
            ++ticked;
        }
    }
    // The header is set without its signal: it agrees with the rows, so there is
    // nothing for OtherTopicStateChanged to do.
    const bool blocked = header_->blockSignals(true);
    if (count() == 0 || (ticked == offsettable && offsettable != 0) || ticked < 1 || ticked >= offsettable) {
        // Tristate is switched off for full states, so a click toggles only between checked and
        // unchecked. Setting PartiallyChecked makes the box tristate again.
        header_->setTristate(false);
        header_->setCheckState(count() != 0 && ticked == offsettable && offsettable != 0 ? Qt::Checked
                                                                                         : Qt::Unchecked);
    } else {
        header_->setCheckState(Qt::PartiallyChecked);
    }
    // The previous blocking state is restored rather than set to false, so a caller that had
    // blocked the header's signals keeps them blocked.
    header_->blockSignals(blocked);
}
