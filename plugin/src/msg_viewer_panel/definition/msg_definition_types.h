#ifndef TARNVIEW_MSG_VIEWER_PANEL_DEFINITION_MSG_DEFINITION_TYPES_H
#define TARNVIEW_MSG_VIEWER_PANEL_DEFINITION_MSG_DEFINITION_TYPES_H

#include <Qt>

namespace tarnview {

// The values are stored in item data and compared as integers: they are fixed.
enum DefinitionModelType {
    TopicModel = 0,
    FieldModel = 1,
};

enum DefinitionDataType {
    Normal = 0,     // a field that is no array
    Array = 1,      // an array field, of fixed or variable length
    TimeStamp = 2,  // tested by IsTimeStamp; no item of the definition models carries it
};

// Below DisabledUnchecked the states are enabled; each disabled state is its enabled
// state plus 3. Unsupported marks a nested array: never checkable, never changed.
enum DefinitionCheckState {
    Unchecked = 0,
    PartiallyChecked = 1,
    Checked = 2,
    DisabledUnchecked = 3,
    DisabledPartiallyChecked = 4,
    DisabledChecked = 5,
    Unsupported = 6,
};

// How an edit mode disables the leaves of a model.
enum DefinitionDisableType {
    DisableNone = 0,
    DisableOtherArrays = 1,
    DisableAllArrays = 2,
    DisableUnchecked = 3,
    DisableAll = 4,
};

// What the size of the selection and the chosen array field allow.
enum DefinitionEditMode {
    FreeEdit = 0,
    KeyValueEdit = 1,
    TableEdit = 2,
    KeyValueFull = 3,
    TableFull = 4,
};

// Item roles of the topic and field models.
constexpr int DefinitionDataTypeRole = Qt::UserRole + 1;
constexpr int DefinitionFilterRole = Qt::UserRole + 2;
constexpr int DefinitionCheckStateRole = Qt::UserRole + 3;

}  // namespace tarnview

#endif
