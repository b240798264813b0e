#pragma once

// The form in which a reader recommends that the library buy a book: one of two fixed reasons or a
// reason of their own, and an optional phone number. The main window keeps one, hidden, and shows it
// when the user asks to recommend a book.

#include <QWidget>

class QAbstractButton;
class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;
class QTextEdit;

class ReasonPrompt : public QWidget
{
    Q_OBJECT

public:
    explicit ReasonPrompt(QWidget *parent = nullptr);

    // A non-empty number becomes the phone field's content; an empty one changes nothing.
    void setPhone(const QString &phone);

    // Widgets, for the form's own tests.
    QButtonGroup *reasons() const { return m_reasons; }
    QTextEdit *reasonText() const { return m_reasonText; }
    QLabel *counter() const { return m_counter; }
    QLineEdit *phoneField() const { return m_phone; }
    QPushButton *submitButton() const { return m_submit; }
    QPushButton *closeButton() const { return m_close; }
    bool isOtherReason() const { return m_otherReason; }

signals:
    void signal_submit(QString reason, QString phone);

public slots:
    void on_textChanged();
    void on_clicked_slot();
    void on_buttonClicked_slot(QAbstractButton *button);
    void on_close_slot();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void showMessage(const QString &text);

    QTextEdit *m_reasonText = nullptr;
    QLabel *m_counter = nullptr;
    QButtonGroup *m_reasons = nullptr;
    int m_count = 0;
    QLineEdit *m_phone = nullptr;
    QPushButton *m_submit = nullptr;
    QPushButton *m_close = nullptr;
    bool m_otherReason = false;
};
