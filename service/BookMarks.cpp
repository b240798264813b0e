/*
 * Holds marks in a vector whose positions never shift, with hash tables from id and from place to
 * position that follow each write. Set and Add are where marks change; both note the earlier state
 * while a change is open, and Put chooses between them by id. Undo reads those notes backwards and
 * writes to the vector itself, so it leaves no notes of its own.
 */
#include "service/BookMarks.h"

#include <QJsonDocument>

#include <algorithm>

namespace
{

QString IdOf(const QJsonObject &mark)
{
    return mark.value("Ruid").toString();
}

// A bookmark and an underline or note are of different kinds (an underline that got a note stays the
// same mark); the place is its start, end and page coordinates as sent.
QString PlaceOf(const QJsonObject &mark)
{
    // A bookmark from "p", 1 to "p", 4 without coordinate gives
    // [true,"p",1,"p",4,{"missing":true}].
    QJsonArray place{mark.value("Type").toString() == "BOOKMARK"};
    for (const char *key : {"StartParam", "StartCharIndex", "EndParam", "EndCharIndex", "coordinate"})
    {
        const QJsonValue value = mark.value(key);
        // A missing member differs from a null one.
        place.append(value.isUndefined() ? QJsonValue(QJsonObject{{"missing", true}}) : value);
    }
    return QString::fromUtf8(QJsonDocument(place).toJson(QJsonDocument::Compact));
}

} // namespace

int BookMarks::IndexOfId(const QString &ruid) const
{
    return ruid.isEmpty() ? -1 : m_byId.value(ruid, -1);
}

int BookMarks::FirstAtPlace(const QJsonObject &mark) const
{
    const auto found = m_byPlace.constFind(PlaceOf(mark));
    return found == m_byPlace.constEnd() || found->isEmpty() ? -1 : found->first();
}

void BookMarks::Set(int index, const QJsonObject &mark)
{
    if (m_remembering)
        m_earlier.push_back({index, m_marks[static_cast<size_t>(index)]});
    // Unindex reads the id and place from the stored mark, so it must run before the overwrite,
    // and Index after it.
    Unindex(index);
    m_marks[static_cast<size_t>(index)] = mark;
    Index(index);
}

void BookMarks::Add(const QJsonObject &mark)
{
    // Size() before the push is the position the new mark will take.
    if (m_remembering)
        m_earlier.push_back({Size(), std::nullopt});
    m_marks.push_back(mark);
    Index(Size() - 1);
}

void BookMarks::Put(const QJsonObject &mark)
{
    const int index = IndexOfId(IdOf(mark));
    if (index >= 0)
        Set(index, mark);
    else
        Add(mark);
}

QJsonArray BookMarks::ToArray() const
{
    QJsonArray marks;
    for (const QJsonObject &mark : m_marks)
        marks.append(mark);
    return marks;
}

void BookMarks::BeginChange()
{
    m_remembering = true;
    m_earlier.clear();
}

void BookMarks::Keep()
{
    m_remembering = false;
    m_earlier.clear();
}

void BookMarks::Undo()
{
    m_remembering = false;
    // Add at 3 and then Set at 3 leave two notes for 3; backwards, the old mark returns first and
    // then the position goes.
    for (auto earlier = m_earlier.rbegin(); earlier != m_earlier.rend(); ++earlier)
    {
        Unindex(earlier->index);
        if (earlier->mark)
        {
            m_marks[static_cast<size_t>(earlier->index)] = *earlier->mark;
            Index(earlier->index);
        }
        else
            m_marks.pop_back(); // added ones are the last, taken back newest first
    }
    m_earlier.clear();
}

void BookMarks::Index(int index)
{
    const QJsonObject &mark = m_marks[static_cast<size_t>(index)];
    const QString id = IdOf(mark);
    if (!id.isEmpty() && !m_byId.contains(id))
        m_byId.insert(id, index);
    QVector<int> &atPlace = m_byPlace[PlaceOf(mark)];
    // Kept ascending, so that FirstAtPlace can take the front: 2 put into {0, 5} gives {0, 2, 5}.
    atPlace.insert(std::lower_bound(atPlace.begin(), atPlace.end(), index), index);
}

void BookMarks::Unindex(int index)
{
    const QJsonObject &mark = m_marks[static_cast<size_t>(index)];
    const QString id = IdOf(mark);
    const auto byId = m_byId.find(id);
    // With a duplicate id the entry may belong to another mark, and then it stays.
    if (byId != m_byId.end() && *byId == index)
        m_byId.erase(byId);
    const auto place = m_byPlace.find(PlaceOf(mark));
    if (place != m_byPlace.end())
    {
        place->removeOne(index);
        if (place->isEmpty())
            m_byPlace.erase(place);
    }
}
