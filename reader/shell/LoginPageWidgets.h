#pragma once

// The look of the login page's widgets, shared by the pages that put theirs on it.

class QLineEdit;
class QPushButton;
class QString;
class QToolButton;
class QWidget;

enum class LoginLinkLook
{
    // Red: registration, password recovery, the public shelf.
    Action,
    // Grey: the other ways in (WeChat, the federation).
    Social,
};

QPushButton *makeLoginLink(const QString &text, LoginLinkLook look, QWidget *parent);
// A 30×30 picture that clicks link.
QToolButton *makeLoginIcon(const QString &picture, QPushButton *link, QWidget *parent);
QLineEdit *makeLoginField(const QString &placeholder, QWidget *parent);
// The dialog's check boxes, with their indicator pictures.
QString loginCheckBoxStyle();
