/*
 * Saves and restores the message viewer's data panels in an rviz::Config tree. Save writes a
 * panelList/panel_i node for each index that has both a dock and a non-null record. Each node
 * holds the common settings, then either a table (array) section or a key-value section; pending
 * restore data of the matching kind is written in place of the live views. Load reads the same
 * keys into newly allocated PanelData objects, ordered by the number in each panel_, topic_,
 * field_ and constant_ key, and gives their ownership to the caller. OnInitialize must run before
 * both, because it fetches the panel that Save and Load read.
 */
#include "msg_viewer_panel/panel/msg_data_config.h"

#include <map>

#include <QCheckBox>
#include <QGridLayout>
#include <QLayoutItem>

#include <rviz/panel_dock_widget.h>

#include "msg_viewer_panel/data/column_kinds.h"
#include "msg_viewer_panel/data/msg_record.h"
#include "msg_viewer_panel/definition/msg_definition_widget.h"
#include "msg_viewer_panel/panel/msg_data_panel.h"
#include "msg_viewer_panel/panel/msg_viewer_panel.h"
#include "msg_viewer_panel/views/edit_label.h"
#include "msg_viewer_panel/views/key_value_grid.h"
#include "msg_viewer_panel/views/key_value_item.h"
#include "msg_viewer_panel/views/key_value_view.h"
#include "msg_viewer_panel/views/status_bar_view.h"
#include "msg_viewer_panel/views/structured_data_view.h"
#include "msg_viewer_panel/views/table_model.h"
#include "msg_viewer_panel/views/table_view.h"

namespace tarnview {

namespace {
// mapGetValue leaves the QVariant invalid for a missing key, so a missing value reads as false, 0
// or an empty string.
QVariant ValueOf(const rviz::Config& config, const QString& key)
{
    QVariant value;
    config.mapGetValue(key, &value);
    return value;
}

// The number of a numbered key: the key without every occurrence of prefix, 0 when the
// rest is no number.
int NumberOf(const QString& key, const QString& prefix)
{
    QString rest = key;
    rest.remove(prefix, Qt::CaseSensitive);
    bool ok = false;
    // For example, "panel_12" with prefix "panel_" gives 12. A key such as "panel_x" gives 0, so
    // it shares number 0 with "panel_0", and Load keeps whichever of them it reads last.
    const int number = rest.toInt(&ok, 10);
    return ok ? number : 0;
}
}  // namespace

MsgDataConfig::MsgDataConfig(QObject* parent) : QObject(parent) {}

void MsgDataConfig::OnInitialize()
{
    // qobject_cast gives null when the parent is not a MsgDataPanel, and Save and Load then return
    // without doing anything.
    panel = qobject_cast<MsgDataPanel*>(parent());
}

// ---- saving -----------------------------------------------------------------------------------

void MsgDataConfig::Save(rviz::Config config) const
{
    if (panel == nullptr) {
        return;
    }
    rviz::Config list = config.mapMakeChild("panelList");
    const int count = panel->GetDocks().size();
    // The loop is bounded by both the dock count and the record count. A null record is skipped,
    // which leaves a gap in the panel_ numbers; Load accepts gaps because it only sorts by number.
    for (int i = 0; i < count && i < panel->GetRecords().size(); ++i) {
        const MsgRecord* record = panel->GetRecords()[i];
        if (record == nullptr) {
            continue;
        }
        rviz::Config node = list.mapMakeChild(QString("panel_%1").arg(i));
        // Written at the panel's top level so that Load can choose the data kind before reading
        // anything else.
        node.mapSetValue("hasArrayField", record->hasArrayField);
        SavePanel(i, node);
        if (record->hasArrayField) {
            SaveArrayPanel(i, node);
        } else {
            SaveKeyValuePanel(i, node);
        }
    }
}

void MsgDataConfig::SavePanel(int index, rviz::Config config) const
{
    MsgViewerPanel* settings = panel->GetSettingsWidget();
    // Without a settings widget the panel is saved unchecked, and without a check box its name is
    // saved empty.
    QCheckBox* box = settings != nullptr ? settings->GetCheckBox(index) : nullptr;
    config.mapSetValue("isChecked", settings != nullptr && settings->IsChecked(index));
    config.mapSetValue("panelName", box != nullptr ? box->property("displayText").toString() : QString());
    rviz::Config position = config.mapMakeChild("widgetPosition");
    // index is below the dock count because of Save's loop bound. A null dock saves a zero
    // rectangle.
    const rviz::PanelDockWidget* dock = panel->GetDocks()[index];
    position.mapSetValue("x", dock != nullptr ? dock->x() : 0);
    position.mapSetValue("y", dock != nullptr ? dock->y() : 0);
    position.mapSetValue("width", dock != nullptr ? dock->width() : 0);
    position.mapSetValue("height", dock != nullptr ? dock->height() : 0);
    SaveReeditPanel(index, config);
}

void MsgDataConfig::SaveReeditPanel(int index, rviz::Config config) const
{
    const MsgDefinitionWidget* definition = panel->GetDefinitionWidget();
    rviz::Config reedit = config.mapMakeChild("reeditPanel");
    rviz::Config items = reedit.mapMakeChild("selectedItemMap");
    rviz::Config search = reedit.mapMakeChild("fieldSearchResult");
    // The empty child maps are still created without a definition widget, so Load finds the same
    // keys either way.
    if (definition == nullptr) {
        reedit.mapSetValue("selectedArrayName", QString());
        return;
    }
    for (const auto& topic : definition->GetSelectedItemMap(index)) {
        rviz::Config child = items.mapMakeChild(QString::fromStdString(topic.first));
        for (const auto& item : topic.second) {
            // Each item becomes an entry under its topic's child. A repeated item key in one topic
            // overwrites the earlier value, so only the last one is kept.
            child.mapSetValue(QString::fromStdString(item.first), QString::fromStdString(item.second));
        }
    }
    for (const auto& entry : definition->GetFieldSearchResult(index)) {
        search.mapSetValue(entry.first, entry.second);
    }
    reedit.mapSetValue("selectedArrayName", QString::fromStdString(definition->GetSelectedArrayName(index)));
}

void MsgDataConfig::HandleArrayFields(TableModel* model, QVector<QString>& fields,
                                      QMap<QString, Constants>& constants) const
{
    // order[p] is the title index shown at column position p, so fields are collected in display
    // order. Deleted titles and out-of-range indexes are left out.
    const QVector<int32_t>& order = model->GetColumnOrder();
    const QVector<QString>& titles = model->GetTitles();
    for (int p = 0; p < order.size(); ++p) {
        const int field = order[p];
        if (field < 0 || field >= titles.size()) {
            continue;  // a column order that names no title saves nothing for it
        }
        const QString& title = titles[field];
        if (model->GetDeletedTitles().contains(title)) {
            continue;
        }
        fields.append(title);
        // Constants are keyed by title. A column with no convert choice gets an empty list.
        constants[title] = model->GetConvertChoices().value(field);
    }
}

// Replaces each color column with four member fields in the same place. For example, [a, c, b]
// with c a color becomes [a, c+ch0, c+ch1, c+ch2, c+ch3, b], where ch0 to ch3 stand for the four
// kColorChannels suffixes. Types are keyed by topic plus field name.
void MsgDataConfig::HandleArrayColors(const QString& topic, QVector<QString>& fields,
                                      QMap<QString, QString>& types) const
{
    int position = 0;
    while (position < fields.size()) {
        const QString field = fields[position];
        if (!IsColorColumnType(types.value(topic + field))) {
            ++position;
            continue;
        }
        // The color entry and its type are dropped, so only its members are saved.
        fields.remove(position);
        types.remove(topic + field);
        for (int c = 0; c < 4; ++c) {
            const QString member = field + kColorChannels[c];
            fields.insert(position + c, member);
            types.insert(topic + member, kSavedColorMemberType);
        }
        // Skips past the four members just inserted so that they are not tested again.
        position += 4;
    }
}

void MsgDataConfig::SaveArrayPanel(int index, rviz::Config config) const
{
    const MsgRecord* record = panel->GetRecords()[index];
    // Only pending data of the array kind is written back. Pending data of the other kind falls
    // through to the live table.
    if (const MsgRecordStruct::PanelData* pending = panel->PendingRestore(index)) {
        if (const auto* array = dynamic_cast<const MsgRecordStruct::ArrayPanelData*>(pending)) {
            SaveLoadedArrayPanel(index, *array, config);
            return;
        }
    }
    // The topic is the first entry of topicsFields, or empty when it has none.
    const QString topic =
        record->topicsFields.empty() ? QString() : QString::fromStdString(record->topicsFields.begin()->first);
    const StructuredDataView* view = index < panel->GetViews().size() ? panel->GetViews()[index].data() : nullptr;
    // Without a view, table or model, the panel saves status 0, sortIndex -1 and an empty
    // fieldList.
    TableModel* model = view != nullptr && view->GetTableView() != nullptr ? view->GetTableView()->GetModel() : nullptr;

    QVector<QString> fields;
    QMap<QString, Constants> constants;
    QMap<QString, QString> types;
    int status = 0;
    int sortIndex = -1;
    if (model != nullptr) {
        status = model->GetStatus();
        const int sortField = model->GetSortIndex();
        // The sort column is turned into its title first and then found among the kept fields. A
        // deleted or out-of-range sort column saves -1.
        const QString sortTitle =
            sortField >= 0 && sortField < model->GetTitles().size() ? model->GetTitles()[sortField] : QString();
        HandleArrayFields(model, fields, constants);
        sortIndex = sortTitle.isEmpty() ? -1 : fields.indexOf(sortTitle);
        types = model->GetTitleTypes();
        HandleArrayColors(topic, fields, types);
    }
    config.mapSetValue("topicName", topic);
    config.mapSetValue("showStatus", status);
    config.mapSetValue("sortIndex", sortIndex);
    rviz::Config list = config.mapMakeChild("fieldList");
    for (int k = 0; k < fields.size(); ++k) {
        rviz::Config field = list.mapMakeChild(QString("field_%1").arg(k));
        const QString& name = fields[k];
        field.mapSetValue("fieldName", name);
        field.mapSetValue("fieldType", types.value(topic + name));
        // The nickname comes from the record, looked up by topic and field name.
        field.mapSetValue("fieldNickName",
                          QString::fromStdString(record->GetFieldsNickName(topic.toStdString(), name.toStdString())));
        // Color members are not keys in constants, so they get an empty list and SaveConstants
        // writes nothing for them.
        SaveConstants(constants.value(name), field);
    }
}

void MsgDataConfig::SaveLoadedArrayPanel(int /*index*/, const MsgRecordStruct::ArrayPanelData& data,
                                         rviz::Config config) const
{
    config.mapSetValue("topicName", data.topicName);
    config.mapSetValue("showStatus", data.showStatus);
    config.mapSetValue("sortIndex", data.sortIndex);
    SaveFieldList(data.fieldList, config);
}

void MsgDataConfig::SaveFieldList(const QVector<MsgRecordStruct::FieldData>& fields, rviz::Config config) const
{
    rviz::Config list = config.mapMakeChild("fieldList");
    // Fields are numbered by their list position, so sorting by number on load restores this
    // order.
    for (int k = 0; k < fields.size(); ++k) {
        rviz::Config field = list.mapMakeChild(QString("field_%1").arg(k));
        field.mapSetValue("fieldName", fields[k].fieldName);
        field.mapSetValue("fieldType", fields[k].fieldType);
        field.mapSetValue("fieldNickName", fields[k].fieldNickName);
        SaveConstants(fields[k].constantList, field);
    }
}

void MsgDataConfig::SaveLoadedKeyValuePanel(const MsgRecordStruct::KeyValuePanelData& data,
                                            rviz::Config config) const
{
    rviz::Config list = config.mapMakeChild("topicList");
    for (int j = 0; j < data.topicList.size(); ++j) {
        rviz::Config topic = list.mapMakeChild(QString("topic_%1").arg(j));
        topic.mapSetValue("topicName", data.topicList[j].topicName);
        topic.mapSetValue("topicNickName", data.topicList[j].topicNickName);
        SaveFieldList(data.topicList[j].fieldList, topic);
    }
}

// Walks the grid row by row, left to right, so the result follows the on-screen order rather than
// the order items were added. Cells that hold no KeyValueItem, including those without a widget,
// are added as null so positions stay aligned.
QVector<KeyValueItem*> MsgDataConfig::OrderKeyValueItems(QGridLayout* layout) const
{
    QVector<KeyValueItem*> ordered;
    if (layout == nullptr) {
        return ordered;
    }
    for (int row = 0; row < layout->rowCount(); ++row) {
        for (int column = 0; column < layout->columnCount(); ++column) {
            QLayoutItem* item = layout->itemAtPosition(row, column);
            if (item == nullptr) {
                continue;
            }
            ordered.append(qobject_cast<KeyValueItem*>(item->widget()));
        }
    }
    return ordered;
}

void MsgDataConfig::SaveKeyValuePanel(int index, rviz::Config config) const
{
    // The same pending-data rule as for tables, here for the key-value kind.
    if (const MsgRecordStruct::PanelData* pending = panel->PendingRestore(index)) {
        if (const auto* keyValue = dynamic_cast<const MsgRecordStruct::KeyValuePanelData*>(pending)) {
            SaveLoadedKeyValuePanel(*keyValue, config);
            return;
        }
    }
    rviz::Config list = config.mapMakeChild("topicList");
    const StructuredDataView* view = index < panel->GetViews().size() ? panel->GetViews()[index].data() : nullptr;
    const KeyValueView* keyValueView = view != nullptr ? view->GetKeyValueView() : nullptr;
    // Without a key-value view, only an empty topicList is written.
    if (keyValueView == nullptr) {
        return;
    }
    const QList<KeyValuePanel*> panels = keyValueView->GetKeyValuePanels();
    for (int j = 0; j < panels.size(); ++j) {
        rviz::Config topicNode = list.mapMakeChild(QString("topic_%1").arg(j));
        const StatusBarView* statusBar = panels[j]->GetStatusBarView();
        const KeyValueGrid* grid = panels[j]->GetKeyValueGrid();
        const QString topicName = statusBar != nullptr ? statusBar->GetTopicName() : QString();
        topicNode.mapSetValue("topicName", topicName);
        topicNode.mapSetValue("topicNickName", statusBar != nullptr ? statusBar->GetTopicNickName() : QString());
        rviz::Config fieldList = topicNode.mapMakeChild("fieldList");
        // The topic's name and nickname are still saved, with an empty fieldList.
        if (grid == nullptr) {
            continue;
        }
        QGridLayout* layout = grid->GetGrid();
        const QVector<QString> fields = grid->GetFields();
        const QMap<QString, QString> types = grid->GetTypes();
        const QVector<KeyValueItem*> items = grid->GetKeyValueItems();
        const QVector<KeyValueItem*> ordered = OrderKeyValueItems(layout);
        const int count = layout != nullptr ? layout->count() : 0;
        int colors = 0;
        for (int k = 0; k < count; ++k) {
            // Each earlier color used three extra numbers. With x, color c and y in that order, x
            // is field_0, c fills field_1 to field_4, and y (k = 2, colors = 1) is field_5.
            rviz::Config field = fieldList.mapMakeChild(QString("field_%1").arg(k + 3 * colors));
            KeyValueItem* item = k < ordered.size() ? ordered[k] : nullptr;
            if (item == nullptr || item->GetKeyLabel() == nullptr) {
                continue;
            }
            // The grid's field list runs parallel to its item list, not to the layout order, so
            // the item's index in that list finds its name.
            const int at = items.indexOf(item);
            const QString name = at >= 0 && at < fields.size() ? fields[at] : QString();
            const QString type = types.value(topicName + name);
            const QString nickName = QString::fromStdString(item->GetKeyLabel()->GetDisplayText());
            if (!IsColorColumnType(type)) {
                field.mapSetValue("fieldName", name);
                field.mapSetValue("fieldType", type);
                field.mapSetValue("fieldNickName", nickName);
                SaveConstants(item->GetConvertConstants(), field);
                continue;
            }
            // A color is saved as four members that share the key label's nickname, numbered from
            // number to number + 3.
            const int number = k + 3 * colors;
            SaveKeyValueColor(name + kColorChannels[0], nickName, field);
            for (int c = 1; c < 4; ++c) {
                rviz::Config member = fieldList.mapMakeChild(QString("field_%1").arg(number + c));
                SaveKeyValueColor(name + kColorChannels[c], nickName, member);
            }
            ++colors;
        }
    }
}

void MsgDataConfig::SaveKeyValueColor(const QString& fieldName, const QString& nickName, rviz::Config config) const
{
    config.mapSetValue("fieldName", fieldName);
    config.mapSetValue("fieldType", kSavedColorMemberType);
    config.mapSetValue("fieldNickName", nickName);
}

// An empty list writes no constantList. Otherwise each constant_m holds a single entry whose key
// is the number and whose value is the text.
void MsgDataConfig::SaveConstants(const Constants& constants, rviz::Config config) const
{
    if (constants.isEmpty()) {
        return;
    }
    rviz::Config list = config.mapMakeChild("constantList");
    for (int m = 0; m < constants.size(); ++m) {
        rviz::Config constant = list.mapMakeChild(QString("constant_%1").arg(m));
        constant.mapSetValue(QString::number(constants[m].first), constants[m].second);
    }
}

// ---- loading ----------------------------------------------------------------------------------

QVector<MsgRecordStruct::PanelData*> MsgDataConfig::Load(const rviz::Config& config)
{
    QVector<MsgRecordStruct::PanelData*> result;
    if (panel == nullptr) {
        return result;
    }
    // The std::map orders panels by their panel_ number. A repeated number replaces the earlier
    // data, and the unique_ptr frees it.
    std::map<int, std::unique_ptr<MsgRecordStruct::PanelData>> kept;
    const rviz::Config list = config.mapGetChild("panelList");
    for (rviz::Config::MapIterator it = list.mapIterator(); it.isValid(); it.advance()) {
        const int number = NumberOf(it.currentKey(), "panel_");
        const rviz::Config node = it.currentChild();
        std::unique_ptr<MsgRecordStruct::PanelData> data;
        // A missing hasArrayField reads as false, so the panel loads as the key-value kind.
        const bool hasArray = ValueOf(node, "hasArrayField").toBool();
        if (hasArray) {
            data = std::make_unique<MsgRecordStruct::ArrayPanelData>();
        } else {
            data = std::make_unique<MsgRecordStruct::KeyValuePanelData>();
        }
        data->hasArrayField = hasArray;
        // The common fields are read first, then the fields of the chosen kind.
        LoadPanel(node, data.get());
        if (hasArray) {
            LoadArrayPanel(node, data.get());
        } else {
            LoadKeyValuePanel(node, data.get());
        }
        kept[number] = std::move(data);
    }
    for (auto& entry : kept) {
        // release passes ownership of each PanelData to the caller, which must delete them.
        result.append(entry.second.release());
    }
    return result;
}

void MsgDataConfig::LoadPanel(const rviz::Config& config, MsgRecordStruct::PanelData* data)
{
    data->isChecked = ValueOf(config, "isChecked").toBool();
    data->panelName = ValueOf(config, "panelName").toString();
    const rviz::Config position = config.mapGetChild("widgetPosition");
    data->widgetPosition = QRect(ValueOf(position, "x").toInt(), ValueOf(position, "y").toInt(),
                                 ValueOf(position, "width").toInt(), ValueOf(position, "height").toInt());
    LoadReeditPanel(config, data);
}

void MsgDataConfig::LoadReeditPanel(const rviz::Config& config, MsgRecordStruct::PanelData* data)
{
    const rviz::Config reedit = config.mapGetChild("reeditPanel");
    const rviz::Config items = reedit.mapGetChild("selectedItemMap");
    for (rviz::Config::MapIterator topic = items.mapIterator(); topic.isValid(); topic.advance()) {
        std::vector<std::pair<std::string, std::string>> pairs;
        const rviz::Config child = topic.currentChild();
        for (rviz::Config::MapIterator item = child.mapIterator(); item.isValid(); item.advance()) {
            pairs.emplace_back(item.currentKey().toStdString(), item.currentChild().getValue().toString().toStdString());
        }
        // Assignment replaces any earlier list under the same topic key.
        data->selectedItemMap[topic.currentKey().toStdString()] = std::move(pairs);
    }
    const rviz::Config search = reedit.mapGetChild("fieldSearchResult");
    for (rviz::Config::MapIterator entry = search.mapIterator(); entry.isValid(); entry.advance()) {
        data->fieldSearchResult[entry.currentKey()] = entry.currentChild().getValue().toString();
    }
    data->selectedArrayName = ValueOf(reedit, "selectedArrayName").toString().toStdString();
}

void MsgDataConfig::LoadArrayPanel(const rviz::Config& config, MsgRecordStruct::PanelData* data)
{
    // Data of the other kind is left untouched.
    auto* array = dynamic_cast<MsgRecordStruct::ArrayPanelData*>(data);
    if (array == nullptr) {
        return;
    }
    array->topicName = ValueOf(config, "topicName").toString();
    array->showStatus = ValueOf(config, "showStatus").toInt();
    // A missing sortIndex reads as 0, not -1, because ValueOf returns an invalid QVariant.
    array->sortIndex = ValueOf(config, "sortIndex").toInt();
    // The QMap returned by LoadFields iterates in ascending field number, so the fields keep their
    // saved order.
    for (const MsgRecordStruct::FieldData& field : LoadFields(config)) {
        array->fieldList.append(field);
    }
}

void MsgDataConfig::LoadKeyValuePanel(const rviz::Config& config, MsgRecordStruct::PanelData* data)
{
    auto* keyValue = dynamic_cast<MsgRecordStruct::KeyValuePanelData*>(data);
    if (keyValue == nullptr) {
        return;
    }
    QMap<int, MsgRecordStruct::TopicData> topics;
    const rviz::Config list = config.mapGetChild("topicList");
    for (rviz::Config::MapIterator it = list.mapIterator(); it.isValid(); it.advance()) {
        const rviz::Config node = it.currentChild();
        MsgRecordStruct::TopicData topic;
        topic.topicName = ValueOf(node, "topicName").toString();
        topic.topicNickName = ValueOf(node, "topicNickName").toString();
        for (const MsgRecordStruct::FieldData& field : LoadFields(node)) {
            topic.fieldList.append(field);
        }
        // Topics are ordered by their topic_ number, and a repeated number keeps the one read
        // last.
        topics[NumberOf(it.currentKey(), "topic_")] = topic;
    }
    for (const MsgRecordStruct::TopicData& topic : topics) {
        keyValue->topicList.append(topic);
    }
}

QMap<int, MsgRecordStruct::FieldData> MsgDataConfig::LoadFields(const rviz::Config& config)
{
    QMap<int, MsgRecordStruct::FieldData> fields;
    const rviz::Config list = config.mapGetChild("fieldList");
    for (rviz::Config::MapIterator it = list.mapIterator(); it.isValid(); it.advance()) {
        MsgRecordStruct::FieldData field;
        LoadField(field, it.currentChild());
        fields[NumberOf(it.currentKey(), "field_")] = field;
    }
    return fields;
}

void MsgDataConfig::LoadField(MsgRecordStruct::FieldData& data, rviz::Config config)
{
    data.fieldName = ValueOf(config, "fieldName").toString();
    data.fieldType = ValueOf(config, "fieldType").toString();
    data.fieldNickName = ValueOf(config, "fieldNickName").toString();
    QMap<int, QPair<int, QString>> constants;
    const rviz::Config list = config.mapGetChild("constantList");
    for (rviz::Config::MapIterator it = list.mapIterator(); it.isValid(); it.advance()) {
        // Only the first entry of each constant_ node is read.
        rviz::Config::MapIterator entry = it.currentChild().mapIterator();
        // A constant without an entry names nothing: it is skipped.
        if (!entry.isValid()) {
            continue;
        }
        bool ok = false;
        // A key that is not a number is stored as the value 0.
        const int value = entry.currentKey().toInt(&ok, 10);
        constants[NumberOf(it.currentKey(), "constant_")] =
            qMakePair(ok ? value : 0, entry.currentChild().getValue().toString());
    }
    // The constants are appended in ascending constant_ number.
    for (const auto& pair : constants) {
        data.constantList.append(pair);
    }
}

}  // namespace tarnview
