#pragma once

// The font selector of the reading view: a size slider with smaller and larger buttons, and for QVBF
// books the theme buttons (day, light paper, sepia, green). For PDF books the slider is the zoom.

#include <QWidget>

class QSlider;
class QToolButton;

class CFontSelector : public QWidget
{
    Q_OBJECT

public:
    explicit CFontSelector(bool qvbf, QWidget *parent = nullptr);

    int value() const;
    void setFontClass(const QString &fontClass);
    QSlider *slider() const { return m_slider; }
    QToolButton *smallerButton() const { return m_smaller; }
    QToolButton *largerButton() const { return m_larger; }
    QList<QToolButton *> themeButtons() const { return m_themes; }

signals:
    void signal_size_change(int value);
    void signal_theme_change(int index);

public slots:
    void on_size_change_slot(int value);
    void on_small_click_slot();
    void on_big_click_slot();
    void on_gray_click_slot();
    void on_lyelow_click_slot();
    void on_yellow_click_slot();
    void on_blue_click_slot();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QToolButton *sizeButton(const QString &name, int width, int height);
    QSlider *makeSlider(int maximum, int value, int width);
    void buildQvbf();
    void buildPdf();

    QSlider *m_slider = nullptr;
    QToolButton *m_smaller = nullptr;
    QToolButton *m_larger = nullptr;
    QList<QToolButton *> m_themes;
    bool m_qvbf = true;
};
