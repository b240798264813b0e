#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QMovie;

// The small window shown while the reader waits for a download or a service answer: an animated
// picture under a line of text.
class CDownWait : public QWidget
{
    Q_OBJECT
public:
    explicit CDownWait(QWidget *parent = nullptr);
    ~CDownWait() override;

    void setText(const QString &text);
    QString text() const { return m_text; }
    void setDialogMode(bool on);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_textLabel = nullptr;
    QString m_text;
    QMovie *m_movie = nullptr;
};
