/*
 * Turns the JSON answer that lists institutions into LibraryInfo records: parse decodes the bytes,
 * and parseList walks the nested lists and appends to m_libraries, which libraries() hands out as
 * a copy.
 */
#include "reader/shell/LibraryList.h"

#include "reader/data/Json.h"
#include "reader/shell/ShellDialogs.h"

LibraryList::LibraryList(QObject *parent) : QObject(parent) {}

LibraryList::~LibraryList() = default;

void LibraryList::parse(const QByteArray &answer)
{
    parseList(parseJson(answer).toMap());
}

void LibraryList::parseList(const QVariantMap &answer)
{
    // Only -1 counts as a refusal; a missing "rc" reads as 0 and passes.
    if (answer.value("rc").toInt() == -1)
    {
        showMessageBox(nullptr, QMessageBox::Warning, QStringLiteral("错误"), answer.value("msg").toString());
        return;
    }
    // The list is not cleared first, so a second answer adds its entries behind those of the
    // first. Keys missing from an entry leave empty strings or 0.
    for (const QVariant &out : answer.value("out").toList())
    {
        for (const QVariant &item : out.toMap().value("lists").toMap().value("dolist").toList())
        {
            const QVariantMap entry = item.toMap();
            LibraryInfo info;
            info.libName = entry.value("libName").toString();
            info.libID = entry.value("libID").toString();
            info.customerCode = entry.value("customerCode").toInt();
            info.serverUrl = entry.value("serverUrl").toString();
            info.uniauthurl = entry.value("uniauthurl").toString();
            info.m_url = entry.value("m_url").toString();
            info.app_url = entry.value("app_url").toString();
            info.loginType = entry.value("loginType").toInt();
            info.webUrl = entry.value("webUrl").toString();
            info.carsiIdp = entry.value("carsiIdp").toString();
            m_libraries.append(info);
        }
    }
}
