#pragma once

// Lays out the page pictures of a PDF book: one page per row, or, in double-page mode, two pages side
// by side per row (items 0 and 1, 2 and 3, ...). Items keep their size hints and their order; the mode
// alone decides where rows break, so a row wider than the area extends past its right edge.

#include <QLayout>
#include <QList>
#include <QStyle>

class SwitchLayout : public QLayout
{
public:
    SwitchLayout(int margin, int horizontalSpacing, int verticalSpacing, QWidget *parent = nullptr);
    ~SwitchLayout() override;

    void setDoublePage(bool doublePage);
    bool isDoublePage() const { return m_doublePage; }
    void setPairs(bool pairs) { setDoublePage(pairs); }
    bool isPaired() const { return m_doublePage; }

    // The spacing given at construction, or, when it was negative, the parent's: a parent widget's
    // style, a parent layout's spacing, -1 without a parent.
    int horizontalSpacing() const;
    int verticalSpacing() const;

    void addItem(QLayoutItem *item) override;
    int count() const override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    void setGeometry(const QRect &rect) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;

private:
    int doLayout(const QRect &rect, bool measureOnly) const;
    int smartSpacing(QStyle::PixelMetric metric) const;

    QList<QLayoutItem *> m_items;
    int m_horizontalSpacing;
    int m_verticalSpacing;
    bool m_doublePage = false;
};
