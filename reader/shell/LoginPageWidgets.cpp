/*
 * Builds the links, picture buttons, fields and check box style of the login page from fixed style
 * sheets, so that pages adding their own widgets match it. Each maker returns a new widget owned
 * by its parent and leaves its position to the caller. An icon has no action of its own but passes
 * its click to a link, so the link must be made first.
 */
#include "reader/shell/LoginPageWidgets.h"

#include <QIcon>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <QToolButton>

namespace
{

const char *const kFieldStyle = "QLineEdit{border:1px solid #ddd;border-radius:3px;font:12px \"微软雅黑\";"
                                "background:white;}";
const char *const kLinkStyle = "QPushButton{border:none;font:13px \"微软雅黑\";color:#ff584c;}"
                               "QPushButton:hover{color:#FF4B3D;}";
const char *const kSocialStyle = "QPushButton{border:none;font:13px \"微软雅黑\";color:#666;}"
                                 "QPushButton:hover{color:#FF4B3D;}";
const char *const kCheckStyle = "QCheckBox{spacing:8px;color:#666;font:13px \"微软雅黑\";}";
const char *const kCheckPictures = "QCheckBox::indicator:unchecked{image:url(:/login/Resources/login/checkbox.png);}"
                                   "QCheckBox::indicator:checked{image:url(:/login/Resources/login/checkbox_h.png);}";

} // namespace

QPushButton *makeLoginLink(const QString &text, LoginLinkLook look, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setCursor(Qt::PointingHandCursor);
    // Without focus a link stays out of the Tab order, and clicking it leaves the cursor in the
    // field being typed in.
    button->setFocusPolicy(Qt::NoFocus);
    button->setFlat(true);
    button->setStyleSheet(look == LoginLinkLook::Action ? kLinkStyle : kSocialStyle);
    return button;
}

QToolButton *makeLoginIcon(const QString &picture, QPushButton *link, QWidget *parent)
{
    auto *icon = new QToolButton(parent);
    icon->setFixedSize(30, 30);
    icon->setIcon(QIcon(picture));
    icon->setIconSize(QSize(30, 30));
    icon->setAutoRaise(true);
    icon->setCursor(Qt::PointingHandCursor);
    // The link emits its own clicked signal, so one connection on the link serves both widgets; a
    // disabled link ignores the icon too.
    QObject::connect(icon, &QToolButton::clicked, link, &QPushButton::click);
    return icon;
}

QLineEdit *makeLoginField(const QString &placeholder, QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setFixedSize(258, 36);
    field->setTextMargins(10, 0, 0, 0);
    field->setContextMenuPolicy(Qt::NoContextMenu);
    field->setStyleSheet(kFieldStyle);
    field->setPlaceholderText(placeholder);
    return field;
}

QString loginCheckBoxStyle()
{
    // Both parts go into one string because a second setStyleSheet call would replace the first.
    return QString::fromUtf8(kCheckStyle) + QString::fromUtf8(kCheckPictures);
}
