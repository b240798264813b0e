#pragma once

// The PDF area's page scroll area: reports its size, the direction of the last wheel turn, and, once
// synchronising is on, every event so that the reading progress can follow the scrolling.

#include <QScrollArea>
#include <QSize>

class MyScrollArea : public QScrollArea
{
    Q_OBJECT

public:
    explicit MyScrollArea(QWidget *parent = nullptr);
    ~MyScrollArea() override;

    void setSyncActive(bool active) { m_syncActive = active; }
    bool syncActive() const { return m_syncActive; }
    // Whether the last wheel turn was away from the user.
    bool wheelUp() const { return m_wheelUp; }

signals:
    void signal_resize(QSize size);
    void signal_beSyncProgress();
    void signal_widgetSize();
    // The wheel turned towards an end the area already shows (up: the top).
    void signal_wheelAtEnd(bool up);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    bool event(QEvent *event) override;

private:
    bool m_syncActive = false;
    bool m_wheelUp = false;
};
