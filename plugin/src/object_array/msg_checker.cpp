/*
 * Checks one custom::Object at a time against fixed ranges and turns the failures into status
 * entries of the owning display. CheckMsg fills fieldStates with an (in range, offending value)
 * pair per key. IsRenderItemValid and IsObjectInfoValid then read those pairs for the items about
 * to be drawn and report the bad keys through SetStatus, which formats the prepared text of
 * fieldMessages and notes each status name of the pass. DeleteDisplayStatus, called once per
 * message after its objects, removes the previous pass's statuses that were not set again, so a
 * status lasts only while some object still has the fault.
 */
#include "object_array/msg_checker.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>

#include <rviz/display.h>

#include "object_array/object_array_settings.h"

namespace tarnview {
namespace {

// Each key names a checked field, indexes fieldMessages and fieldStates, and forms the tail of the
// status name "Incorrect object[i].<key>".
const QString kCenterX = QStringLiteral("objectBoxCenter.X");
const QString kCenterY = QStringLiteral("objectBoxCenter.Y");
const QString kCenterZ = QStringLiteral("objectBoxCenter.Z");
const QString kSizeX = QStringLiteral("objectBoxSize.X");
const QString kSizeY = QStringLiteral("objectBoxSize.Y");
const QString kSizeZ = QStringLiteral("objectBoxSize.Z");
const QString kPointsX = QStringLiteral("points.X");
const QString kPointsY = QStringLiteral("points.Y");
const QString kPointsZ = QStringLiteral("points.Z");
const QString kLinearX = QStringLiteral("linear.X");
const QString kLinearY = QStringLiteral("linear.Y");
const QString kPolygonSize = QStringLiteral("boxPolygonSize");
const QString kOrientation = QStringLiteral("objectBoxOrientation");
const QString kProbability = QStringLiteral("existenceProbability");
const QString kConfidence = QStringLiteral("classificationConfidence");

QString Limit(double value)
{
    // Six significant digits: the orientation limit 6.283185307179586 prints as 6.28319, and 50000
    // as 50000.
    return QString::number(value, 'g', 6);
}

}  // namespace

MsgChecker::MsgChecker(rviz::Display* ownerDisplay, std::unique_ptr<ObjectArraySettings>& settingsRef)
    : display(ownerDisplay), settings(settingsRef)
{
    boxFields = {kCenterX, kCenterY, kCenterZ, kSizeX, kSizeY, kSizeZ, kOrientation};
    polygonFields = {kPolygonSize, kPointsX, kPointsY, kPointsZ};
    // Velocity items need the box fields as well as the two linear components.
    velocityFields = boxFields;
    velocityFields.push_back(kLinearX);
    velocityFields.push_back(kLinearY);
    infoFields = {kCenterX, kCenterY, kCenterZ, kSizeX, kSizeY, kSizeZ, kProbability, kConfidence};

    const QString centerText = QStringLiteral(
        "The value of objectBoxCenter.%4 [%3] is out of range. Use the coordinate compensation function to adjust "
        "the value. Ensure it is within [%1, %2].");
    const QString sizeText =
        QStringLiteral("The value of objectBoxSize.%4 [%3] is out of range.Adjust the value to ensure it is within [%1, %2].");
    const QString pointText = QStringLiteral(
        "The value of boxPolygon.points.%4 [%3] is out of range. Use the coordinate compensation function to adjust "
        "the value. Ensure it is within [%1, %2].");
    const QString linearText = QStringLiteral(
        "The value of velocity.twist.linear.%4 [%3] is out of range.Adjust the value to ensure it is within [%1, %2].");
    // The axis letter (%4) goes in first so that %1 and %2 are the lowest markers left
    // for the limits, and %3 stays for the offending value.
    auto axisMessage = [](const QString& text, const char* axis, double low, double high) {
        // For centerText and axis "x" this yields "... objectBoxCenter.x [%3] ... within [-50000,
        // 50000].", leaving %3 for SetStatus.
        return QString(text).replace(QStringLiteral("%4"), QLatin1String(axis)).arg(Limit(low), Limit(high));
    };
    fieldMessages[kCenterX] = axisMessage(centerText, "x", centerMin, centerMax);
    fieldMessages[kCenterY] = axisMessage(centerText, "y", centerMin, centerMax);
    fieldMessages[kCenterZ] = axisMessage(centerText, "z", centerMin, centerMax);
    fieldMessages[kSizeX] = axisMessage(sizeText, "x", sizeMin, sizeMax);
    fieldMessages[kSizeY] = axisMessage(sizeText, "y", sizeMin, sizeMax);
    fieldMessages[kSizeZ] = axisMessage(sizeText, "z", sizeMin, sizeMax);
    fieldMessages[kPointsX] = axisMessage(pointText, "x", pointMin, pointMax);
    fieldMessages[kPointsY] = axisMessage(pointText, "y", pointMin, pointMax);
    fieldMessages[kPointsZ] = axisMessage(pointText, "z", pointMin, pointMax);
    fieldMessages[kLinearX] = axisMessage(linearText, "x", linearMin, linearMax);
    fieldMessages[kLinearY] = axisMessage(linearText, "y", linearMin, linearMax);
    // The count limits are integers, so they are printed as plain numbers rather than through
    // Limit.
    fieldMessages[kPolygonSize] =
        QStringLiteral("The polygon cannot be drawn because the number of points [%3] is out of range. Adjust the "
                       "number to ensure it is within [%1, %2].")
            .arg(QString::number(polygonPointCountMin), QString::number(polygonPointCountMax));
    fieldMessages[kOrientation] = QStringLiteral(
        "The value of objectBoxOrientation [%3] is out of range.Adjust the value to ensure it is within [%1, %2].")
                                      .arg(Limit(orientationMin), Limit(orientationMax));
    fieldMessages[kProbability] = QStringLiteral(
        "The value of existenceProbability [%3] is out of range. Adjust the value to ensure it is within [%1, %2].")
                                      .arg(Limit(probabilityMin), Limit(probabilityMax));
    fieldMessages[kConfidence] = QStringLiteral(
        "The value of classificationConfidence [%3] is out of range.Adjust the value to ensure it is within [%1, %2].")
                                     .arg(Limit(probabilityMin), Limit(probabilityMax));
    // Every key starts out of range with value 0 until CheckMsg has run for an object.
    for (const auto& message : fieldMessages) {
        fieldStates[message.first] = std::make_pair(false, 0.0);
    }
}

bool MsgChecker::InRange(double value, double low, double high)
{
    // The epsilon is absolute: a value of -1e-17 against a low of 0 passes, as it is above 0 -
    // 2.2e-16. For bounds as large as 50000 the epsilon is below the spacing of doubles, so the
    // test is exact there.
    constexpr double epsilon = std::numeric_limits<double>::epsilon();
    return (value >= low + epsilon || value > low - epsilon) && (high - epsilon >= value || high + epsilon > value);
}

void MsgChecker::Store(const QString& key, double value, double low, double high)
{
    // An in-range key keeps 0 as its value; only an out-of-range key keeps the value, for its
    // message.
    fieldStates[key] = InRange(value, low, high) ? std::make_pair(true, 0.0) : std::make_pair(false, value);
}

std::pair<bool, double> MsgChecker::CheckPoints(const custom::Object& object, int axis) const
{
    // Returns the first point whose coordinate on the axis fails; axis 0 is x, 1 is y, any other
    // z. An object without points passes here and is caught by the point-count check.
    for (const auto& point : object.boxPolygon.points) {
        const double value = static_cast<double>(axis == 0 ? point.x : (axis == 1 ? point.y : point.z));
        if (!InRange(value, pointMin, pointMax)) {
            return std::make_pair(false, value);
        }
    }
    return std::make_pair(true, 0.0);
}

std::pair<bool, double> MsgChecker::IsBoxPolygonXValid(const custom::Object& object) const
{
    return CheckPoints(object, 0);
}

std::pair<bool, double> MsgChecker::IsBoxPolygonYValid(const custom::Object& object) const
{
    return CheckPoints(object, 1);
}

std::pair<bool, double> MsgChecker::IsBoxPolygonZValid(const custom::Object& object) const
{
    return CheckPoints(object, 2);
}

void MsgChecker::CheckMsg(const custom::Object& object, unsigned int index)
{
    Store(kCenterX, object.objectBoxCenter.x, centerMin, centerMax);
    Store(kCenterY, object.objectBoxCenter.y, centerMin, centerMax);
    Store(kCenterZ, object.objectBoxCenter.z, centerMin, centerMax);
    Store(kSizeX, object.objectBoxSize.x, sizeMin, sizeMax);
    Store(kSizeY, object.objectBoxSize.y, sizeMin, sizeMax);
    Store(kSizeZ, object.objectBoxSize.z, sizeMin, sizeMax);
    // One bad point marks the whole axis for the object, and its coordinate is the value reported.
    fieldStates[kPointsX] = IsBoxPolygonXValid(object);
    fieldStates[kPointsY] = IsBoxPolygonYValid(object);
    fieldStates[kPointsZ] = IsBoxPolygonZValid(object);
    Store(kLinearX, object.velocity.twist.linear.x, linearMin, linearMax);
    Store(kLinearY, object.velocity.twist.linear.y, linearMin, linearMax);
    const uint64_t pointCount = object.boxPolygon.points.size();
    // A polygon of 1 point stores (false, 1); 2 to 5000 points pass.
    fieldStates[kPolygonSize] = (pointCount < polygonPointCountMin || pointCount > polygonPointCountMax)
                                    ? std::make_pair(false, static_cast<double>(pointCount))
                                    : std::make_pair(true, 0.0);
    Store(kOrientation, object.objectBoxOrientation, orientationMin, orientationMax);
    Store(kProbability, object.existenceProbability, probabilityMin, probabilityMax);
    Store(kConfidence, object.classificationConfidence, probabilityMin, probabilityMax);
    currentObjectIndex = index;
    // Marks where this object's status names start in newStatusNames, for the duplicate check in
    // SetStatus.
    currentObjectFirstName = newStatusNames.size();
}

bool MsgChecker::IsRenderItemValid(bool enabled, const std::vector<QString>& fields)
{
    // A disabled item is not drawn and reports nothing.
    if (!enabled) {
        return false;
    }
    int bad = 0;
    for (const QString& key : fields) {
        const auto state = fieldStates.find(key);
        // Keys without a state are skipped. Every bad key is reported, not just the first, so the
        // display lists all faults of the item.
        if (state != fieldStates.end() && !state->second.first) {
            SetStatus(rviz::StatusProperty::Error, key);
            ++bad;
        }
    }
    return bad == 0;
}

bool MsgChecker::IsObjectInfoValid()
{
    // With no settings or the info text switched off, nothing is drawn and nothing is reported.
    if (!settings || !settings->showObjectInfo) {
        return false;
    }
    int bad = 0;
    for (const QString& key : infoFields) {
        const auto state = fieldStates.find(key);
        if (state == fieldStates.end() || state->second.first) {
            continue;
        }
        if (key == kProbability) {
            if (settings->showExistenceProbability) {
                SetStatus(rviz::StatusProperty::Warn, key);
            }
        } else if (key == kConfidence) {
            if (settings->showClassificationConfidence) {
                SetStatus(rviz::StatusProperty::Warn, key);
            }
        } else {
            SetStatus(rviz::StatusProperty::Error, key);
            ++bad;
        }
    }
    return bad == 0;
}

void MsgChecker::SetStatus(rviz::StatusProperty::Level level, const QString& key)
{
    // For object 3 and kSizeX the name is "Incorrect object[3].objectBoxSize.X"; there is one name
    // per object and key, so a repeated report updates the same status.
    const QString name = QStringLiteral("Incorrect object[%1].%2").arg(currentObjectIndex).arg(key);
    const double value = fieldStates[key].second;
    const QString valueText =
        key == kPolygonSize ? QString::number(value, 'g', 6) : QStringLiteral("%1").arg(value, 4, 'f', 16);
    // Only %3 remains in the stored text, since the constructor filled in the limits.
    const QString text = QString(fieldMessages[key]).replace(QStringLiteral("%3"), valueText);
    if (display != nullptr) {
        display->setStatus(level, name, text);
    }
    // kCenterX is in boxFields, velocityFields and infoFields, so one object can report it three
    // times; searching only from this object's first name keeps one entry. The min keeps the start
    // inside the vector.
    const auto first = newStatusNames.begin() + static_cast<std::ptrdiff_t>(
                                                    std::min(currentObjectFirstName, newStatusNames.size()));
    if (std::find(first, newStatusNames.end(), name) == newStatusNames.end()) {
        newStatusNames.push_back(name);
    }
}

void MsgChecker::DeleteDisplayStatus()
{
    // This pass's names as a set, so each shown name is looked up once rather than by scanning the
    // vector.
    const std::unordered_set<std::string> current = [this]() {
        std::unordered_set<std::string> names;
        for (const QString& name : newStatusNames) {
            names.insert(name.toStdString());
        }
        return names;
    }();
    if (display != nullptr) {
        for (const QString& name : shownStatusNames) {
            if (current.find(name.toStdString()) == current.end()) {
                display->deleteStatus(name);
            }
        }
    }
    // The moved-from vector is left in an unspecified state, so it is cleared before the next pass
    // fills it; the start mark goes back to 0 with it.
    shownStatusNames = std::move(newStatusNames);
    newStatusNames.clear();
    currentObjectFirstName = 0;
}

}  // namespace tarnview
