#pragma once

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QVector>

#include <optional>
#include <vector>

// The marks of one user's book in their order, found by id ("Ruid") and by place without a search, so
// that taking an upload costs about the upload's size whatever the book already holds. A mark is never
// taken out (a deleted one stays as a deletion), so it keeps its position.
class BookMarks
{
public:
    int Size() const { return static_cast<int>(m_marks.size()); }
    const QJsonObject &At(int index) const { return m_marks[static_cast<size_t>(index)]; }
    // -1 when no mark has the id (or the id is empty).
    int IndexOfId(const QString &ruid) const;
    // The first mark of the same kind (a bookmark, or an underline or note) at the same place; -1 when none.
    int FirstAtPlace(const QJsonObject &mark) const;
    void Set(int index, const QJsonObject &mark);
    void Add(const QJsonObject &mark);
    // In place of the stored mark of its id, or after the others.
    void Put(const QJsonObject &mark);
    QJsonArray ToArray() const;

    // The changes from here on are remembered until Keep, so that Undo can take them back.
    void BeginChange();
    void Keep();
    void Undo();

private:
    void Index(int index);
    void Unindex(int index);

    std::vector<QJsonObject> m_marks;
    QHash<QString, int> m_byId;
    // The positions of the marks of each place, in order.
    QHash<QString, QVector<int>> m_byPlace;
    struct Earlier
    {
        int index;
        std::optional<QJsonObject> mark; // none: the mark was added
    };
    bool m_remembering = false;
    std::vector<Earlier> m_earlier;
};
