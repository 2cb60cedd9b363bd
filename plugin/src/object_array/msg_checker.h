#ifndef TARNVIEW_OBJECT_ARRAY_MSG_CHECKER_H
#define TARNVIEW_OBJECT_ARRAY_MSG_CHECKER_H

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include <QString>
#include <custom/Object.h>
#include <rviz/properties/status_property.h>

namespace rviz {
class Display;
}

namespace tarnview {

struct ObjectArraySettings;

// Range checks of the fields of one object before it is drawn, reported as status
// entries "Incorrect object[<index>].<key>" of the display. Values are never clamped:
// a drawing item whose fields are out of range is left out, the rest of the object and
// the other objects are drawn. One checker serves all objects of a display; a
// reporting pass is one message (DeleteDisplayStatus closes it). GUI thread only.
class MsgChecker {
public:
    MsgChecker(rviz::Display* display, std::unique_ptr<ObjectArraySettings>& settings);

    // Evaluates the 15 keys of the object; sets no status.
    void CheckMsg(const custom::Object& object, unsigned int index);
    // Whether an item using `fields` may be drawn; its bad fields are reported as errors.
    bool IsRenderItemValid(bool enabled, const std::vector<QString>& fields);
    // Whether the info text may be drawn. A bad probability or confidence is only a
    // warning (and only while its line is shown) and never hides the text.
    bool IsObjectInfoValid();
    void SetStatus(rviz::StatusProperty::Level level, const QString& key);
    // Ends the pass of one message: deletes every status shown before that this pass
    // did not set again, then the names of this pass become the shown ones.
    void DeleteDisplayStatus();

    std::pair<bool, double> IsBoxPolygonXValid(const custom::Object& object) const;
    std::pair<bool, double> IsBoxPolygonYValid(const custom::Object& object) const;
    std::pair<bool, double> IsBoxPolygonZValid(const custom::Object& object) const;

    // Inclusive range test with a machine-epsilon tolerance; NaN is out of range.
    static bool InRange(double value, double low, double high);

    std::vector<QString> shownStatusNames;
    std::vector<QString> newStatusNames;
    rviz::Display* display = nullptr;
    std::unique_ptr<ObjectArraySettings>& settings;
    uint32_t currentObjectIndex = 0;
    std::vector<QString> boxFields;
    std::vector<QString> polygonFields;
    std::vector<QString> velocityFields;
    std::vector<QString> infoFields;
    double probabilityMin = 0.0;
    double probabilityMax = 1.0;
    double centerMax = 50000.0;
    double centerMin = -50000.0;
    double sizeMax = 10000.0;
    double sizeMin = 0.0;
    double orientationMax = 6.283185307179586;
    double orientationMin = -6.283185307179586;
    double pointMax = 50000.0;
    double pointMin = -50000.0;
    double linearMax = 100.0;
    double linearMin = -100.0;
    uint64_t polygonPointCountMax = 5000;
    uint64_t polygonPointCountMin = 2;
    std::map<QString, QString> fieldMessages;
    std::map<QString, std::pair<bool, double>> fieldStates;

private:
    void Store(const QString& key, double value, double low, double high);
    std::pair<bool, double> CheckPoints(const custom::Object& object, int axis) const;

    // Index into newStatusNames where the current object's names begin, so a key that
    // several items report for one object is listed once.
    size_t currentObjectFirstName = 0;
};

}  // namespace tarnview

#endif
