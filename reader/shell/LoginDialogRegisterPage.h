#pragma once

// Registration with a mobile number and password recovery by phone or e-mail, as one page of the login
// dialog: a code step (number or address and the code the service sends), a password step (the new
// password twice, with its strength shown), and a success page that returns to the login page after two
// seconds. It reaches the dialog only through LoginPageHost.

#include "reader/net/ServiceRequest.h"
#include "reader/shell/LoginPageHost.h"

#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVariantMap>

#include <functional>

class CMyButton;
class LoginAccount;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

class LoginDialogRegisterPage : public QObject
{
    Q_OBJECT

public:
    // Kinds: 0 registration, 1 recovery by phone, 2 recovery by e-mail.
    LoginDialogRegisterPage(LoginPageHost &host, LoginAccount &account, QObject *parent = nullptr);

    void showRegistration();
    void showRecovery();
    // Back to the login page, the page's state dropped.
    void backToLogin();

    bool checkPhone(const QString &text);
    bool checkEmail(const QString &text);
    void requestVerifyCode();
    void requestPasswordValidate(int kind);
    void showPasswordStep();
    void showSuccessPage();
    void clearRegisterEdits();

    int registerKind() const { return m_kind; }
    int registerStep() const { return m_step; }
    void setRegisterStep(int step) { m_step = step; }
    QString receivedCode() const { return m_code; }
    QFrame *pageFrame() const { return m_frame; }
    QLineEdit *registerFirstField() const { return m_first; }
    QLineEdit *registerSecondField() const { return m_second; }
    QPushButton *registerCodeButton() const { return m_codeButton; }
    QPushButton *registerNextButton() const { return m_nextButton; }
    QCheckBox *agreementBox() const { return m_agreementBox; }
    CMyButton *registerLoginLink() const { return m_loginLink; }
    const QList<QLabel *> &strengthBars() const { return m_strengthBars; }

private:
    void onReturn();
    void onNext();
    void onTextChange(const QString &text);
    void openAgreement();
    void ensureFrame();
    void buildRegisterPage();
    void buildSuccessPage();
    void showMessage(QMessageBox::Icon icon, const QString &title, const QString &text, QWidget *focus);
    void nextFromCodeStep();
    void nextFromPasswordStep();

    LoginPageHost &m_host;
    LoginAccount &m_account;
    QTimer m_returnTimer;
    int m_kind = 0;
    int m_step = 0;
    QString m_uid;
    QString m_sid;
    QString m_code;
    QString m_uruid;
    QFrame *m_frame = nullptr;
    QPointer<QLineEdit> m_first;
    QPointer<QLineEdit> m_second;
    QPointer<QPushButton> m_codeButton;
    QPointer<QPushButton> m_nextButton;
    QPointer<QCheckBox> m_agreementBox;
    QPointer<QPushButton> m_agreementLink;
    QPointer<CMyButton> m_loginLink;
    QPointer<QPushButton> m_backLink;
    QPointer<QLabel> m_separator;
    QPointer<QLabel> m_passwordHint;
    QPointer<QLabel> m_successTitle;
    QList<QLabel *> m_strengthBars;
    QList<QLabel *> m_strengthCaptions;
};
