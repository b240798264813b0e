#pragma once

// A page object as the framework holds it: the frame whose page table keeps it, the life of that table
// (a new page in the frame starts a new one) and the object's code in it. The code carries the object's
// kind in its low five bits; the object itself never leaves the page.

#include <QPointer>
#include <QWebFrame>

#include <cstdint>

enum class DomKind : int
{
    None = 0,
    Element = 1,
    FrameElement = 2,
    Node = 3,
    Document = 4,
    Window = 5,
    Collection = 6,
    NodeList = 7,
    AttributeMap = 8,
    Attribute = 9,
    Event = 10,
    Location = 11,
    Style = 12,
    ComputedStyle = 13,
    DataTransfer = 14,
    TxtRange = 15,
    Selection = 16,
    ControlRange = 17,
};

struct DomRef
{
    QPointer<QWebFrame> frame;
    quint32 epoch = 0;
    qint32 code = 0;

    bool IsNull() const { return code == 0 || frame.isNull(); }
    DomKind Kind() const { return static_cast<DomKind>(code & 31); }
    // Elements and frame elements.
    bool IsElement() const { return Kind() == DomKind::Element || Kind() == DomKind::FrameElement; }
    // Any node of the tree: elements, text, comments, documents.
    bool IsNode() const { return IsElement() || Kind() == DomKind::Node || Kind() == DomKind::Document; }
    // A new code of the same table, of the kind the page answered.
    DomRef WithCode(qint32 other) const { return DomRef{frame, epoch, other}; }
    bool SameTable(const DomRef &other) const { return frame == other.frame && epoch == other.epoch; }
    bool operator==(const DomRef &other) const { return SameTable(other) && code == other.code; }
};
